// The raw Native Wifi notifications of the watcher's session, for
// `wlan-watch --record`: each one's source, code, interface, payload and
// time, handed to one JavaScript function. Windows and the simulated
// service only: the nl80211 backend has no Native Wifi notifications.
#pragma once

#include <napi.h>

namespace wlanwatch {

// tap(fn): from now on fn({ time, source, code, interface, payload }) for
// each notification, payload a Buffer; a later tap replaces it. It keeps
// no event loop alive. untap(): no more.
Napi::Value StartRawTap(const Napi::CallbackInfo& info);
Napi::Value StopRawTap(const Napi::CallbackInfo& info);

}  // namespace wlanwatch
