// A watcher's record, built from the event alone: the one place that names
// its fields. No system call, no lock: the event holds everything.
#pragma once

#include <node_api.h>

#include "platform/event/wifi_event.h"

namespace wlanwatch {

// JS thread: { type, kind, code, interface: { id, name, description },
// ssid, ssidBytes, bssid, profile, reason: { code, text, space, byPeer },
// time }, and `attempts` in connected and connect-failed, `radio: {
// software, hardware }` in radio; null for what the OS did not give. Null with an exception
// pending when Node-API fails.
napi_value BuildRecord(napi_env env, const wifi::Event& event);

}  // namespace wlanwatch
