// Drives the nl80211 message parser and the events made of its messages
// with bytes from JavaScript, and the Native Wifi records the stand-in makes
// of those events (and the membership check with sockets made here), opens
// the watcher's Linux event source as the watcher does, and hands
// the kernel's uapi constants to the tests so that their fixtures follow
// the headers. Each fixture is copied to end right at an inaccessible page:
// a read past its end faults instead of going unnoticed. In the Wi-Fi VM it
// also shrinks the backend's socket, so that a few events overrun it, and
// sends it an event as another process could.
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <linux/rfkill.h>
#include <linux/rtnetlink.h>
#include <napi.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "event_filter.h"
#include "event_maker.h"
#include "group_membership.h"
#include "machine_wiphys.h"
#include "nl80211_messages.h"
#include "nl80211_notifications.h"
#include "platform/wlanapi/system_source.h"
#include "rfkill_events.h"

namespace {

class GuardedCopy {
 public:
  GuardedCopy(Napi::Env env, const Napi::Buffer<uint8_t>& bytes) : length(bytes.Length()) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t dataPages = (length + page - 1) / page;
    size = (dataPages + 1) * page;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw Napi::Error::New(env, "mmap failed");
    base = static_cast<uint8_t*>(mapped);
    uint8_t* guard = base + dataPages * page;
    if (mprotect(guard, page, PROT_NONE) != 0) {
      munmap(base, size);
      throw Napi::Error::New(env, "mprotect failed");
    }
    data = guard - length;
    if (length != 0) std::memcpy(data, bytes.Data(), length);
  }
  GuardedCopy(const GuardedCopy&) = delete;
  GuardedCopy& operator=(const GuardedCopy&) = delete;
  ~GuardedCopy() { munmap(base, size); }

  uint8_t* data = nullptr;
  std::size_t length;

 private:
  uint8_t* base = nullptr;
  std::size_t size = 0;
};

std::string GuidText(const GUID& guid) {
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid.Data1,
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::string MacText(const uint8_t* mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

Napi::Value SsidValue(Napi::Env env, const DOT11_SSID& ssid) {
  return Napi::Buffer<uint8_t>::Copy(env, ssid.ucSSID, std::min<ULONG>(ssid.uSSIDLength, 32));
}

// A record as JavaScript sees it: source, code, guid, and the payload that
// its code carries, read as the layout of that code says.
Napi::Object RecordValue(Napi::Env env, const WLAN_NOTIFICATION_DATA& record) {
  Napi::Object out = Napi::Object::New(env);
  out.Set("source", Napi::Number::New(env, record.NotificationSource));
  out.Set("code", Napi::Number::New(env, record.NotificationCode));
  out.Set("guid", GuidText(record.InterfaceGuid));
  out.Set("size", Napi::Number::New(env, record.dwDataSize));
  if (record.pData == nullptr) {
    out.Set("payload", env.Null());
    return out;
  }
  Napi::Object payload = Napi::Object::New(env);
  if (record.NotificationSource == WLAN_NOTIFICATION_SOURCE_MSM &&
      record.dwDataSize == sizeof(WLAN_MSM_NOTIFICATION_DATA)) {
    const auto* msm = static_cast<const WLAN_MSM_NOTIFICATION_DATA*>(record.pData);
    payload.Set("ssid", SsidValue(env, msm->dot11Ssid));
    payload.Set("bssid", MacText(msm->dot11MacAddr));
    payload.Set("reason", Napi::Number::New(env, msm->wlanReasonCode));
  } else if (record.NotificationSource == WLAN_NOTIFICATION_SOURCE_MSM &&
             record.dwDataSize == sizeof(WLAN_PHY_RADIO_STATE)) {
    const auto* radio = static_cast<const WLAN_PHY_RADIO_STATE*>(record.pData);
    payload.Set("phy", Napi::Number::New(env, radio->dwPhyIndex));
    payload.Set("software", Napi::Number::New(env, radio->dot11SoftwareRadioState));
    payload.Set("hardware", Napi::Number::New(env, radio->dot11HardwareRadioState));
  } else if (record.dwDataSize == sizeof(WLAN_CONNECTION_NOTIFICATION_DATA)) {
    const auto* connection = static_cast<const WLAN_CONNECTION_NOTIFICATION_DATA*>(record.pData);
    payload.Set("ssid", SsidValue(env, connection->dot11Ssid));
    payload.Set("reason", Napi::Number::New(env, connection->wlanReasonCode));
    payload.Set("bssType", Napi::Number::New(env, connection->dot11BssType));
  } else if (record.dwDataSize == sizeof(WLAN_REASON_CODE)) {
    payload.Set("reason",
                Napi::Number::New(env, *static_cast<const WLAN_REASON_CODE*>(record.pData)));
  } else {
    throw Napi::Error::New(env, "a payload of no known layout");
  }
  out.Set("payload", payload);
  return out;
}

const char* KindText(wifi::EventKind kind) {
  switch (kind) {
    case wifi::EventKind::kScanComplete:
      return "scan-complete";
    case wifi::EventKind::kScanFailed:
      return "scan-failed";
    case wifi::EventKind::kConnected:
      return "connected";
    case wifi::EventKind::kConnectFailed:
      return "connect-failed";
    case wifi::EventKind::kDisconnected:
      return "disconnected";
    case wifi::EventKind::kRoamed:
      return "roamed";
    case wifi::EventKind::kInterfaceAdded:
      return "interface-added";
    case wifi::EventKind::kInterfaceRemoved:
      return "interface-removed";
    case wifi::EventKind::kRadio:
      return "radio";
  }
  return "?";
}

std::string IdText(const uint8_t (&id)[16]) {
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", id[0],
                id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11],
                id[12], id[13], id[14], id[15]);
  return text;
}

Napi::Value AdapterValue(Napi::Env env, const std::shared_ptr<const wifi::Adapter>& adapter) {
  if (adapter == nullptr) return env.Null();
  Napi::Object out = Napi::Object::New(env);
  out.Set("id", IdText(adapter->id));
  out.Set("name", adapter->name);
  out.Set("description", adapter->description);
  return out;
}

Napi::Value SsidOrNull(Napi::Env env, bool has, const uint8_t* ssid, uint8_t length) {
  if (!has) return env.Null();
  return Napi::Buffer<uint8_t>::Copy(env, ssid, length);
}

