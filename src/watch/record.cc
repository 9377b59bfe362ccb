#include "watch/record.h"

#include <string>

#include "platform/event/wifi_text.h"

namespace wlanwatch {

namespace {

// Each step's status ends the build at the first failure.
class Builder {
 public:
  explicit Builder(napi_env env) : env(env) { Check(napi_get_null(env, &null)); }

  bool ok() const { return status == napi_ok; }
  napi_value Null() const { return null; }

  napi_value Text(const char* text, std::size_t length = NAPI_AUTO_LENGTH) {
    napi_value value = null;
    if (ok()) Check(napi_create_string_utf8(env, text, length, &value));
    return value;
  }
  napi_value TextOrNull(const std::string* text) {
    return text == nullptr || text->empty() ? null : Text(text->data(), text->size());
  }
  napi_value Number(double number) {
    napi_value value = null;
    if (ok()) Check(napi_create_double(env, number, &value));
    return value;
  }
  napi_value Boolean(bool flag) {
    napi_value value = null;
    if (ok()) Check(napi_get_boolean(env, flag, &value));
    return value;
  }
  napi_value Bytes(const uint8_t* bytes, std::size_t length) {
    napi_value value = null;
    void* copy = nullptr;
    if (ok()) Check(napi_create_buffer_copy(env, length, bytes, &copy, &value));
    return value;
  }
  template <std::size_t N>
  napi_value Object(const napi_property_descriptor (&properties)[N]) {
    napi_value value = null;
    if (ok()) Check(napi_create_object(env, &value));
    if (ok()) Check(napi_define_properties(env, value, N, properties));
    return value;
  }
  // Properties of some kinds alone, after the common ones.
  template <std::size_t N>
  void Add(napi_value object, const napi_property_descriptor (&properties)[N]) {
    if (ok()) Check(napi_define_properties(env, object, N, properties));
  }

 private:
  void Check(napi_status result) {
    if (status == napi_ok) status = result;
  }

  napi_env env;
  napi_status status = napi_ok;
  napi_value null = nullptr;
};

napi_property_descriptor Field(const char* name, napi_value value) {
  return {name, nullptr, nullptr, nullptr, nullptr, value, napi_default_jsproperty, nullptr};
}

const char* RadioName(wifi::RadioState state) {
  switch (state) {
    case wifi::RadioState::kOn:
      return "on";
    case wifi::RadioState::kOff:
      return "off";
    default:
      return nullptr;
  }
}

const char* SpaceName(wifi::ReasonSpace space) {
  return space == wifi::ReasonSpace::kIeee80211 ? "ieee80211" : "wlan";
}

}  // namespace

napi_value BuildRecord(napi_env env, const wifi::Event& e) {
  Builder b(env);
  napi_value null = b.Null();

  napi_value adapter = null;
  if (e.adapter) {
    std::string id = wifi::IdText(e.adapter->id);
    napi_property_descriptor fields[] = {
        Field("id", b.Text(id.data(), id.size())),
        Field("name", b.TextOrNull(&e.adapter->name)),
        Field("description", b.TextOrNull(&e.adapter->description)),
    };
    adapter = b.Object(fields);
  }
  napi_value ssid = null;
  napi_value ssidBytes = null;
  if (e.hasSsid) {
    ssidBytes = b.Bytes(e.ssid, e.ssidLength);
    if (wifi::IsUtf8(e.ssid, e.ssidLength)) {
      ssid = b.Text(reinterpret_cast<const char*>(e.ssid), e.ssidLength);
    }
  }
  napi_value bssid = null;
  if (e.hasBssid) {
    std::string text = wifi::MacText(e.bssid);
    bssid = b.Text(text.data(), text.size());
  }
  napi_value reason = null;
  if (e.reason.space != wifi::ReasonSpace::kNone) {
    bool ieee = e.reason.space == wifi::ReasonSpace::kIeee80211;
    napi_property_descriptor fields[] = {
        Field("code", b.Number(e.reason.code)),
        Field("text", b.TextOrNull(e.reasonText.get())),
        Field("space", b.Text(SpaceName(e.reason.space))),
        Field("byPeer", ieee && e.reason.byPeer >= 0 ? b.Boolean(e.reason.byPeer == 1) : null),
    };
    reason = b.Object(fields);
  }
  napi_property_descriptor fields[] = {
      Field("type", b.Text("wlan")),
      Field("kind", b.Text(wifi::EventKindName(e.kind))),
      Field("code", b.Text(wifi::EventCodeName(e.codeSource, e.code))),
      Field("interface", adapter),
      Field("ssid", ssid),
      Field("ssidBytes", ssidBytes),
      Field("bssid", bssid),
      Field("profile", b.TextOrNull(e.profile.get())),
      Field("reason", reason),
      Field("time", b.Number(e.time)),
  };
  napi_value record = b.Object(fields);
  if (e.kind == wifi::EventKind::kConnected || e.kind == wifi::EventKind::kConnectFailed) {
    // The attempts that failed before this outcome; null where unknown.
    napi_property_descriptor extra[] = {
        Field("attempts", e.attempts < 0 ? null : b.Number(e.attempts)),
    };
    b.Add(record, extra);
  } else if (e.kind == wifi::EventKind::kRadio) {
    const char* software = RadioName(e.software);
    const char* hardware = RadioName(e.hardware);
    napi_property_descriptor switches[] = {
        Field("software", software == nullptr ? null : b.Text(software)),
        Field("hardware", hardware == nullptr ? null : b.Text(hardware)),
    };
    napi_property_descriptor extra[] = {Field("radio", b.Object(switches))};
    b.Add(record, extra);
  }
  return b.ok() ? record : nullptr;
}

}  // namespace wlanwatch
