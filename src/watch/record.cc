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
  napi_value Object(napi_value maker, const napi_value (&values)[N]) {
    napi_value value = null;
    napi_value receiver = null;
    if (ok()) Check(napi_call_function(env, receiver, maker, N, values, &value));
    return value;
  }
  napi_value Plain() {
    napi_value value = null;
    if (ok()) Check(napi_create_object(env, &value));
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

// The one table of each object's fields, in the order its maker takes them.
constexpr const char* kRecordFields[] = {"type",      "kind",  "code",    "interface", "ssid",
                                         "ssidBytes", "bssid", "profile", "reason",    "time"};
constexpr const char* kInterfaceFields[] = {"id", "name", "description"};
constexpr const char* kReasonFields[] = {"code", "text", "space", "byPeer"};
enum RecordField {
  kRType,
  kRKind,
  kRCode,
  kRInterface,
  kRSsid,
  kRSsidBytes,
  kRBssid,
  kRProfile,
  kRReason,
  kRTime,
  kRecordFieldCount
};
enum InterfaceField { kIId, kIName, kIDescription, kInterfaceFieldCount };
enum ReasonField { kNCode, kNText, kNSpace, kNByPeer, kReasonFieldCount };
static_assert(sizeof kRecordFields / sizeof *kRecordFields == kRecordFieldCount, "record fields");
static_assert(sizeof kInterfaceFields / sizeof *kInterfaceFields == kInterfaceFieldCount,
              "interface fields");
static_assert(sizeof kReasonFields / sizeof *kReasonFields == kReasonFieldCount, "reason fields");

// "(function (v0, v1) { return { type: v0, kind: v1 }; })"
template <std::size_t N>
Napi::Function MakerOf(Napi::Env env, const char* const (&fields)[N]) {
  std::string parameters;
  std::string body;
  for (std::size_t i = 0; i < N; ++i) {
    std::string value = "v" + std::to_string(i);
    parameters += (i > 0 ? ", " : "") + value;
    body += std::string(i > 0 ? ", " : "") + fields[i] + ": " + value;
  }
  std::string source = "(function (" + parameters + ") { return { " + body + " }; })";
  napi_value script = Napi::String::New(env, source);
  napi_value maker = nullptr;
  NAPI_THROW_IF_FAILED(env, napi_run_script(env, script, &maker), Napi::Function());
  return Napi::Function(env, maker);
}

constexpr const char* kStrings[RecordStrings::kCount] = {
    "type",   "kind",      "code",  "interface", "id",     "name", "description",
    "ssid",   "ssidBytes", "bssid", "profile",   "reason", "text", "space",
    "byPeer", "time",      "wlan",  "ieee80211", "change"};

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

}  // namespace

RecordStrings::RecordStrings(Napi::Env env) {
  Napi::Array array = Napi::Array::New(env, kCount);
  for (uint32_t i = 0; i < kCount; ++i) array.Set(i, Napi::String::New(env, kStrings[i]));
  strings = Napi::Persistent(array.As<Napi::Object>());
  makers[kRecordMaker] = Napi::Persistent(MakerOf(env, kRecordFields));
  makers[kInterfaceMaker] = Napi::Persistent(MakerOf(env, kInterfaceFields));
  makers[kReasonMaker] = Napi::Persistent(MakerOf(env, kReasonFields));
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
  using S = RecordStrings;

  napi_value adapter = null;
  if (e.adapter) {
    std::string id = wifi::IdText(e.adapter->id);
    napi_value fields[kInterfaceFieldCount];
    fields[kIId] = b.Text(id.data(), id.size());
    fields[kIName] = b.TextOrNull(&e.adapter->name);
    fields[kIDescription] = b.TextOrNull(&e.adapter->description);
    adapter = b.Object(strings.Maker(S::kInterfaceMaker), fields);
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
    napi_value fields[kReasonFieldCount];
    fields[kNCode] = b.Number(e.reason.code);
    fields[kNText] = b.TextOrNull(e.reasonText.get());
    fields[kNSpace] = strings.Get(ieee ? S::kIeee80211 : S::kWlan);
    fields[kNByPeer] = ieee && e.reason.byPeer >= 0 ? b.Boolean(e.reason.byPeer == 1) : null;
    reason = b.Object(strings.Maker(S::kReasonMaker), fields);
  }
  napi_value fields[kRecordFieldCount];
  fields[kRType] = strings.Get(S::kWlan);
  fields[kRKind] = strings.Kind(Napi::Env(env), e.kind);
  fields[kRCode] = strings.Code(Napi::Env(env), e.codeSource, e.code);
  fields[kRInterface] = adapter;
  fields[kRSsid] = ssid;
  fields[kRSsidBytes] = ssidBytes;
  fields[kRBssid] = bssid;
  fields[kRProfile] = b.TextOrNull(e.profile.get());
  fields[kRReason] = reason;
  fields[kRTime] = b.Number(e.time);
  napi_value record = b.Object(strings.Maker(S::kRecordMaker), fields);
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
    napi_value radio = b.Plain();
    b.Add(radio, switches);
    napi_property_descriptor extra[] = {Field("radio", radio)};
    b.Add(record, extra);
  }
  return b.ok() ? record : nullptr;
}

}  // namespace wlanwatch
