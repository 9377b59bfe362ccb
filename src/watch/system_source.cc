#include "watch/system_source.h"

#include "platform/native_wifi/native_wifi_source.h"

namespace wlanwatch {

// Native Wifi: Windows' own; elsewhere the stand-in, which routes a session
// to the simulated service or the system's stack.
std::unique_ptr<wifi::EventSource> MakeSystemSource() {
  return std::make_unique<nativewifi::NativeWifiSource>();
}

}  // namespace wlanwatch
