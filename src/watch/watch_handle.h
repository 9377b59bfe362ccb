// The native side of one WlanWatcher: starts its sink on the shared
// session, and closes, refs and unrefs it. The JS side holds the sink as an
// External (no ObjectWrap: its construction downcasts a half-built object,
// which UBSan's vptr check stops).
#pragma once

#include <napi.h>

namespace wlanwatch {

// start(deliver, ignoreDuplicates, interfaceId | null, interfaceName |
// null, persistent, namesIgnoreCase): the handle, or { call, result } when it
// could not start.
Napi::Value StartWatcher(const Napi::CallbackInfo& info);
// close(handle), ref(handle), unref(handle).
void CloseWatcher(const Napi::CallbackInfo& info);
void RefWatcher(const Napi::CallbackInfo& info);
void UnrefWatcher(const Napi::CallbackInfo& info);

}  // namespace wlanwatch
