// A notification's record, as the arguments of the JavaScript side's
// delivery function (watch/index.js builds the object from them).
#pragma once

#include <napi.h>

#include <vector>

#include "watch/notification.h"

namespace wlanwatch {

// JS thread: (kind, code, id, name, description, ssidBytes, ssid, bssid,
// profile, reasonCode, reasonText, reasonSpace, reasonByPeer, time); null
// for what the notification does not give.
std::vector<napi_value> RecordArguments(Napi::Env env, const Notification& notification);

// JS thread: (null, call, result), the session was lost; `call` is the
// Native Wifi call that showed it.
std::vector<napi_value> LostArguments(Napi::Env env, const char* call, DWORD result);

}  // namespace wlanwatch
