// Every build: the stand-in's notification codes and radio states against
// the values Microsoft documents (documented_notification_codes.h). Only
// compile-time checks; nothing here is linked in.
#include "documented_notification_codes.h"
#include "wlanapi.h"

namespace {

#define WLAN_WATCH_AS_DOCUMENTED(name, value)            \
  static_assert(static_cast<long long>(name) == (value), \
                "enumerator " #name " differs from the documented value " #value);
WLAN_DOCUMENTED_ACM_CODES(WLAN_WATCH_AS_DOCUMENTED)
WLAN_DOCUMENTED_LATER_ACM_CODES(WLAN_WATCH_AS_DOCUMENTED)
WLAN_DOCUMENTED_MSM_CODES(WLAN_WATCH_AS_DOCUMENTED)
WLAN_DOCUMENTED_RADIO_STATES(WLAN_WATCH_AS_DOCUMENTED)
#undef WLAN_WATCH_AS_DOCUMENTED

}  // namespace