// An event, every field by name; absent values null.
Napi::Object EventValue(Napi::Env env, const wifi::Event& event) {
  Napi::Object out = Napi::Object::New(env);
  out.Set("kind", KindText(event.kind));
  out.Set("source", event.codeSource == wifi::CodeSource::kAcm ? "acm" : "msm");
  out.Set("code", Napi::Number::New(env, event.code));
  out.Set("time", Napi::Number::New(env, event.time));
  out.Set("adapter", AdapterValue(env, event.adapter));
  const wifi::EventDetails& details = event.Details();
  out.Set("ssid", SsidOrNull(env, details.hasSsid, details.ssid, details.ssidLength));
  out.Set("bssid",
          event.hasBssid ? Napi::Value(Napi::String::New(env, MacText(event.bssid))) : env.Null());
  Napi::Value reason = env.Null();
  if (event.reason.space != wifi::ReasonSpace::kNone) {
    Napi::Object r = Napi::Object::New(env);
    r.Set("space", event.reason.space == wifi::ReasonSpace::kWlan ? "wlan" : "ieee80211");
    r.Set("code", Napi::Number::New(env, event.reason.code));
    r.Set("status", Napi::Boolean::New(env, event.reason.status));
    r.Set("byPeer", event.reason.byPeer < 0
                        ? env.Null()
                        : Napi::Value(Napi::Boolean::New(env, event.reason.byPeer == 1)));
    reason = r;
  }
  out.Set("reason", reason);
  out.Set("profile",
          details.profile ? Napi::Value(Napi::String::New(env, *details.profile)) : env.Null());
  out.Set("repeats", Napi::Boolean::New(env, event.repeats));
  out.Set("reasonText", details.reasonText
                            ? Napi::Value(Napi::String::New(env, *details.reasonText))
                            : env.Null());
  if (event.kind == wifi::EventKind::kRadio) {
    auto name = [&env](wifi::RadioState state) -> Napi::Value {
      if (state == wifi::RadioState::kOn) return Napi::String::New(env, "on");
      if (state == wifi::RadioState::kOff) return Napi::String::New(env, "off");
      return env.Null();
    };
    Napi::Object radio = Napi::Object::New(env);
    radio.Set("software", name(event.software));
    radio.Set("hardware", name(event.hardware));
    out.Set("radio", radio);
  }
  return out;
}

// { idx: [soft, hard] } as a map.
std::map<uint32_t, std::pair<bool, bool>> SwitchesOf(const Napi::Object& given) {
  std::map<uint32_t, std::pair<bool, bool>> out;
  Napi::Array keys = given.GetPropertyNames();
  for (uint32_t i = 0; i < keys.Length(); ++i) {
    const std::string key = keys.Get(i).As<Napi::String>().Utf8Value();
    Napi::Array pair = given.Get(key).As<Napi::Array>();
    out[static_cast<uint32_t>(std::stoul(key))] = {pair.Get(0u).ToBoolean().Value(),
                                                   pair.Get(1u).ToBoolean().Value()};
  }
  return out;
}

std::vector<wlannl::InterfaceState> StatesOf(const Napi::Array& list) {
  std::vector<wlannl::InterfaceState> states;
  for (uint32_t i = 0; i < list.Length(); ++i) {
    Napi::Object entry = list.Get(i).As<Napi::Object>();
    wlannl::InterfaceState state;
    state.ifindex = entry.Get("ifindex").As<Napi::Number>().Uint32Value();
    state.name = entry.Get("name").As<Napi::String>().Utf8Value();
    if (entry.Has("iftype")) state.iftype = entry.Get("iftype").As<Napi::Number>().Uint32Value();
    if (entry.Has("wiphy")) state.wiphy = entry.Get("wiphy").As<Napi::Number>().Uint32Value();
    if (entry.Has("ssid")) {
      auto ssid = entry.Get("ssid").As<Napi::Buffer<uint8_t>>();
      state.connected = true;
      state.ssid.assign(ssid.Data(), ssid.Data() + ssid.Length());
    }
    if (entry.Has("bssid")) {
      auto bssid = entry.Get("bssid").As<Napi::Buffer<uint8_t>>();
      wlannl::MacAddress mac{};
      std::memcpy(mac.data(), bssid.Data(), std::min<std::size_t>(bssid.Length(), mac.size()));
      state.bssid = mac;
    }
    states.push_back(std::move(state));
  }
  return states;
}

