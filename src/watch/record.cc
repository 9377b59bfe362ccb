#include "watch/record.h"

#include <initializer_list>
#include <string>
#include <utility>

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
  napi_value Index(uint32_t index) {
    napi_value value = null;
    if (ok()) Check(napi_create_uint32(env, index, &value));
    return value;
  }
  napi_value Undefined() {
    napi_value value = null;
    if (ok()) Check(napi_get_undefined(env, &value));
    return value;
  }
  napi_value Call(napi_value maker, std::size_t count, const napi_value* values) {
    napi_value value = null;
    if (ok()) Check(napi_call_function(env, null, maker, count, values, &value));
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

// The one table of a record's fields, in the order its maker takes them.
// A field with a group is an object of those fields, made in the same
// literal; it is null when the value of its first field is undefined. An
// indexed field's value is an index into the strings (RecordStrings).
struct Field {
  const char* name;
  bool indexed = false;
  const Field* group = nullptr;
  std::size_t groupSize = 0;
};
constexpr bool kIndexed = true;
constexpr Field kInterfaceFields[] = {
    {"id", kIndexed}, {"name", kIndexed}, {"description", kIndexed}};
constexpr Field kReasonFields[] = {{"code"}, {"text"}, {"space", kIndexed}, {"byPeer"}};
constexpr Field kRadioFields[] = {{"software", kIndexed}, {"hardware", kIndexed}};
constexpr Field kRecordFields[] = {
    {"type", kIndexed},
    {"kind", kIndexed},
    {"code", kIndexed},
    {"interface", false, kInterfaceFields, sizeof kInterfaceFields / sizeof *kInterfaceFields},
    {"ssid"},
    {"ssidBytes"},
    {"bssid"},
    {"profile"},
    {"reason", false, kReasonFields, sizeof kReasonFields / sizeof *kReasonFields},
    {"time"},
};
// After the common fields: connected and connect-failed, and radio.
constexpr Field kOutcomeFields[] = {{"attempts"}};
constexpr Field kRadioRecordFields[] = {
    {"radio", false, kRadioFields, sizeof kRadioFields / sizeof *kRadioFields}};

// The makers' arguments, in the tables' order.
enum Argument {
  kAType,
  kAKind,
  kACode,
  kAId,
  kAName,
  kADescription,
  kASsid,
  kASsidBytes,
  kABssid,
  kAProfile,
  kAReasonCode,
  kAReasonText,
  kAReasonSpace,
  kAByPeer,
  kATime,
  kACommon,  // the common fields' count
  kAAttempts = kACommon,
  kASoftware = kACommon,
  kAHardware,
  kAMost
};

template <std::size_t N>
constexpr std::size_t Arguments(const Field (&fields)[N]) {
  std::size_t count = 0;
  for (const Field& field : fields) count += field.group == nullptr ? 1 : field.groupSize;
  return count;
}
static_assert(Arguments(kRecordFields) == kACommon, "record fields");
static_assert(Arguments(kOutcomeFields) == kAAttempts + 1 - kACommon, "outcome fields");
static_assert(Arguments(kRadioRecordFields) == kAHardware + 1 - kACommon, "radio fields");

// "(function (s) { return function (a0, a1, a2, a3) { return { type:
// s[a0], interface: a1 === undefined ? null : { id: s[a1], name: a2 },
// time: a3 }; }; })", called with the strings.
Napi::Function MakerOf(Napi::Env env, napi_value strings,
                       std::initializer_list<std::pair<const Field*, std::size_t>> parts) {
  std::string parameters;
  std::string body;
  std::size_t next = 0;
  auto argument = [&parameters, &next]() {
    std::string name = "a" + std::to_string(next++);
    parameters += (parameters.empty() ? "" : ", ") + name;
    return name;
  };
  auto value = [](const Field& field, const std::string& name) {
    return field.indexed ? "s[" + name + "]" : name;
  };
  for (const auto& part : parts) {
    for (std::size_t i = 0; i < part.second; ++i) {
      const Field& field = part.first[i];
      body += std::string(body.empty() ? "" : ", ") + field.name + ": ";
      if (field.group == nullptr) {
        body += value(field, argument());
        continue;
      }
      std::string inner;
      std::string first;
      for (std::size_t j = 0; j < field.groupSize; ++j) {
        std::string name = argument();
        if (j == 0) first = name;
        inner += std::string(j > 0 ? ", " : "") + field.group[j].name + ": " +
                 value(field.group[j], name);
      }
      body.append(first).append(" === undefined ? null : { ").append(inner).append(" }");
    }
  }
  std::string source =
      "(function (s) { return function (" + parameters + ") { return { " + body + " }; }; })";
  napi_value script = Napi::String::New(env, source);
  napi_value outer = nullptr;
  NAPI_THROW_IF_FAILED(env, napi_run_script(env, script, &outer), Napi::Function());
  return Napi::Function(env, Napi::Function(env, outer).Call({strings}));
}

template <std::size_t N>
std::pair<const Field*, std::size_t> Part(const Field (&fields)[N]) {
  return {fields, N};
}

constexpr const char* kStrings[RecordStrings::kCount] = {nullptr, "wlan", "ieee80211", "on", "off"};

}  // namespace

