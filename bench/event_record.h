// The listener's event record, built as the module builds it: a plain
// object with "type", then "code", from texts of known length.
#pragma once

#include <napi.h>

#include <cstddef>

namespace wlanwatchbench {

struct EventCode {
  const char* text;
  std::size_t length;
};

template <std::size_t N>
constexpr EventCode Code(const char (&text)[N]) {
  return EventCode{text, N - 1};
}

// Not const: a thread-safe function carries its data as void*.
inline EventCode kScanComplete = Code("wlan_notification_acm_scan_complete");
inline EventCode kConnectionComplete = Code("wlan_notification_acm_connection_complete");
inline EventCode kDisconnected = Code("wlan_notification_acm_disconnected");

// Napi::Value, not Napi::String, is handed to Object::Set: it would turn a
// Napi::String into a std::string and back into a second JavaScript string.
inline Napi::Object EventRecord(Napi::Env env, const EventCode& code) {
  Napi::Object record = Napi::Object::New(env);
  record.Set("type", Napi::Value(Napi::String::New(env, "wlan", 4)));
  record.Set("code", Napi::Value(Napi::String::New(env, code.text, code.length)));
  return record;
}

}  // namespace wlanwatchbench