// Runs the reader's steps, (steps, family, names, options), handing `add`
// the events of each. A step is a datagram of nl80211 (a Buffer), or of
// rtnetlink ({ rtnl }), the clock moving on that many ms ({ wait }), the
// system's names from then on ({ names }), the
// links up from then on ({ up: [name] }), an overrun of rtnetlink
// ({ linksLost }), an event of /dev/rfkill ({ rfkill }, its bytes), the
// switches sysfs shows from then on ({ rfkillNow: { idx: [soft, hard] } }),
// or { seed } or { dump }:
// interfaces as a dump lists them ([{ ifindex, name, iftype?, wiphy?, ssid?,
// bssid? }]), taken as the start (seed) or as found after a gap (dump, which
// tells of what came and went). `names` maps the ifindexes the system knows
// to their names. An adapter's description is "phy<wiphy>" where its wiphy
// is known. With options' { rfkill: { idx: wiphy } } the radios are
// followed, and the rfkill devices named there belong to those phys.
template <typename Add>
void RunSteps(const Napi::CallbackInfo& info, Add&& add) {
  Napi::Env env = info.Env();
  Napi::Array steps = info[0].As<Napi::Array>();
  auto family = static_cast<uint16_t>(info[1].As<Napi::Number>().Uint32Value());
  std::map<uint32_t, std::string> names;
  auto setNames = [&](const Napi::Object& given) {
    names.clear();
    Napi::Array keys = given.GetPropertyNames();
    for (uint32_t i = 0; i < keys.Length(); ++i) {
      const std::string key = keys.Get(i).As<Napi::String>().Utf8Value();
      names[static_cast<uint32_t>(std::stoul(key))] = given.Get(key).As<Napi::String>().Utf8Value();
    }
  };
  if (info.Length() > 2 && info[2].IsObject()) setNames(info[2].As<Napi::Object>());
  // { links: true }: links are followed, as where the backend has its
  // rtnetlink socket; `up` names the links that sysfs says are up.
  std::set<std::string> up;
  auto setUp = [&](const Napi::Array& list) {
    up.clear();
    for (uint32_t i = 0; i < list.Length(); ++i)
      up.insert(list.Get(i).As<Napi::String>().Utf8Value());
  };
  bool links = false;
  std::map<uint32_t, uint32_t> rfkillPhys;
  bool radios = false;
  std::map<uint32_t, std::pair<bool, bool>> switchesNow;
  if (info.Length() > 3 && info[3].IsObject()) {
    Napi::Object options = info[3].As<Napi::Object>();
    links = options.Has("links") && options.Get("links").ToBoolean().Value();
    if (options.Has("up")) setUp(options.Get("up").As<Napi::Array>());
    if (options.Has("rfkill")) {
      radios = true;
      Napi::Object phys = options.Get("rfkill").As<Napi::Object>();
      Napi::Array keys = phys.GetPropertyNames();
      for (uint32_t i = 0; i < keys.Length(); ++i) {
        const std::string key = keys.Get(i).As<Napi::String>().Utf8Value();
        rfkillPhys[static_cast<uint32_t>(std::stoul(key))] =
            phys.Get(key).As<Napi::Number>().Uint32Value();
      }
    }
  }
  // Descriptions as the backend would read them, made of what it knows.
  wlannl::EventMaker maker(
      [&](uint32_t ifindex) {
        auto found = names.find(ifindex);
        return found != names.end() ? found->second : std::string();
      },
      [](const wlannl::InterfaceState& state) {
        return state.wiphy ? "phy" + std::to_string(*state.wiphy) : std::string();
      },
      links ? wlannl::EventMaker::LinkUp(
                  [&](const wlannl::InterfaceState& state) { return up.count(state.name) != 0; })
            : wlannl::EventMaker::LinkUp());
  if (radios) {
    maker.FollowRadio(wlannl::RfkillDevices(
        [&](uint32_t idx) -> std::optional<uint32_t> {
          auto found = rfkillPhys.find(idx);
          if (found == rfkillPhys.end()) return std::nullopt;
          return found->second;
        },
        [&](uint32_t idx) -> std::optional<std::pair<bool, bool>> {
          auto found = switchesNow.find(idx);
          if (found == switchesNow.end()) return std::nullopt;
          return found->second;
        }));
  }
  double time = 0;
  for (uint32_t i = 0; i < steps.Length(); ++i) {
    // Each step a millisecond after the one before.
    time += 1;
    Napi::Value step = steps.Get(i);
    if (step.IsBuffer()) {
      GuardedCopy bytes(env, step.As<Napi::Buffer<uint8_t>>());
      for (const wlannl::Message& message :
           wlannl::ParseMessages(bytes.data, bytes.length, family)) {
        add(maker.Map(message, time));
      }
    } else {
      Napi::Object object = step.As<Napi::Object>();
      if (object.Has("rtnl")) {
        GuardedCopy bytes(env, object.Get("rtnl").As<Napi::Buffer<uint8_t>>());
        for (const wlannl::LinkMessage& link :
             wlannl::ParseLinkMessages(bytes.data, bytes.length)) {
          add(maker.MapLink(link, time));
        }
      } else if (object.Has("rfkill")) {
        GuardedCopy bytes(env, object.Get("rfkill").As<Napi::Buffer<uint8_t>>());
        if (auto event = wlannl::ParseRfkillEvent(bytes.data, bytes.length)) {
          add(maker.MapRfkill(*event, time));
        }
      } else if (object.Has("rfkillNow")) {
        switchesNow = SwitchesOf(object.Get("rfkillNow").As<Napi::Object>());
      } else if (object.Has("names")) {
        setNames(object.Get("names").As<Napi::Object>());
      } else if (object.Has("up")) {
        setUp(object.Get("up").As<Napi::Array>());
      } else if (object.Has("linksLost")) {
        add(maker.LinksLost(time));
      } else if (object.Has("wait")) {
        // The reader woken by its clock, that much later.
        time += object.Get("wait").As<Napi::Number>().DoubleValue();
        add(maker.Expire(time));
      } else {
        const bool seed = object.Has("seed");
        add(maker.Reset(StatesOf(object.Get(seed ? "seed" : "dump").As<Napi::Array>()), !seed,
                        time));
      }
    }
  }
}

// mapEvents(steps, family, names): the Native Wifi records that the
// stand-in makes of the events of a run of steps, in order.
Napi::Value MapEvents(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Array out = Napi::Array::New(env);
  wlanstandin::NotificationMaker notifications;
  RunSteps(info, [&](const std::vector<wifi::Event>& events) {
    for (const wifi::Event& event : events) {
      for (const auto& notification : notifications.Make(event)) {
        out.Set(out.Length(), RecordValue(env, notification->Record()));
      }
    }
  });
  return out;
}

// makeEvents(steps, family, names): the events themselves, as EventValue
// shows them.
Napi::Value MakeEvents(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Array out = Napi::Array::New(env);
  RunSteps(info, [&](const std::vector<wifi::Event>& events) {
    for (const wifi::Event& event : events) out.Set(out.Length(), EventValue(env, event));
  });
  return out;
}

Napi::Value OptionalBytes(Napi::Env env, const std::optional<std::vector<uint8_t>>& bytes) {
  if (!bytes) return env.Null();
  return Napi::Buffer<uint8_t>::Copy(env, bytes->data(), bytes->size());
}

