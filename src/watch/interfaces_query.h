// interfaces(): the adapters as they are now, asked off the JS thread on a
// client handle of its own.
#pragma once

#include <napi.h>

namespace wlanwatch {

// Resolves with [{ id, name, description, state, ssid, ssidBytes, bssid,
// profile }]; rejects with { call, result } for the JS side to word.
Napi::Promise QueryInterfaces(Napi::Env env);

}  // namespace wlanwatch