RecordStrings::RecordStrings(Napi::Env env) {
  // Every entry set, null where nothing is yet: a packed array.
  Napi::Array array = Napi::Array::New(env, kFirstNamed);
  for (uint32_t i = 0; i < kFirstNamed; ++i) {
    const char* text = i < kCount ? kStrings[i] : nullptr;
    array.Set(i, text == nullptr ? env.Null() : Napi::String::New(env, text));
  }
  strings = Napi::Persistent(array.As<Napi::Object>());
  makers[kPlainMaker] = Napi::Persistent(MakerOf(env, array, {Part(kRecordFields)}));
  makers[kOutcomeMaker] =
      Napi::Persistent(MakerOf(env, array, {Part(kRecordFields), Part(kOutcomeFields)}));
  makers[kRadioMaker] =
      Napi::Persistent(MakerOf(env, array, {Part(kRecordFields), Part(kRadioRecordFields)}));
}

uint32_t RecordStrings::Named(Napi::Env env, uint32_t& index, const char* text) {
  if (index != 0) return index;
  napi_value value = nullptr;
  if (napi_create_string_utf8(env, text, NAPI_AUTO_LENGTH, &value) != napi_ok ||
      napi_set_element(env, strings.Value(), kFirstNamed + named, value) != napi_ok) {
    return kFailed;
  }
  index = kFirstNamed + named++;
  return index;
}

uint32_t RecordStrings::Kind(Napi::Env env, wifi::EventKind kind) {
  auto which = static_cast<std::size_t>(kind);
  static_assert(
      static_cast<std::size_t>(wifi::EventKind::kRadio) < sizeof kindIndex / sizeof *kindIndex,
      "kinds");
  return Named(env, kindIndex[which], wifi::EventKindName(kind));
}

uint32_t RecordStrings::Code(Napi::Env env, wifi::CodeSource source, uint16_t code) {
  const char* name = nullptr;
  static_assert(static_cast<int>(wifi::CodeSource::kMsm) == 1, "two sources");
  auto from = static_cast<std::size_t>(source);
  if (code < kDirectCodes) {
    uint32_t& index = codeIndex[from][code];
    if (index == 0) name = wifi::EventCodeName(source, code);
    return Named(env, index, name);
  }
  uint32_t& index = otherCodes[static_cast<uint32_t>(from) << 16 | code];
  if (index == 0) name = wifi::EventCodeName(source, code);
  return Named(env, index, name);
}

