#include "watch/interfaces_query.h"

#include <cstring>
#include <string>
#include <vector>

#include "watch/interface_names.h"
#include "watch/text.h"
#include "wlan/native_wifi.h"

namespace wlanwatch {

namespace {

struct Adapter {
  GUID guid{};
  std::u16string name;
  std::u16string description;
  WLAN_INTERFACE_STATE state = wlan_interface_state_not_ready;
  bool connected = false;  // the connection's fields below are set
  std::vector<uint8_t> ssid;
  bool hasBssid = false;
  uint8_t bssid[6] = {};
  std::u16string profile;
};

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

std::u16string Utf16(const WCHAR* text, std::size_t capacity) {
  std::size_t length = Utf16Length(text, capacity);
  std::u16string out(length, u'\0');
  std::memcpy(&out[0], text, length * sizeof(WCHAR));
  return out;
}

// The current connection's SSID, BSSID and profile; false when there is
// none (not connected: ERROR_INVALID_STATE), which is not a failure.
void QueryConnection(HANDLE handle, Adapter* adapter) {
  DWORD size = 0;
  PVOID data = nullptr;
  WLAN_OPCODE_VALUE_TYPE type = wlan_opcode_value_type_invalid;
  if (WlanQueryInterface(handle, &adapter->guid, wlan_intf_opcode_current_connection, nullptr,
                         &size, &data, &type) != ERROR_SUCCESS) {
    return;
  }
  if (data != nullptr && size >= sizeof(WLAN_CONNECTION_ATTRIBUTES)) {
    const auto* attributes = static_cast<const WLAN_CONNECTION_ATTRIBUTES*>(data);
    const WLAN_ASSOCIATION_ATTRIBUTES& association = attributes->wlanAssociationAttributes;
    adapter->connected = true;
    adapter->state = attributes->isState;
    ULONG length = association.dot11Ssid.uSSIDLength;
    if (length > 0 && length <= DOT11_SSID_MAX_LENGTH) {
      adapter->ssid.assign(association.dot11Ssid.ucSSID, association.dot11Ssid.ucSSID + length);
    }
    std::memcpy(adapter->bssid, association.dot11Bssid, sizeof adapter->bssid);
    for (uint8_t byte : adapter->bssid) adapter->hasBssid = adapter->hasBssid || byte != 0;
    adapter->profile = Utf16(attributes->strProfileName, WLAN_MAX_NAME_LENGTH);
  }
  if (data != nullptr) WlanFreeMemory(data);
}

class InterfacesWorker : public Napi::AsyncWorker {
 public:
  explicit InterfacesWorker(Napi::Env env)
      : Napi::AsyncWorker(env, "wlan-watch/interfaces"),
        deferred(Napi::Promise::Deferred::New(env)) {}

  Napi::Promise Promise() { return deferred.Promise(); }

 protected:
  void Execute() override {
    HANDLE handle = nullptr;
    DWORD negotiated = 0;
    result = WlanOpenHandle(2, nullptr, &negotiated, &handle);
    if (result != ERROR_SUCCESS) {
      call = "WlanOpenHandle";
      return;
    }
    PWLAN_INTERFACE_INFO_LIST list = nullptr;
    result = WlanEnumInterfaces(handle, nullptr, &list);
    if (result != ERROR_SUCCESS) {
      call = "WlanEnumInterfaces";
    } else {
      for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
        const WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
        Adapter adapter;
        adapter.guid = info.InterfaceGuid;
        adapter.description = Utf16(info.strInterfaceDescription, WLAN_MAX_NAME_LENGTH);
        adapter.state = info.isState;
        adapter.name = InterfaceAlias(info.InterfaceGuid);
        if (info.isState == wlan_interface_state_connected) QueryConnection(handle, &adapter);
        adapters.push_back(std::move(adapter));
      }
      WlanFreeMemory(list);
    }
    WlanCloseHandle(handle, nullptr);
  }

  void OnOK() override {
    Napi::Env env = Env();
    if (call != nullptr) {
      Napi::Object failure = Napi::Object::New(env);
      failure.Set("call", Napi::String::New(env, call));
      failure.Set("result", Napi::Number::New(env, result));
      deferred.Reject(failure);
      return;
    }
    Napi::Array out = Napi::Array::New(env, adapters.size());
    auto text = [&env](const std::u16string& value) -> Napi::Value {
      if (value.empty()) return env.Null();
      return Napi::String::New(env, value.data(), value.size());
    };
    for (std::size_t i = 0; i < adapters.size(); ++i) {
      const Adapter& adapter = adapters[i];
      Napi::Object entry = Napi::Object::New(env);
      std::string id = GuidText(adapter.guid);
      entry.Set("id", Napi::String::New(env, id));
      entry.Set("name", text(adapter.name));
      entry.Set("description", text(adapter.description));
      entry.Set("state", Napi::String::New(env, StateName(adapter.state)));
      Napi::Value ssid = env.Null();
      Napi::Value ssidBytes = env.Null();
      if (!adapter.ssid.empty()) {
        ssidBytes = Napi::Buffer<uint8_t>::Copy(env, adapter.ssid.data(), adapter.ssid.size());
        if (IsUtf8(adapter.ssid.data(), adapter.ssid.size())) {
          ssid = Napi::String::New(env, reinterpret_cast<const char*>(adapter.ssid.data()),
                                   adapter.ssid.size());
        }
      }
      entry.Set("ssid", ssid);
      entry.Set("ssidBytes", ssidBytes);
      entry.Set("bssid",
                adapter.hasBssid ? Napi::String::New(env, MacText(adapter.bssid)) : env.Null());
      entry.Set("profile", adapter.connected ? text(adapter.profile) : env.Null());
      out.Set(static_cast<uint32_t>(i), entry);
    }
    deferred.Resolve(out);
  }

  void OnError(const Napi::Error& error) override { deferred.Reject(error.Value()); }

 private:
  Napi::Promise::Deferred deferred;
  const char* call = nullptr;
  DWORD result = ERROR_SUCCESS;
  std::vector<Adapter> adapters;
};

}  // namespace

Napi::Promise QueryInterfaces(Napi::Env env) {
  // Deletes itself once it has settled the promise.
  auto* worker = new InterfacesWorker(env);
  Napi::Promise promise = worker->Promise();
  worker->Queue();
  return promise;
}

}  // namespace wlanwatch
