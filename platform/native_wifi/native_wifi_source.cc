#include "platform/native_wifi/native_wifi_source.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/event/event_time.h"
#include "platform/event/wifi_text.h"
#include "platform/native_wifi/context_slots.h"
#include "platform/native_wifi/guid_bytes.h"
#include "platform/wlanapi/standin_service.h"

namespace nativewifi {

namespace {

const char* StateName(WLAN_INTERFACE_STATE state) {
  switch (state) {
    case wlan_interface_state_not_ready:
      return "not_ready";
    case wlan_interface_state_connected:
      return "connected";
    case wlan_interface_state_ad_hoc_network_formed:
      return "ad_hoc_network_formed";
    case wlan_interface_state_disconnecting:
      return "disconnecting";
    case wlan_interface_state_disconnected:
      return "disconnected";
    case wlan_interface_state_associating:
      return "associating";
    case wlan_interface_state_discovering:
      return "discovering";
    case wlan_interface_state_authenticating:
      return "authenticating";
  }
  return "unknown";
}

// The current connection's SSID, BSSID and profile; none when not
// connected (ERROR_INVALID_STATE), which is no failure.
void QueryConnection(HANDLE handle, const GUID& guid, wifi::AdapterState* state) {
  DWORD size = 0;
  PVOID data = nullptr;
  WLAN_OPCODE_VALUE_TYPE type = wlan_opcode_value_type_invalid;
  DWORD result = WlanQueryInterface(handle, &guid, wlan_intf_opcode_current_connection, nullptr,
                                    &size, &data, &type);
  // Denied without location consent ("Changes to API behavior for Wi-Fi
  // access and location"): connected, with the network withheld.
  if (result == ERROR_ACCESS_DENIED) state->withheld = "location";
  if (result != ERROR_SUCCESS) return;
  if (data != nullptr && size >= sizeof(WLAN_CONNECTION_ATTRIBUTES)) {
    const auto* attributes = static_cast<const WLAN_CONNECTION_ATTRIBUTES*>(data);
    const WLAN_ASSOCIATION_ATTRIBUTES& association = attributes->wlanAssociationAttributes;
    state->state = StateName(attributes->isState);
    ULONG length = association.dot11Ssid.uSSIDLength;
    if (length > 0 && length <= DOT11_SSID_MAX_LENGTH) {
      state->hasSsid = true;
      state->ssidLength = static_cast<uint8_t>(length);
      std::memcpy(state->ssid, association.dot11Ssid.ucSSID, length);
    }
    std::memcpy(state->bssid, association.dot11Bssid, sizeof state->bssid);
    state->hasBssid = std::any_of(std::begin(state->bssid), std::end(state->bssid),
                                  [](uint8_t byte) { return byte != 0; });
    state->profile = std::make_shared<const std::string>(wifi::Utf16ToUtf8(
        reinterpret_cast<const char16_t*>(attributes->strProfileName), WLAN_MAX_NAME_LENGTH));
  }
  if (data != nullptr) WlanFreeMemory(data);
}

wifi::RadioState RadioOf(DOT11_RADIO_STATE state) {
  if (state == dot11_radio_state_on) return wifi::RadioState::kOn;
  if (state == dot11_radio_state_off) return wifi::RadioState::kOff;
  return wifi::RadioState::kUnknown;
}

// The radio's switches (WlanQueryInterface with wlan_intf_opcode_radio_state
// answers WLAN_RADIO_STATE, one WLAN_PHY_RADIO_STATE per PHY: the
// WLAN_INTF_OPCODE and WLAN_RADIO_STATE pages). A switch is off when it is
// off for any PHY, on when on for every one (inferred: no page says how the
// PHYs of one interface add up). A failed query leaves the radio unknown.
void QueryRadio(HANDLE handle, const GUID& guid, wifi::AdapterState* state) {
  DWORD size = 0;
  PVOID data = nullptr;
  WLAN_OPCODE_VALUE_TYPE type = wlan_opcode_value_type_invalid;
  DWORD result =
      WlanQueryInterface(handle, &guid, wlan_intf_opcode_radio_state, nullptr, &size, &data, &type);
  if (result == ERROR_SUCCESS && data != nullptr && size >= sizeof(DWORD)) {
    const auto* radio = static_cast<const WLAN_RADIO_STATE*>(data);
    const std::size_t room =
        (size - offsetof(WLAN_RADIO_STATE, PhyRadioState)) / sizeof(WLAN_PHY_RADIO_STATE);
    const std::size_t phys =
        std::min<std::size_t>({radio->dwNumberOfPhys, room, std::size(radio->PhyRadioState)});
    auto combine = [](wifi::RadioState sum, DOT11_RADIO_STATE phy) {
      const wifi::RadioState one = RadioOf(phy);
      if (sum == wifi::RadioState::kOff || one == wifi::RadioState::kOff) {
        return wifi::RadioState::kOff;
      }
      return one == wifi::RadioState::kOn ? sum : wifi::RadioState::kUnknown;
    };
    if (phys > 0) {
      wifi::RadioState software = wifi::RadioState::kOn;
      wifi::RadioState hardware = wifi::RadioState::kOn;
      for (std::size_t i = 0; i < phys; ++i) {
        software = combine(software, radio->PhyRadioState[i].dot11SoftwareRadioState);
        hardware = combine(hardware, radio->PhyRadioState[i].dot11HardwareRadioState);
      }
      state->hasRadio = true;
      state->software = software;
      state->hardware = hardware;
    }
  }
  if (data != nullptr) WlanFreeMemory(data);
}

std::atomic<RawTap> rawTap{nullptr};

// A failure of a call on the session's handle that means the session is
// gone: the handle forgotten (ERROR_INVALID_HANDLE, once the service runs
// again), the service not there (RPC_S_SERVER_UNAVAILABLE,
// EPT_S_NOT_REGISTERED while it is stopped: inferred, not documented for
// Native Wifi), or not running (ERROR_SERVICE_NOT_ACTIVE).
bool SessionGone(DWORD result) {
  return result == ERROR_INVALID_HANDLE || result == RPC_S_SERVER_UNAVAILABLE ||
         result == EPT_S_NOT_REGISTERED || result == ERROR_SERVICE_NOT_ACTIVE;
}

}  // namespace

void SetRawTap(RawTap tap) { rawTap.store(tap); }

NativeWifiSource::NativeWifiSource() = default;

NativeWifiSource::~NativeWifiSource() { Close(); }

wifi::OpenFailure NativeWifiSource::Open(wifi::EventSink* eventSink) {
  HANDLE client = nullptr;
  DWORD negotiated = 0;
  // A context for the registration, before anything is opened: out of
  // slots (a thousand open sources), the registration is refused as for
  // want of memory.
  context = contexts::Take(this);
  if (context == 0) return {"WlanRegisterNotification", ERROR_NOT_ENOUGH_MEMORY};
  DWORD result = WlanOpenHandle(2, nullptr, &negotiated, &client);
  if (result != ERROR_SUCCESS) {
    contexts::Give(context);
    context = 0;
    return {"WlanOpenHandle", result};
  }
  // The adapters as they are at the start: one removed before anything
  // else happened still has its name in its removal's event. A failed
  // enumeration leaves them to the next arrival.
  std::vector<NamedAdapter> named;
  if (EnumerateAdapters(client, &named) == ERROR_SUCCESS) decoder.Learn(named);
  handle = client;
  sink = eventSink;
  std::mutex* delivery = sink->DeliveryLock();
  order = delivery != nullptr ? delivery : &mutex;
  // The duplicate rule is the decoder's, so that each watcher can choose.
  result = Register(client, WLAN_NOTIFICATION_SOURCE_ACM | WLAN_NOTIFICATION_SOURCE_MSM);
  // Without location consent Windows 11 24H2 refuses the MSM source with
  // ERROR_ACCESS_DENIED ("Changes to API behavior for Wi-Fi access and
  // location"): ACM alone still reports, without the access points.
  if (result == ERROR_ACCESS_DENIED) {
    result = Register(client, WLAN_NOTIFICATION_SOURCE_ACM);
    if (result == ERROR_SUCCESS) withheld = "location";
  }
  if (result != ERROR_SUCCESS) {
    Close();
    return {"WlanRegisterNotification", result};
  }
  return {};
}

DWORD NativeWifiSource::Register(HANDLE client, DWORD sources) {
  // The duplicate rule is the decoder's, so that each watcher can choose.
  return WlanRegisterNotification(
      client, sources, FALSE, OnNotification,
      reinterpret_cast<PVOID>(context),  // NOLINT(performance-no-int-to-ptr)
      nullptr, nullptr);
}

void NativeWifiSource::Close() {
  if (handle == nullptr) return;
  contexts::Give(context);
  context = 0;
  // Both wait for callbacks in flight on the handle; the caller holds no
  // lock that those take. Both fail harmlessly on a handle the service has
  // forgotten.
  WlanRegisterNotification(handle, WLAN_NOTIFICATION_SOURCE_NONE, FALSE, nullptr, nullptr, nullptr,
                           nullptr);
  WlanCloseHandle(handle, nullptr);
  handle = nullptr;
}

wifi::OpenFailure NativeWifiSource::Probe() {
  if (handle == nullptr) return {"WlanEnumInterfaces", ERROR_INVALID_HANDLE};
  PWLAN_INTERFACE_INFO_LIST list = nullptr;
  DWORD result = WlanEnumInterfaces(handle, nullptr, &list);
  if (list != nullptr) WlanFreeMemory(list);
  if (SessionGone(result)) return {"WlanEnumInterfaces", result};
  return {};
}

std::vector<std::shared_ptr<const wifi::Adapter>> NativeWifiSource::Known() {
  std::lock_guard<std::mutex> lock(*order);
  return decoder.Present();
}

wifi::OpenFailure NativeWifiSource::Query(std::vector<wifi::AdapterState>* adapters) {
  HANDLE client = nullptr;
  DWORD negotiated = 0;
  DWORD result = WlanOpenHandle(2, nullptr, &negotiated, &client);
  if (result != ERROR_SUCCESS) return {"WlanOpenHandle", result};
  PWLAN_INTERFACE_INFO_LIST list = nullptr;
  result = WlanEnumInterfaces(client, nullptr, &list);
  if (result != ERROR_SUCCESS) {
    WlanCloseHandle(client, nullptr);
    return {"WlanEnumInterfaces", result};
  }
  adapters->clear();
  for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
    const WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
    auto adapter = std::make_shared<wifi::Adapter>();
    GuidBytes(info.InterfaceGuid, adapter->id);
    adapter->name = AdapterAlias(info.InterfaceGuid);
    adapter->description = wifi::Utf16ToUtf8(
        reinterpret_cast<const char16_t*>(info.strInterfaceDescription), WLAN_MAX_NAME_LENGTH);
    wifi::AdapterState state;
    state.adapter = std::move(adapter);
    state.state = StateName(info.isState);
    if (info.isState == wlan_interface_state_connected) {
      QueryConnection(client, info.InterfaceGuid, &state);
    }
    QueryRadio(client, info.InterfaceGuid, &state);
    adapters->push_back(std::move(state));
  }
  WlanFreeMemory(list);
  WlanCloseHandle(client, nullptr);
  return {};
}