// parseDumpPart(bytes, family, seq): { done, error, messages: [{ command,
// ifindex, ifname, iftype, ssid, bssid, associated, bssSsid }] }, absent
// values null.
Napi::Value ParseDumpPart(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  GuardedCopy bytes(env, info[0].As<Napi::Buffer<uint8_t>>());
  auto family = static_cast<uint16_t>(info[1].As<Napi::Number>().Uint32Value());
  const uint32_t seq = info[2].As<Napi::Number>().Uint32Value();
  wlannl::DumpPart part = wlannl::ParseDumpPart(bytes.data, bytes.length, family, seq);
  Napi::Object out = Napi::Object::New(env);
  out.Set("done", Napi::Boolean::New(env, part.done));
  out.Set("error", Napi::Number::New(env, part.error));
  Napi::Array messages = Napi::Array::New(env, part.messages.size());
  auto number = [&](const std::optional<uint32_t>& value) -> Napi::Value {
    return value ? Napi::Number::New(env, *value) : env.Null();
  };
  auto address = [&](const std::optional<wlannl::MacAddress>& value) -> Napi::Value {
    return value ? Napi::String::New(env, MacText(value->data())) : env.Null();
  };
  for (uint32_t i = 0; i < part.messages.size(); ++i) {
    const wlannl::EventInfo& event = part.messages[i].info;
    Napi::Object entry = Napi::Object::New(env);
    entry.Set("command", Napi::Number::New(env, part.messages[i].command));
    entry.Set("ifindex", number(event.ifindex));
    entry.Set("ifname", event.ifname);
    entry.Set("iftype", number(event.iftype));
    entry.Set("ssid", OptionalBytes(env, event.ssid));
    entry.Set("bssid", address(event.bssid));
    entry.Set("associated", Napi::Boolean::New(env, event.associated));
    entry.Set("bssSsid", OptionalBytes(env, event.bssSsid));
    messages.Set(i, entry);
  }
  out.Set("messages", messages);
  return out;
}

// dumpRequest(family, command, seq[, ifindex]).
Napi::Value DumpRequestOf(const Napi::CallbackInfo& info) {
  const uint32_t ifindex = info.Length() > 3 ? info[3].As<Napi::Number>().Uint32Value() : 0;
  std::vector<uint8_t> bytes =
      wlannl::DumpRequest(static_cast<uint16_t>(info[0].As<Napi::Number>().Uint32Value()),
                          static_cast<uint8_t>(info[1].As<Napi::Number>().Uint32Value()),
                          info[2].As<Napi::Number>().Uint32Value(), ifindex);
  return Napi::Buffer<uint8_t>::Copy(info.Env(), bytes.data(), bytes.size());
}

// A Native Wifi session of the probe's own, recording every record the
// backend hands it, payload included: what the watcher would receive.
struct Recorded {
  WLAN_NOTIFICATION_DATA record{};
  std::vector<uint8_t> payload;
};
std::mutex recordedMutex;
std::vector<Recorded> recorded;  // guarded by recordedMutex

void WINAPI Record(PWLAN_NOTIFICATION_DATA data, PVOID /*context*/) {
  if (data == nullptr) return;
  Recorded copy;
  copy.record = *data;
  if (data->pData != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(data->pData);
    copy.payload.assign(bytes, bytes + data->dwDataSize);
  }
  std::lock_guard<std::mutex> lock(recordedMutex);
  recorded.push_back(std::move(copy));
}

// recordSession(sources): opens and registers the session; throws with the
// Native Wifi error where either fails.
Napi::Value RecordSession(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const DWORD sources = info[0].As<Napi::Number>().Uint32Value();
  DWORD version = 0;
  HANDLE handle = nullptr;
  DWORD result = WlanOpenHandle(2, nullptr, &version, &handle);
  if (result == ERROR_SUCCESS) {
    result = WlanRegisterNotification(handle, sources, FALSE, Record, nullptr, nullptr, nullptr);
  }
  if (result != ERROR_SUCCESS) {
    throw Napi::Error::New(env, "session failed: " + std::to_string(result));
  }
  return env.Undefined();
}

// takeRecords(): what the session received since the last call.
Napi::Value TakeRecords(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::vector<Recorded> taken;
  {
    std::lock_guard<std::mutex> lock(recordedMutex);
    taken.swap(recorded);
  }
  Napi::Array out = Napi::Array::New(env, taken.size());
  for (uint32_t i = 0; i < taken.size(); ++i) {
    WLAN_NOTIFICATION_DATA record = taken[i].record;
    record.pData = taken[i].payload.empty() ? nullptr : taken[i].payload.data();
    out.Set(i, RecordValue(env, record));
  }
  return out;
}

// interfaceGuid(name): the GUID the backend gives an interface of that name.
Napi::Value InterfaceGuidOf(const Napi::CallbackInfo& info) {
  return Napi::String::New(
      info.Env(), GuidText(wlanstandin::GuidOfName(info[0].As<Napi::String>().Utf8Value())));
}

// parseMessages(bytes, family): [{ kind: 'event', command } | { kind: 'family changed' }].
Napi::Value ParseMessages(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  GuardedCopy bytes(env, info[0].As<Napi::Buffer<uint8_t>>());
  auto family = static_cast<uint16_t>(info[1].As<Napi::Number>().Uint32Value());
  std::vector<wlannl::Message> messages = wlannl::ParseMessages(bytes.data, bytes.length, family);
  Napi::Array out = Napi::Array::New(env, messages.size());
  for (uint32_t i = 0; i < messages.size(); ++i) {
    Napi::Object entry = Napi::Object::New(env);
    if (messages[i].kind == wlannl::Message::kFamilyChanged) {
      entry.Set("kind", "family changed");
    } else {
      entry.Set("kind", "event");
      entry.Set("command", Napi::Number::New(env, messages[i].command));
    }
    out.Set(i, entry);
  }
  return out;
}

// The family name a call names, nl80211 where it names none.
std::string FamilyName(const Napi::CallbackInfo& info, std::size_t index) {
  if (info.Length() <= index || info[index].IsUndefined()) return wlannl::kNl80211Family;
  return info[index].As<Napi::String>().Utf8Value();
}

Napi::Value ParseFamilyReply(const Napi::CallbackInfo& info) {
  GuardedCopy bytes(info.Env(), info[0].As<Napi::Buffer<uint8_t>>());
  uint32_t seq = info[1].As<Napi::Number>().Uint32Value();
  const std::string name = FamilyName(info, 2);
  wlannl::FamilyReply reply = wlannl::ParseFamilyReply(bytes.data, bytes.length, seq, name.c_str());
  Napi::Env env = info.Env();
  Napi::Object out = Napi::Object::New(env);
  switch (reply.kind) {
    case wlannl::FamilyReply::kNone:
      out.Set("kind", "none");
      break;
    case wlannl::FamilyReply::kError:
      out.Set("kind", "error");
      out.Set("error", Napi::Number::New(env, reply.error));
      break;
    case wlannl::FamilyReply::kFound:
      out.Set("kind", "found");
      out.Set("id", Napi::Number::New(env, reply.family.id));
      out.Set("scanGroup", Napi::Number::New(env, reply.family.scanGroup));
      out.Set("mlmeGroup", Napi::Number::New(env, reply.family.mlmeGroup));
      out.Set("notifyGroup", Napi::Number::New(env, reply.family.notifyGroup));
      break;
  }
  return out;
}

