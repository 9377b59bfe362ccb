#include "watch/record.h"

#include <cstring>
#include <string>

#include "platform/wlanapi/standin_reason.h"
#include "watch/reason_text.h"
#include "watch/session.h"
#include "watch/text.h"

namespace wlanwatch {

namespace {

napi_value Utf8(Napi::Env env, const char* text) {
  return Napi::String::New(env, text, std::strlen(text));
}

napi_value TextOrNull(Napi::Env env, const std::u16string& text) {
  if (text.empty()) return env.Null();
  return Napi::String::New(env, text.data(), text.size());
}

}  // namespace

std::vector<napi_value> RecordArguments(Napi::Env env, const Notification& n) {
  Napi::Value null = env.Null();
  InterfaceText names = Session::Instance().Describe(n.interfaceGuid);
  std::string id = GuidText(n.interfaceGuid);

  napi_value ssidBytes = null;
  napi_value ssid = null;
  if (n.hasSsid) {
    ssidBytes = Napi::Buffer<uint8_t>::Copy(env, n.ssid, n.ssidLength);
    if (IsUtf8(n.ssid, n.ssidLength)) {
      ssid = Napi::String::New(env, reinterpret_cast<const char*>(n.ssid), n.ssidLength);
    }
  }
  napi_value bssid = null;
  if (n.hasBssid) {
    std::string text = MacText(n.bssid);
    bssid = Napi::String::New(env, text.data(), text.size());
  }
  napi_value profile = null;
  if (!n.profile.empty()) profile = Napi::String::New(env, n.profile.data(), n.profile.size());

  napi_value reasonCode = null;
  napi_value reasonText = null;
  napi_value reasonSpace = null;
  napi_value byPeer = null;
  if (n.hasReason) {
    std::u16string text;
    if (ReasonText(n.reason, &text)) reasonText = TextOrNull(env, text);
    if (WLAN_STANDIN_IS_IEEE80211(n.reason)) {
      reasonCode = Napi::Number::New(env, WLAN_STANDIN_REASON_CODE(n.reason));
      reasonSpace = Utf8(env, "ieee80211");
      byPeer = Napi::Boolean::New(env, (n.reason & WLAN_STANDIN_REASON_BY_PEER) != 0);
    } else {
      reasonCode = Napi::Number::New(env, n.reason);
      reasonSpace = Utf8(env, "wlan");
    }
  }

  return {Utf8(env, KindName(n.kind)),
          Utf8(env, n.CodeName()),
          Napi::String::New(env, id.data(), id.size()),
          TextOrNull(env, names.name),
          TextOrNull(env, names.description),
          ssidBytes,
          ssid,
          bssid,
          profile,
          reasonCode,
          reasonText,
          reasonSpace,
          byPeer,
          Napi::Number::New(env, n.time)};
}

std::vector<napi_value> LostArguments(Napi::Env env, const char* call, DWORD result) {
  return {env.Null(), Utf8(env, call), Napi::Number::New(env, result)};
}

}  // namespace wlanwatch
