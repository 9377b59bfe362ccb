#include "nl80211_event_source.h"

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "adapter_description.h"
#include "event_maker.h"
#include "nl80211_backend.h"
#include "platform/event/duplicate_rule.h"
#include "rfkill_sysfs.h"
#include "system_error.h"

namespace wlannl {

namespace {

wifi::OpenFailure Failed(const char* call, int error) { return {call, SystemErrorOf(error)}; }

// What Windows' duplicate rule compares beyond the source, code and
// adapter: the payload. Scans and arrivals carry none, so they never
// repeat; the others' payload is their SSID, BSSID and reason (inferred: the
// fields Windows' payloads of these codes hold).
std::vector<uint8_t> PayloadOf(const wifi::Event& event) {
  switch (event.kind) {
    case wifi::EventKind::kScanComplete:
    case wifi::EventKind::kInterfaceAdded:
    case wifi::EventKind::kInterfaceRemoved:
      return {};
    default:
      break;
  }
  const wifi::EventDetails& details = event.Details();
  std::vector<uint8_t> payload(details.ssid,
                               details.ssid + (details.hasSsid ? details.ssidLength : 0));
  payload.push_back(details.ssidLength);
  if (event.hasBssid) payload.insert(payload.end(), event.bssid, event.bssid + sizeof event.bssid);
  // A radio's payload is its switches (Windows' WLAN_PHY_RADIO_STATE).
  payload.push_back(static_cast<uint8_t>(event.software));
  payload.push_back(static_cast<uint8_t>(event.hardware));
  payload.push_back(static_cast<uint8_t>(event.reason.space));
  payload.push_back(event.reason.status ? 1 : 0);
  payload.push_back(static_cast<uint8_t>(event.reason.byPeer));
  for (int shift = 0; shift < 32; shift += 8) {
    payload.push_back(static_cast<uint8_t>(event.reason.code >> shift));
  }
  return payload;
}

class Nl80211EventSource final : public wifi::EventSource, private Listener {
 public:
  explicit Nl80211EventSource(ReasonText reasonText) : reasonText(std::move(reasonText)) {}
  ~Nl80211EventSource() override { Close(); }

  wifi::OpenFailure Open(wifi::EventSink* next) override {
    if (sink != nullptr) return {};
    try {
      // Asked on every open, so that an open fails once the Wi-Fi stack is
      // gone, as a Native Wifi session's would.
      int error = Nl80211Present();
      if (error != 0) return Failed("WlanOpenHandle", error);
      error = Nl80211Backend::Instance().Listen(EventCommands());
      if (error != 0) return Failed("WlanRegisterNotification", error);
      // Set before the reader can see it, and cleared only once it never
      // calls again.
      sink = next;
      duplicates.Reset();
      Nl80211Backend::Instance().Add(this);
    } catch (...) {
      sink = nullptr;
      return {"WlanRegisterNotification", kErrorNotEnoughMemory};
    }
    return {};
  }

  void Close() override {
    if (sink == nullptr) return;
    Nl80211Backend::Instance().Remove(this);
    sink = nullptr;
  }

  wifi::OpenFailure RadioUnavailable() override {
    const int error = Nl80211Backend::Instance().RadioUnavailable();
    if (error == 0) return {};
    return {"open", static_cast<uint32_t>(error)};
  }

  std::vector<std::shared_ptr<const wifi::Adapter>> Known() override {
    return Nl80211Backend::Instance().Known();
  }

  wifi::OpenFailure Query(std::vector<wifi::AdapterState>* adapters) override {
    try {
      int error = Nl80211Present();
      if (error != 0) return Failed("WlanOpenHandle", error);
      std::vector<InterfaceState> interfaces;
      error = CurrentInterfaces(interfaces);
      if (error != 0) return Failed("WlanEnumInterfaces", error);
      adapters->clear();
      for (InterfaceState& state : interfaces) {
        if (!IsStation(state)) continue;
        wifi::AdapterState out;
        out.adapter = NewAdapter(state.name, DescribeAdapter(state));
        // Associated is not yet connected: as the events say, not before
        // the link is authorized (Windows' wlan_interface_state_authenticating
        // meanwhile).
        out.state = !state.connected    ? "disconnected"
                    : Authorized(state) ? "connected"
                                        : "authenticating";
        if (state.connected && !state.ssid.empty() && state.ssid.size() <= sizeof out.ssid) {
          out.hasSsid = true;
          out.ssidLength = static_cast<uint8_t>(state.ssid.size());
          std::memcpy(out.ssid, state.ssid.data(), state.ssid.size());
        }
        if (state.bssid) {
          out.hasBssid = true;
          std::memcpy(out.bssid, state.bssid->data(), state.bssid->size());
        }
        // The phy's rfkill switches, as sysfs has them.
        if (const std::optional<RadioSwitches> radio =
                state.wiphy ? RadioOfWiphy(*state.wiphy) : std::nullopt) {
          out.hasRadio = true;
          out.software = radio->software;
          out.hardware = radio->hardware;
        }
        adapters->push_back(std::move(out));
      }
    } catch (...) {
      return {"WlanEnumInterfaces", kErrorNotEnoughMemory};
    }
    return {};
  }

 private:
  void OnEvents(const std::vector<wifi::Event>& events) noexcept override {
    for (const wifi::Event& original : events) {
      // Nothing may reach the reader: an event that cannot be completed
      // (no memory) goes as it is.
      try {
        wifi::Event event = original;
        static const uint8_t kNoAdapter[16] = {};
        const std::vector<uint8_t> payload = PayloadOf(event);
        event.repeats =
            duplicates.Repeats(static_cast<uint32_t>(event.codeSource), event.code,
                               event.adapter ? event.adapter->id : kNoAdapter,
                               payload.empty() ? nullptr : payload.data(), payload.size());
        if (event.reason.space != wifi::ReasonSpace::kNone) {
          event.MutableDetails().reasonText = TextOf(event.reason);
        }
        sink->OnEvent(event);
      } catch (...) {
        sink->OnEvent(original);
      }
    }
  }

  // Each reason's text, asked once.
  std::shared_ptr<const std::string> TextOf(const wifi::Reason& reason) {
    if (!reasonText) return nullptr;
    const auto key = std::make_tuple(reason.space, reason.status, reason.byPeer, reason.code);
    auto found = texts.find(key);
    if (found == texts.end()) found = texts.emplace(key, reasonText(reason)).first;
    return found->second;
  }

  const ReasonText reasonText;
  wifi::EventSink* sink = nullptr;
  // The reader's alone, while open.
  wifi::DuplicateRule duplicates;
  std::map<std::tuple<wifi::ReasonSpace, bool, int8_t, uint32_t>,
           std::shared_ptr<const std::string>>
      texts;
};

}  // namespace

std::unique_ptr<wifi::EventSource> MakeEventSource(ReasonText reasonText) {
  return std::make_unique<Nl80211EventSource>(std::move(reasonText));
}

}  // namespace wlannl
