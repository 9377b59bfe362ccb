#include "watch/kept_chunks.h"

#include <algorithm>

namespace wlanwatch {

std::size_t KeptChunks::Delivered(std::size_t used) {
  if (used >= cap) {
    cap = std::min(used, most);
    smaller = 0;
    largest = 0;
    return cap;
  }
  largest = std::max(largest, used);
  if (++smaller == stretch) {
    cap = std::max(least, largest);
    smaller = 0;
    largest = 0;
  }
  return cap;
}

}  // namespace wlanwatch
