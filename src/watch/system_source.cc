#include "watch/system_source.h"

#include "platform/native_wifi/native_wifi_source.h"

#ifdef __linux__
#include "platform/wlanapi/system_source.h"
#endif

namespace wlanwatch {

// Native Wifi: Windows' own, and the simulated service's where the stand-in
// sends new sessions there. On Linux otherwise the nl80211 backend's events
// themselves, with no Native Wifi in between.
std::unique_ptr<wifi::EventSource> MakeSystemSource() {
#ifdef __linux__
  if (WlanWatchSessionsSimulated() == 0) {
    if (wifi::EventSource* system = WlanWatchNewSystemSource()) {
      return std::unique_ptr<wifi::EventSource>(system);
    }
  }
#endif
  return std::make_unique<nativewifi::NativeWifiSource>();
}

}  // namespace wlanwatch
