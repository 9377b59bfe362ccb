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
// literal; it is null when the value of its first field is undefined.
struct Field {
  const char* name;
  const char* const* group = nullptr;
  std::size_t groupSize = 0;
};
constexpr const char* kInterfaceFields[] = {"id", "name", "description"};
constexpr const char* kReasonFields[] = {"code", "text", "space", "byPeer"};
constexpr const char* kRadioFields[] = {"software", "hardware"};
constexpr Field kRecordFields[] = {
    {"type"},
    {"kind"},
    {"code"},
    {"interface", kInterfaceFields, sizeof kInterfaceFields / sizeof *kInterfaceFields},
    {"ssid"},
    {"ssidBytes"},
    {"bssid"},
    {"profile"},
    {"reason", kReasonFields, sizeof kReasonFields / sizeof *kReasonFields},
    {"time"},
};
// After the common fields: connected and connect-failed, and radio.
constexpr Field kOutcomeFields[] = {{"attempts"}};
constexpr Field kRadioRecordFields[] = {
    {"radio", kRadioFields, sizeof kRadioFields / sizeof *kRadioFields}};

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

// "(function (a0, a1, a2, a3) { return { type: a0, interface: a1 ===
// undefined ? null : { id: a1, name: a2 }, time: a3 }; })"
Napi::Function MakerOf(Napi::Env env,
                       std::initializer_list<std::pair<const Field*, std::size_t>> parts) {
  std::string parameters;
  std::string body;
  std::size_t next = 0;
  auto argument = [&parameters, &next]() {
    std::string name = "a" + std::to_string(next++);
    parameters += (parameters.empty() ? "" : ", ") + name;
    return name;
  };
  for (const auto& part : parts) {
    for (std::size_t i = 0; i < part.second; ++i) {
      const Field& field = part.first[i];
      body += std::string(body.empty() ? "" : ", ") + field.name + ": ";
      if (field.group == nullptr) {
        body += argument();
        continue;
      }
      std::string inner;
      std::string first;
      for (std::size_t j = 0; j < field.groupSize; ++j) {
        std::string value = argument();
        if (j == 0) first = value;
        inner += std::string(j > 0 ? ", " : "") + field.group[j] + ": " + value;
      }
      body.append(first).append(" === undefined ? null : { ").append(inner).append(" }");
    }
  }
  std::string source = "(function (" + parameters + ") { return { " + body + " }; })";
  napi_value script = Napi::String::New(env, source);
  napi_value maker = nullptr;
  NAPI_THROW_IF_FAILED(env, napi_run_script(env, script, &maker), Napi::Function());
  return Napi::Function(env, maker);
}

template <std::size_t N>
std::pair<const Field*, std::size_t> Part(const Field (&fields)[N]) {
  return {fields, N};
}

constexpr const char* kStrings[RecordStrings::kCount] = {"wlan", "ieee80211", "change", "on",
                                                         "off"};

}  // namespace

RecordStrings::RecordStrings(Napi::Env env) {
  Napi::Array array = Napi::Array::New(env, kFirstNamed);
  for (uint32_t i = 0; i < kCount; ++i) array.Set(i, Napi::String::New(env, kStrings[i]));
  strings = Napi::Persistent(array.As<Napi::Object>());
  makers[kPlainMaker] = Napi::Persistent(MakerOf(env, {Part(kRecordFields)}));
  makers[kOutcomeMaker] =
      Napi::Persistent(MakerOf(env, {Part(kRecordFields), Part(kOutcomeFields)}));
  makers[kRadioMaker] =
      Napi::Persistent(MakerOf(env, {Part(kRecordFields), Part(kRadioRecordFields)}));
}

void RecordStrings::Load(Napi::Env /*env*/) {
  Napi::Object array = strings.Value();
  uint32_t count = kFirstNamed + named;
  loaded.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The free adapter slots hold nothing to load.
    bool unused =
        i >= kFirstAdapter && i < kFirstNamed && !adapters[(i - kFirstAdapter) / 3].adapter;
    if (!unused) loaded[i] = array.Get(i);
  }
  for (AdapterSlot& slot : adapters) slot.loaded = slot.adapter != nullptr;
}