Napi::Value FamilyRequest(const Napi::CallbackInfo& info) {
  const std::string name = FamilyName(info, 1);
  std::vector<uint8_t> bytes =
      wlannl::FamilyRequest(info[0].As<Napi::Number>().Uint32Value(), name.c_str());
  return Napi::Buffer<uint8_t>::Copy(info.Env(), bytes.data(), bytes.size());
}

// receiveBuffer(fd[, bytes]): sets the socket's SO_RCVBUF where `bytes` is
// given (the kernel doubles it and keeps a floor); returns what the kernel
// then holds.
Napi::Value ReceiveBuffer(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const int fd = info[0].As<Napi::Number>().Int32Value();
  if (info.Length() > 1) {
    const int bytes = info[1].As<Napi::Number>().Int32Value();
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
      throw Napi::Error::New(env, "setsockopt(SO_RCVBUF) failed");
    }
  }
  int size = 0;
  socklen_t length = sizeof size;
  if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) {
    throw Napi::Error::New(env, "getsockopt(SO_RCVBUF) failed");
  }
  return Napi::Number::New(env, size);
}

class Socket {
 public:
  explicit Socket(Napi::Env env)
      : fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC)) {
    if (fd < 0) throw Napi::Error::New(env, "no generic-netlink socket");
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(fd); }
  const int fd;
};

// familyId(): the kernel's number for nl80211, asked as the backend asks.
Napi::Value FamilyId(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Socket channel(env);
  timeval timeout{2, 0};
  setsockopt(channel.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  constexpr uint32_t kSeq = 1;
  std::vector<uint8_t> request = wlannl::FamilyRequest(kSeq);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(channel.fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
             sizeof kernel) < 0) {
    throw Napi::Error::New(env, "cannot ask for the nl80211 family");
  }
  std::vector<uint8_t> reply(64 * 1024);
  ssize_t got = recv(channel.fd, reply.data(), reply.size(), 0);
  if (got < 0) throw Napi::Error::New(env, "no reply about the nl80211 family");
  wlannl::FamilyReply parsed =
      wlannl::ParseFamilyReply(reply.data(), static_cast<std::size_t>(got), kSeq);
  if (parsed.kind != wlannl::FamilyReply::kFound) throw Napi::Error::New(env, "no nl80211 family");
  return Napi::Number::New(env, parsed.family.id);
}

