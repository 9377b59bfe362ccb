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

 private:
  void Check(napi_status result) {
    if (status == napi_ok) status = result;
  }

  napi_env env;
  napi_status status = napi_ok;
  napi_value null = nullptr;
};

napi_property_descriptor Field(napi_value name, napi_value value) {
  return {nullptr, name, nullptr, nullptr, nullptr, value, napi_default_jsproperty, nullptr};
}

constexpr const char* kStrings[RecordStrings::kCount] = {
    "type",   "kind",      "code",  "interface", "id",     "name", "description",
    "ssid",   "ssidBytes", "bssid", "profile",   "reason", "text", "space",
    "byPeer", "time",      "wlan",  "ieee80211", "change"};

}  // namespace

RecordStrings::RecordStrings(Napi::Env env) {
  Napi::Array array = Napi::Array::New(env, kCount);
  for (uint32_t i = 0; i < kCount; ++i) array.Set(i, Napi::String::New(env, kStrings[i]));
  strings = Napi::Persistent(array.As<Napi::Object>());
}

void RecordStrings::Load(Napi::Env /*env*/) {
  Napi::Object array = strings.Value();
  uint32_t count = kCount + static_cast<uint32_t>(indexes.size());
  loaded.resize(count);
  for (uint32_t i = 0; i < count; ++i) loaded[i] = array.Get(i);
}

napi_value RecordStrings::Named(Napi::Env env, uint32_t key, const char* text) {
  auto found = indexes.find(key);
  if (found != indexes.end()) {
    // Loaded at the turn's start, or made during this turn: in the array.
    if (found->second < loaded.size()) return loaded[found->second];
    return strings.Value().Get(found->second);
  }
  // Made in the record's own handle scope: the array keeps it for the next
  // turns, whose Load brings it into theirs.
  auto index = static_cast<uint32_t>(kCount + indexes.size());
  Napi::String value = Napi::String::New(env, text);
  strings.Value().Set(index, value);
  indexes.emplace(key, index);
  return value;
}

napi_value RecordStrings::Kind(Napi::Env env, wifi::EventKind kind) {
  return Named(env, 0x10000u | static_cast<uint32_t>(kind), wifi::EventKindName(kind));
}

napi_value RecordStrings::Code(Napi::Env env, wifi::CodeSource source, uint16_t code) {
  return Named(env, 0x20000u | static_cast<uint32_t>(source) << 16 | code,
               wifi::EventCodeName(source, code));
}

napi_value BuildRecord(napi_env env, RecordStrings& strings, const wifi::Event& e) {
  Builder b(env);
  napi_value null = b.Null();
  auto name = [&strings](int which) { return strings.Get(which); };
  using S = RecordStrings;

  napi_value adapter = null;
  if (e.adapter) {
    std::string id = wifi::IdText(e.adapter->id);
    napi_property_descriptor fields[] = {
        Field(name(S::kId), b.Text(id.data(), id.size())),
        Field(name(S::kName), b.TextOrNull(&e.adapter->name)),
        Field(name(S::kDescription), b.TextOrNull(&e.adapter->description)),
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
        Field(name(S::kCode), b.Number(e.reason.code)),
        Field(name(S::kText), b.TextOrNull(e.reasonText.get())),
        Field(name(S::kSpace), name(ieee ? S::kIeee80211 : S::kWlan)),
        Field(name(S::kByPeer),
              ieee && e.reason.byPeer >= 0 ? b.Boolean(e.reason.byPeer == 1) : null),
    };
    reason = b.Object(fields);
  }
  napi_property_descriptor fields[] = {
      Field(name(S::kType), name(S::kWlan)),
      Field(name(S::kKind), strings.Kind(Napi::Env(env), e.kind)),
      Field(name(S::kCode), strings.Code(Napi::Env(env), e.codeSource, e.code)),
      Field(name(S::kInterface), adapter),
      Field(name(S::kSsid), ssid),
      Field(name(S::kSsidBytes), ssidBytes),
      Field(name(S::kBssid), bssid),
      Field(name(S::kProfile), b.TextOrNull(e.profile.get())),
      Field(name(S::kReason), reason),
      Field(name(S::kTime), b.Number(e.time)),
  };
  napi_value record = b.Object(fields);
  return b.ok() ? record : nullptr;
}

}  // namespace wlanwatch
