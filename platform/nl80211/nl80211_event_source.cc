#include "nl80211_event_source.h"

#include <cstring>
#include <vector>

#include "adapter_description.h"
#include "event_maker.h"
#include "nl80211_backend.h"
#include "system_error.h"

namespace wlannl {

namespace {

wifi::OpenFailure Failed(const char* call, int error) { return {call, SystemErrorOf(error)}; }

class Nl80211EventSource final : public wifi::EventSource, private Listener {
 public:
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
        out.state = state.connected ? "connected" : "disconnected";
        if (state.connected && !state.ssid.empty() && state.ssid.size() <= sizeof out.ssid) {
          out.hasSsid = true;
          out.ssidLength = static_cast<uint8_t>(state.ssid.size());
          std::memcpy(out.ssid, state.ssid.data(), state.ssid.size());
        }
        if (state.bssid) {
          out.hasBssid = true;
          std::memcpy(out.bssid, state.bssid->data(), state.bssid->size());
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
    for (const wifi::Event& event : events) sink->OnEvent(event);
  }

  wifi::EventSink* sink = nullptr;
};

}  // namespace

std::unique_ptr<wifi::EventSource> MakeEventSource() {
  return std::make_unique<Nl80211EventSource>();
}

}  // namespace wlannl