// sendFromPeer(portId, familyId, cmd): a well-formed nl80211 event with that
// command, sent to the socket bound to `portId` from a socket of our own
// rather than from the kernel.
Napi::Value SendFromPeer(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const uint32_t portId = info[0].As<Napi::Number>().Uint32Value();
  const auto familyId = static_cast<uint16_t>(info[1].As<Napi::Number>().Uint32Value());
  const auto cmd = static_cast<uint8_t>(info[2].As<Napi::Number>().Uint32Value());
  struct {
    nlmsghdr header;
    genlmsghdr genl;
    nlattr ifindexHeader;
    uint32_t ifindex;
  } event{};
  event.header.nlmsg_len = sizeof event;
  event.header.nlmsg_type = familyId;
  event.genl.cmd = cmd;
  event.genl.version = 1;
  event.ifindexHeader.nla_len = NLA_HDRLEN + sizeof event.ifindex;
  event.ifindexHeader.nla_type = NL80211_ATTR_IFINDEX;
  event.ifindex = 1;
  Socket peer(env);
  sockaddr_nl to{};
  to.nl_family = AF_NETLINK;
  to.nl_pid = portId;
  if (sendto(peer.fd, &event, sizeof event, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
      static_cast<ssize_t>(sizeof event)) {
    throw Napi::Error::New(env, "cannot send to that port");
  }
  return env.Undefined();
}

// openSocket(kind): a descriptor for the membership check to ask about:
// 'genl' (a generic-netlink socket), 'udp4' or 'udp6'. The caller closes it
// with closeFd.
Napi::Value OpenSocket(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const std::string kind = info[0].As<Napi::String>().Utf8Value();
  int fd = -1;
  if (kind == "genl") {
    fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
  } else if (kind == "udp4") {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  } else if (kind == "udp6") {
    fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  } else {
    throw Napi::Error::New(env, "unknown socket kind");
  }
  if (fd < 0) throw Napi::Error::New(env, "socket() failed");
  return Napi::Number::New(env, fd);
}

Napi::Value CloseFd(const Napi::CallbackInfo& info) {
  close(info[0].As<Napi::Number>().Int32Value());
  return info.Env().Undefined();
}

// join(fd, group): NETLINK_ADD_MEMBERSHIP.
Napi::Value Join(const Napi::CallbackInfo& info) {
  const int fd = info[0].As<Napi::Number>().Int32Value();
  const uint32_t group = info[1].As<Napi::Number>().Uint32Value();
  if (setsockopt(fd, SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
    throw Napi::Error::New(info.Env(), "NETLINK_ADD_MEMBERSHIP failed");
  }
  return info.Env().Undefined();
}

// membership(fd, group): what the backend's check makes of the socket.
Napi::Value CheckMembership(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const wlannl::Membership result = wlannl::CheckMembership(
      info[0].As<Napi::Number>().Int32Value(), info[1].As<Napi::Number>().Uint32Value());
  Napi::Object out = Napi::Object::New(env);
  switch (result.state) {
    case wlannl::Membership::kMember:
      out.Set("state", "member");
      break;
    case wlannl::Membership::kNotMember:
      out.Set("state", "not member");
      break;
    case wlannl::Membership::kUnlisted:
      out.Set("state", "unlisted");
      break;
    case wlannl::Membership::kFailed:
      out.Set("state", "failed");
      out.Set("error", Napi::Number::New(env, result.error));
      break;
  }
  return out;
}

// filterPasses(commands, datagrams): for each datagram, whether the
// backend's socket filter for `commands` lets it through. The filter runs
// on one end of a datagram socket pair, as it would on the netlink socket:
// the kernel drops what it refuses before it is queued.
Napi::Value FilterPasses(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Array commandList = info[0].As<Napi::Array>();
  std::vector<uint8_t> commands;
  for (uint32_t i = 0; i < commandList.Length(); ++i) {
    commands.push_back(static_cast<uint8_t>(commandList.Get(i).As<Napi::Number>().Uint32Value()));
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throw Napi::Error::New(env, "socketpair failed");
  }
  struct Pair {
    int fds[2];
    ~Pair() {
      close(fds[0]);
      close(fds[1]);
    }
  } owned{{pair[0], pair[1]}};
  if (wlannl::AttachEventFilter(pair[1], commands) != 0) {
    throw Napi::Error::New(env, "cannot attach the filter");
  }
  Napi::Array datagrams = info[1].As<Napi::Array>();
  Napi::Array out = Napi::Array::New(env, datagrams.Length());
  std::vector<uint8_t> received(64 * 1024);
  for (uint32_t i = 0; i < datagrams.Length(); ++i) {
    auto bytes = datagrams.Get(i).As<Napi::Buffer<uint8_t>>();
    if (send(pair[0], bytes.Data(), bytes.Length(), 0) != static_cast<ssize_t>(bytes.Length())) {
      throw Napi::Error::New(env, "send failed");
    }
    // Queued (or dropped) before send returns.
    ssize_t got = recv(pair[1], received.data(), received.size(), MSG_DONTWAIT);
    if (got >= 0 && static_cast<std::size_t>(got) != bytes.Length()) {
      throw Napi::Error::New(env, "the filter cut a datagram short");
    }
    out.Set(i, Napi::Boolean::New(env, got >= 0));
  }
  return out;
}

// linkFilterPasses(datagrams): for each datagram, whether the links'
// socket's filter lets it through.
Napi::Value LinkFilterPasses(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throw Napi::Error::New(env, "socketpair failed");
  }
  struct Pair {
    int fds[2];
    ~Pair() {
      close(fds[0]);
      close(fds[1]);
    }
  } owned{{pair[0], pair[1]}};
  if (wlannl::AttachLinkFilter(pair[1]) != 0)
    throw Napi::Error::New(env, "cannot attach the filter");
  Napi::Array datagrams = info[0].As<Napi::Array>();
  Napi::Array out = Napi::Array::New(env, datagrams.Length());
  std::vector<uint8_t> received(64 * 1024);
  for (uint32_t i = 0; i < datagrams.Length(); ++i) {
    auto bytes = datagrams.Get(i).As<Napi::Buffer<uint8_t>>();
    if (send(pair[0], bytes.Data(), bytes.Length(), 0) != static_cast<ssize_t>(bytes.Length())) {
      throw Napi::Error::New(env, "send failed");
    }
    ssize_t got = recv(pair[1], received.data(), received.size(), MSG_DONTWAIT);
    out.Set(i, Napi::Boolean::New(env, got >= 0));
  }
  return out;
}

// commandsFor(sources): the nl80211 commands a registration can use.
Napi::Value CommandsFor(const Napi::CallbackInfo& info) {
  std::vector<uint8_t> commands =
      wlanstandin::CommandsFor(info[0].As<Napi::Number>().Uint32Value());
  Napi::Array out = Napi::Array::New(info.Env(), commands.size());
  for (uint32_t i = 0; i < commands.size(); ++i) {
    out.Set(i, Napi::Number::New(info.Env(), commands[i]));
  }
  return out;
}

// parseRfkillEvent(bytes): { idx, type, op, soft, hard }, or null.
Napi::Value ParseRfkillEventOf(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  GuardedCopy bytes(env, info[0].As<Napi::Buffer<uint8_t>>());
  const std::optional<wlannl::RfkillEvent> event =
      wlannl::ParseRfkillEvent(bytes.data, bytes.length);
  if (!event) return env.Null();
  Napi::Object out = Napi::Object::New(env);
  out.Set("idx", Napi::Number::New(env, event->idx));
  out.Set("type", Napi::Number::New(env, event->type));
  out.Set("op", Napi::Number::New(env, event->op));
  out.Set("soft", Napi::Boolean::New(env, event->soft));
  out.Set("hard", Napi::Boolean::New(env, event->hard));
  return out;
}

Napi::Object Constants(Napi::Env env) {
  Napi::Object c = Napi::Object::New(env);
  auto set = [&](const char* name, double value) { c.Set(name, Napi::Number::New(env, value)); };
  set("NLMSG_HDRLEN", NLMSG_HDRLEN);
  set("RFKILL_EVENT_SIZE_V1", RFKILL_EVENT_SIZE_V1);
  set("RFKILL_TYPE_ALL", RFKILL_TYPE_ALL);
  set("RFKILL_TYPE_WLAN", RFKILL_TYPE_WLAN);
  set("RFKILL_TYPE_BLUETOOTH", RFKILL_TYPE_BLUETOOTH);
  set("RFKILL_OP_ADD", RFKILL_OP_ADD);
  set("RFKILL_OP_DEL", RFKILL_OP_DEL);
  set("RFKILL_OP_CHANGE", RFKILL_OP_CHANGE);
  set("GENL_HDRLEN", GENL_HDRLEN);
  set("NLA_HDRLEN", NLA_HDRLEN);
  set("NLA_F_NESTED", NLA_F_NESTED);
  set("NLM_F_REQUEST", NLM_F_REQUEST);
  set("NLMSG_NOOP", NLMSG_NOOP);
  set("NLMSG_ERROR", NLMSG_ERROR);
  set("NLMSG_DONE", NLMSG_DONE);
  set("GENL_ID_CTRL", GENL_ID_CTRL);
  set("CTRL_CMD_NEWFAMILY", CTRL_CMD_NEWFAMILY);
  set("CTRL_CMD_GETFAMILY", CTRL_CMD_GETFAMILY);
  set("CTRL_CMD_DELFAMILY", CTRL_CMD_DELFAMILY);
  set("CTRL_CMD_NEWMCAST_GRP", CTRL_CMD_NEWMCAST_GRP);
  set("CTRL_CMD_DELMCAST_GRP", CTRL_CMD_DELMCAST_GRP);
  set("CTRL_ATTR_FAMILY_ID", CTRL_ATTR_FAMILY_ID);
  set("CTRL_ATTR_FAMILY_NAME", CTRL_ATTR_FAMILY_NAME);
  set("CTRL_ATTR_VERSION", CTRL_ATTR_VERSION);
  set("CTRL_ATTR_MCAST_GROUPS", CTRL_ATTR_MCAST_GROUPS);
  set("CTRL_ATTR_MCAST_GRP_NAME", CTRL_ATTR_MCAST_GRP_NAME);
  set("CTRL_ATTR_MCAST_GRP_ID", CTRL_ATTR_MCAST_GRP_ID);
  set("NL80211_CMD_TRIGGER_SCAN", NL80211_CMD_TRIGGER_SCAN);
  set("NL80211_CMD_NEW_SCAN_RESULTS", NL80211_CMD_NEW_SCAN_RESULTS);
  set("NL80211_CMD_SCAN_ABORTED", NL80211_CMD_SCAN_ABORTED);
  set("NL80211_CMD_AUTHENTICATE", NL80211_CMD_AUTHENTICATE);
  set("NL80211_CMD_ASSOCIATE", NL80211_CMD_ASSOCIATE);
  set("NL80211_CMD_DEAUTHENTICATE", NL80211_CMD_DEAUTHENTICATE);
  set("NL80211_CMD_CONNECT", NL80211_CMD_CONNECT);
  set("NL80211_CMD_ROAM", NL80211_CMD_ROAM);
  set("NL80211_CMD_DISCONNECT", NL80211_CMD_DISCONNECT);
  set("NL80211_CMD_NEW_STATION", NL80211_CMD_NEW_STATION);
  set("NL80211_CMD_DEL_STATION", NL80211_CMD_DEL_STATION);
  set("NL80211_CMD_FRAME_TX_STATUS", NL80211_CMD_FRAME_TX_STATUS);
  set("NL80211_CMD_NEW_INTERFACE", NL80211_CMD_NEW_INTERFACE);
  set("NL80211_CMD_SET_INTERFACE", NL80211_CMD_SET_INTERFACE);
  set("NL80211_CMD_DEL_INTERFACE", NL80211_CMD_DEL_INTERFACE);
  set("NL80211_CMD_PORT_AUTHORIZED", NL80211_CMD_PORT_AUTHORIZED);
  set("NL80211_ATTR_IFINDEX", NL80211_ATTR_IFINDEX);
  set("NL80211_ATTR_IFNAME", NL80211_ATTR_IFNAME);
  set("NL80211_ATTR_IFTYPE", NL80211_ATTR_IFTYPE);
  set("NL80211_ATTR_WIPHY", NL80211_ATTR_WIPHY);
  set("NL80211_ATTR_MAC", NL80211_ATTR_MAC);
  set("NL80211_ATTR_SSID", NL80211_ATTR_SSID);
  set("NL80211_ATTR_REQ_IE", NL80211_ATTR_REQ_IE);
  set("NL80211_ATTR_STATUS_CODE", NL80211_ATTR_STATUS_CODE);
  set("NL80211_ATTR_REASON_CODE", NL80211_ATTR_REASON_CODE);
  set("NL80211_ATTR_DISCONNECTED_BY_AP", NL80211_ATTR_DISCONNECTED_BY_AP);
  set("NL80211_ATTR_TIMED_OUT", NL80211_ATTR_TIMED_OUT);
  set("NL80211_IFTYPE_STATION", NL80211_IFTYPE_STATION);
  set("NL80211_CMD_GET_INTERFACE", NL80211_CMD_GET_INTERFACE);
  set("NL80211_CMD_GET_WIPHY", NL80211_CMD_GET_WIPHY);
  set("NL80211_ATTR_SPLIT_WIPHY_DUMP", NL80211_ATTR_SPLIT_WIPHY_DUMP);
  set("NL80211_CMD_GET_SCAN", NL80211_CMD_GET_SCAN);
  set("NL80211_ATTR_BSS", NL80211_ATTR_BSS);
  set("NL80211_BSS_BSSID", NL80211_BSS_BSSID);
  set("NL80211_BSS_STATUS", NL80211_BSS_STATUS);
  set("NL80211_BSS_STATUS_ASSOCIATED", NL80211_BSS_STATUS_ASSOCIATED);
  set("NL80211_BSS_INFORMATION_ELEMENTS", NL80211_BSS_INFORMATION_ELEMENTS);
  set("NLM_F_DUMP", NLM_F_DUMP);
  set("RTM_NEWLINK", RTM_NEWLINK);
  set("RTM_DELLINK", RTM_DELLINK);
  set("IFLA_IFNAME", IFLA_IFNAME);
  set("IFLA_OPERSTATE", IFLA_OPERSTATE);
  set("IFF_UP", IFF_UP);
  set("IFF_RUNNING", IFF_RUNNING);
  set("IFINFO_LEN", sizeof(ifinfomsg));
  set("NL80211_IFTYPE_AP", NL80211_IFTYPE_AP);
  c.Set("NL80211_GENL_NAME", NL80211_GENL_NAME);
  c.Set("NL80211_MULTICAST_GROUP_SCAN", NL80211_MULTICAST_GROUP_SCAN);
  c.Set("NL80211_MULTICAST_GROUP_MLME", NL80211_MULTICAST_GROUP_MLME);
  c.Set("NL80211_MULTICAST_GROUP_CONFIG", NL80211_MULTICAST_GROUP_CONFIG);
  return c;
}

// eventCommands(): the nl80211 commands that make events.
Napi::Value EventCommandsOf(const Napi::CallbackInfo& info) {
  std::vector<uint8_t> commands = wlannl::EventCommands();
  Napi::Array out = Napi::Array::New(info.Env(), commands.size());
  for (uint32_t i = 0; i < commands.size(); ++i)
    out.Set(i, Napi::Number::New(info.Env(), commands[i]));
  return out;
}

// sessionsSimulated(): whether the stand-in sends new sessions to the
// simulated service.
Napi::Value SessionsSimulated(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), WlanWatchSessionsSimulated() != 0);
}