napi_value RecordStrings::Named(Napi::Env env, uint32_t& index, const char* text) {
  if (index != 0) {
    // Loaded at the turn's start, or made during this turn: in the array.
    if (index < loaded.size()) return loaded[index];
    return strings.Value().Get(index);
  }
  // Made in the record's own handle scope: the array keeps it for the next
  // turns, whose Load brings it into theirs.
  Napi::String value = Napi::String::New(env, text);
  strings.Value().Set(kFirstNamed + named, value);
  index = kFirstNamed + named++;
  return value;
}

napi_value RecordStrings::Kind(Napi::Env env, wifi::EventKind kind) {
  auto which = static_cast<std::size_t>(kind);
  static_assert(
      static_cast<std::size_t>(wifi::EventKind::kRadio) < sizeof kindIndex / sizeof *kindIndex,
      "kinds");
  return Named(env, kindIndex[which], wifi::EventKindName(kind));
}

napi_value RecordStrings::Code(Napi::Env env, wifi::CodeSource source, uint16_t code) {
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

bool RecordStrings::AdapterTexts(Napi::Env env, const std::shared_ptr<const wifi::Adapter>& adapter,
                                 napi_value (&out)[3]) {
  for (uint32_t slot = 0; slot < kAdapterSlots; ++slot) {
    if (adapters[slot].adapter != adapter) continue;
    uint32_t base = kFirstAdapter + 3 * slot;
    if (adapters[slot].loaded) {
      for (uint32_t i = 0; i < 3; ++i) out[i] = loaded[base + i];
      return true;
    }
    // Made during this turn: in the array, and into this record's scope.
    Napi::Object array = strings.Value();
    for (uint32_t i = 0; i < 3; ++i) out[i] = array.Get(base + i);
    return true;
  }
  Builder b(env);
  std::string id = wifi::IdText(adapter->id);
  out[0] = b.Text(id.data(), id.size());
  out[1] = b.TextOrNull(&adapter->name);
  out[2] = b.TextOrNull(&adapter->description);
  if (!b.ok()) return false;
  uint32_t slot = nextSlot;
  nextSlot = (nextSlot + 1) % kAdapterSlots;
  uint32_t base = kFirstAdapter + 3 * slot;
  Napi::Object array = strings.Value();
  for (uint32_t i = 0; i < 3; ++i) {
    if (napi_set_element(env, array, base + i, out[i]) != napi_ok) return false;
  }
  adapters[slot].adapter = adapter;
  adapters[slot].loaded = false;
  return true;
}

napi_value BuildRecord(napi_env env, RecordStrings& strings, const wifi::Event& e) {
  Builder b(env);
  napi_value null = b.Null();
  napi_value absent = b.Undefined();
  using S = RecordStrings;

  napi_value a[kAMost];
  a[kAType] = strings.Get(S::kWlan);
  a[kAKind] = strings.Kind(Napi::Env(env), e.kind);
  a[kACode] = strings.Code(Napi::Env(env), e.codeSource, e.code);
  a[kAId] = absent;
  a[kAName] = null;
  a[kADescription] = null;
  if (e.adapter) {
    napi_value texts[3];
    if (!strings.AdapterTexts(Napi::Env(env), e.adapter, texts)) return nullptr;
    a[kAId] = texts[0];
    a[kAName] = texts[1];
    a[kADescription] = texts[2];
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
  a[kAReasonSpace] = null;
  a[kAByPeer] = null;
  if (e.reason.space != wifi::ReasonSpace::kNone) {
    bool ieee = e.reason.space == wifi::ReasonSpace::kIeee80211;
    a[kAReasonCode] = b.Number(e.reason.code);
    a[kAReasonText] = b.TextOrNull(details.reasonText.get());
    a[kAReasonSpace] = strings.Get(ieee ? S::kIeee80211 : S::kWlan);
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
    auto radio = [&strings, null](wifi::RadioState state) {
      if (state == wifi::RadioState::kOn) return strings.Get(S::kOn);
      if (state == wifi::RadioState::kOff) return strings.Get(S::kOff);
      return null;
    };
    a[kASoftware] = radio(e.software);
    a[kAHardware] = radio(e.hardware);
  }
  napi_value record = b.Call(strings.Maker(maker), count, a);
  return b.ok() ? record : nullptr;
}

}  // namespace wlanwatch