uint32_t RecordStrings::AdapterTexts(Napi::Env env,
                                     const std::shared_ptr<const wifi::Adapter>& adapter) {
  for (uint32_t slot = 0; slot < kAdapterSlots; ++slot) {
    if (adapters[slot] == adapter) return kFirstAdapter + 3 * slot;
  }
  Builder b(env);
  std::string id = wifi::IdText(adapter->id);
  napi_value texts[3] = {b.Text(id.data(), id.size()), b.TextOrNull(&adapter->name),
                         b.TextOrNull(&adapter->description)};
  if (!b.ok()) return kFailed;
  uint32_t slot = nextSlot;
  nextSlot = (nextSlot + 1) % kAdapterSlots;
  uint32_t base = kFirstAdapter + 3 * slot;
  Napi::Object array = strings.Value();
  for (uint32_t i = 0; i < 3; ++i) {
    if (napi_set_element(env, array, base + i, texts[i]) != napi_ok) return kFailed;
  }
  adapters[slot] = adapter;
  return base;
}

napi_value BuildRecord(napi_env env, RecordStrings& strings, const wifi::Event& e) {
  Builder b(env);
  napi_value null = b.Null();
  napi_value absent = b.Undefined();
  using S = RecordStrings;

  napi_value a[kAMost];
  uint32_t kind = strings.Kind(Napi::Env(env), e.kind);
  uint32_t code = strings.Code(Napi::Env(env), e.codeSource, e.code);
  if (kind == S::kFailed || code == S::kFailed) return nullptr;
  a[kAType] = b.Index(S::kWlan);
  a[kAKind] = b.Index(kind);
  a[kACode] = b.Index(code);
  a[kAId] = absent;
  a[kAName] = absent;
  a[kADescription] = absent;
  if (e.adapter) {
    uint32_t texts = strings.AdapterTexts(Napi::Env(env), e.adapter);
    if (texts == S::kFailed) return nullptr;
    a[kAId] = b.Index(texts);
    a[kAName] = b.Index(texts + 1);
    a[kADescription] = b.Index(texts + 2);
  }
  a[kASsid] = null;
  a[kASsidBytes] = null;
  const wifi::EventDetails& details = e.Details();
  if (details.hasSsid) {
    a[kASsidBytes] = b.Bytes(details.ssid, details.ssidLength);
    if (wifi::IsUtf8(details.ssid, details.ssidLength)) {
      a[kASsid] = b.Text(reinterpret_cast<const char*>(details.ssid), details.ssidLength);
    }
  }
  a[kABssid] = null;
  if (e.hasBssid) {
    std::string text = wifi::MacText(e.bssid);
    a[kABssid] = b.Text(text.data(), text.size());
  }
  a[kAProfile] = b.TextOrNull(details.profile.get());
  a[kAReasonCode] = absent;
  a[kAReasonText] = null;
  a[kAReasonSpace] = absent;
  a[kAByPeer] = null;
  if (e.reason.space != wifi::ReasonSpace::kNone) {
    bool ieee = e.reason.space == wifi::ReasonSpace::kIeee80211;
    a[kAReasonCode] = b.Number(e.reason.code);
    a[kAReasonText] = b.TextOrNull(details.reasonText.get());
    a[kAReasonSpace] = b.Index(ieee ? S::kIeee80211 : S::kWlan);
    if (ieee && e.reason.byPeer >= 0) a[kAByPeer] = b.Boolean(e.reason.byPeer == 1);
  }
  a[kATime] = b.Number(e.time);
  int maker = S::kPlainMaker;
  std::size_t count = kACommon;
  if (e.kind == wifi::EventKind::kConnected || e.kind == wifi::EventKind::kConnectFailed) {
    // The attempts that failed before this outcome; null where unknown.
    maker = S::kOutcomeMaker;
    count = kAAttempts + 1;
    a[kAAttempts] = e.attempts < 0 ? null : b.Number(e.attempts);
  } else if (e.kind == wifi::EventKind::kRadio) {
    maker = S::kRadioMaker;
    count = kAHardware + 1;
    auto radio = [&b](wifi::RadioState state) {
      if (state == wifi::RadioState::kOn) return b.Index(S::kOn);
      if (state == wifi::RadioState::kOff) return b.Index(S::kOff);
      return b.Index(S::kNull);
    };
    a[kASoftware] = radio(e.software);
    a[kAHardware] = radio(e.hardware);
  }
  napi_value record = b.Call(strings.Maker(maker), count, a);
  return b.ok() ? record : nullptr;
}

}  // namespace wlanwatch