// The watcher's Linux source, opened as the watcher opens it, with a sink
// that keeps what it is given: what the watcher would receive.
class KeepingSink final : public wifi::EventSink {
 public:
  void OnEvent(const wifi::Event& event) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
  }
  void OnLost(const char* call, uint32_t result) override {
    std::lock_guard<std::mutex> lock(mutex);
    lost.emplace_back(call, result);
  }
  std::vector<wifi::Event> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<wifi::Event> taken;
    taken.swap(events);
    return taken;
  }

 private:
  std::mutex mutex;
  std::vector<wifi::Event> events;                     // guarded by mutex
  std::vector<std::pair<std::string, uint32_t>> lost;  // guarded by mutex
};
KeepingSink keepingSink;
std::unique_ptr<wifi::EventSource> source;  // the JS thread's alone

Napi::Value FailureValue(Napi::Env env, const wifi::OpenFailure& failure) {
  if (failure.call == nullptr) return env.Null();
  Napi::Object out = Napi::Object::New(env);
  out.Set("call", failure.call);
  out.Set("result", Napi::Number::New(env, failure.result));
  return out;
}

// openSource(): null once open, else { call, result }.
Napi::Value OpenSource(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (source == nullptr) source.reset(WlanWatchNewSystemSource());
  if (source == nullptr) throw Napi::Error::New(env, "no system source");
  return FailureValue(env, source->Open(&keepingSink));
}

