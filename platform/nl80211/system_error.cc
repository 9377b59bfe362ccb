#include "system_error.h"

#include <errno.h>

namespace wlannl {

uint32_t SystemErrorOf(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOMEM:
    case ENOBUFS:
    case EMFILE:
    case ENFILE:
      return kErrorNotEnoughMemory;
    case ENOTSUP:
      return kErrorNotSupported;
    default:
      return kErrorServiceNotActive;
  }
}

}  // namespace wlannl