void WINAPI NativeWifiSource::OnNotification(PWLAN_NOTIFICATION_DATA data, PVOID context) {
  if (data == nullptr) return;
  NativeWifiSource* source = contexts::Find(reinterpret_cast<uintptr_t>(context));
  if (source == nullptr) return;
  // Nothing may unwind into the service's thread.
  try {
    source->Handle(*data);
  } catch (...) {
  }
}

void NativeWifiSource::Handle(const WLAN_NOTIFICATION_DATA& data) {
  // The stand-in's word that its service stopped (standin_service.h):
  // Windows sends none, and its clients learn it from their next call, with
  // the error that this reports.
  if (data.NotificationSource == WLAN_STANDIN_NOTIFICATION_SOURCE_SERVICE) {
    std::lock_guard<std::mutex> lock(*order);
    sink->OnLostLocked("WlanRegisterNotification", RPC_S_SERVER_UNAVAILABLE);
    return;
  }
  RawTap tap = rawTap.load();
  if (tap != nullptr || IsArrival(data)) {
    HandleRare(data, tap);
    return;
  }
  // The event's time is read where it is queued (0 here), so that one
  // every queue drops costs no clock read.
  wifi::Event event;
  std::lock_guard<std::mutex> lock(*order);
  // The Locked forms: a sink that lends no lock has them forward to the
  // plain ones.
  if (decoder.Decode(data, 0, &event)) sink->TakeEventLocked(std::move(event));
}

bool NativeWifiSource::IsArrival(const WLAN_NOTIFICATION_DATA& data) {
  return data.NotificationSource == WLAN_NOTIFICATION_SOURCE_ACM &&
         data.NotificationCode == wlan_notification_acm_interface_arrival;
}

void NativeWifiSource::HandleRare(const WLAN_NOTIFICATION_DATA& data, RawTap tap) {
  // An arrival names its adapter: looked up here, before the lock, so that
  // a slow look-up holds back no other notification. (Inferred: Native
  // Wifi's calls may be made from its callback; only closing and
  // unregistering are documented to wait for it.)
  std::vector<NamedAdapter> named;
  bool learned = IsArrival(data) && EnumerateAdapters(handle, &named) == ERROR_SUCCESS;
  // The raw tap wants the time now.
  double time = tap != nullptr ? wifi::NowMs() : 0;
  wifi::Event event;
  std::lock_guard<std::mutex> lock(*order);
  // In the decoder's order, and while pData is valid.
  if (tap != nullptr) tap(data, time);
  if (learned) decoder.Learn(named);
  if (decoder.Decode(data, time, &event)) sink->TakeEventLocked(std::move(event));
}

}  // namespace nativewifi