// takeEvents(): what the source's sink received since the last call.
Napi::Value TakeEvents(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::vector<wifi::Event> taken = keepingSink.Take();
  Napi::Array out = Napi::Array::New(env, taken.size());
  for (uint32_t i = 0; i < taken.size(); ++i) out.Set(i, EventValue(env, taken[i]));
  return out;
}

Napi::Value CloseSource(const Napi::CallbackInfo& info) {
  if (source != nullptr) source->Close();
  return info.Env().Undefined();
}

// querySource(): { failure, adapters: [{ adapter, state, ssid, bssid }] }.
Napi::Value QuerySource(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::unique_ptr<wifi::EventSource> querying(WlanWatchNewSystemSource());
  if (querying == nullptr) throw Napi::Error::New(env, "no system source");
  std::vector<wifi::AdapterState> adapters;
  const wifi::OpenFailure failure = querying->Query(&adapters);
  Napi::Object out = Napi::Object::New(env);
  out.Set("failure", FailureValue(env, failure));
  Napi::Array list = Napi::Array::New(env, adapters.size());
  for (uint32_t i = 0; i < adapters.size(); ++i) {
    const wifi::AdapterState& state = adapters[i];
    Napi::Object entry = Napi::Object::New(env);
    entry.Set("adapter", AdapterValue(env, state.adapter));
    entry.Set("state", state.state);
    entry.Set("ssid", SsidOrNull(env, state.hasSsid, state.ssid, state.ssidLength));
    entry.Set("bssid", state.hasBssid ? Napi::Value(Napi::String::New(env, MacText(state.bssid)))
                                      : env.Null());
    list.Set(i, entry);
  }
  out.Set("adapters", list);
  return out;
}

// machineHasWiphys(sysfs): what the backend concludes of a sysfs tree.
Napi::Value MachineHasWiphys(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(),
                            wlannl::MachineHasWiphys(info[0].As<Napi::String>().Utf8Value()));
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("parseDumpPart", Napi::Function::New(env, ParseDumpPart, "parseDumpPart"));
  exports.Set("dumpRequest", Napi::Function::New(env, DumpRequestOf, "dumpRequest"));
  exports.Set("recordSession", Napi::Function::New(env, RecordSession, "recordSession"));
  exports.Set("takeRecords", Napi::Function::New(env, TakeRecords, "takeRecords"));
  exports.Set("mapEvents", Napi::Function::New(env, MapEvents, "mapEvents"));
  exports.Set("makeEvents", Napi::Function::New(env, MakeEvents, "makeEvents"));
  exports.Set("eventCommands", Napi::Function::New(env, EventCommandsOf, "eventCommands"));
  exports.Set("sessionsSimulated",
              Napi::Function::New(env, SessionsSimulated, "sessionsSimulated"));
  exports.Set("openSource", Napi::Function::New(env, OpenSource, "openSource"));
  exports.Set("takeEvents", Napi::Function::New(env, TakeEvents, "takeEvents"));
  exports.Set("closeSource", Napi::Function::New(env, CloseSource, "closeSource"));
  exports.Set("querySource", Napi::Function::New(env, QuerySource, "querySource"));
  exports.Set("interfaceGuid", Napi::Function::New(env, InterfaceGuidOf, "interfaceGuid"));
  exports.Set("parseMessages", Napi::Function::New(env, ParseMessages, "parseMessages"));
  exports.Set("parseFamilyReply", Napi::Function::New(env, ParseFamilyReply, "parseFamilyReply"));
  exports.Set("familyRequest", Napi::Function::New(env, FamilyRequest, "familyRequest"));
  exports.Set("receiveBuffer", Napi::Function::New(env, ReceiveBuffer, "receiveBuffer"));
  exports.Set("familyId", Napi::Function::New(env, FamilyId, "familyId"));
  exports.Set("sendFromPeer", Napi::Function::New(env, SendFromPeer, "sendFromPeer"));
  exports.Set("openSocket", Napi::Function::New(env, OpenSocket, "openSocket"));
  exports.Set("closeFd", Napi::Function::New(env, CloseFd, "closeFd"));
  exports.Set("join", Napi::Function::New(env, Join, "join"));
  exports.Set("membership", Napi::Function::New(env, CheckMembership, "membership"));
  exports.Set("filterPasses", Napi::Function::New(env, FilterPasses, "filterPasses"));
  exports.Set("linkFilterPasses", Napi::Function::New(env, LinkFilterPasses, "linkFilterPasses"));
  exports.Set("commandsFor", Napi::Function::New(env, CommandsFor, "commandsFor"));
  exports.Set("parseRfkillEvent", Napi::Function::New(env, ParseRfkillEventOf, "parseRfkillEvent"));
  exports.Set("machineHasWiphys", Napi::Function::New(env, MachineHasWiphys, "machineHasWiphys"));
  exports.Set("constants", Constants(env));
  return exports;
}

}  // namespace

NODE_API_MODULE(nl80211_probe, Init)
