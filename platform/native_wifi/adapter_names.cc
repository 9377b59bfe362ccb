#include "platform/native_wifi/adapter_names.h"

#include "platform/event/wifi_text.h"

#ifdef WLAN_WATCH_TEST_HOOKS
#include <condition_variable>
#include <mutex>
#endif

namespace nativewifi {

namespace {

std::string Utf8(const WCHAR* text, std::size_t capacity) {
  return wifi::Utf16ToUtf8(reinterpret_cast<const char16_t*>(text), capacity);
}

#ifdef WLAN_WATCH_TEST_HOOKS
struct NamesGate {
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
};

NamesGate& Gate() {
  static NamesGate* gate = new NamesGate;  // never freed: threads may wait at exit
  return *gate;
}

void WaitWhileHeld() {
  NamesGate& gate = Gate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  gate.released.wait(lock, [&gate] { return !gate.held; });
}
#else
void WaitWhileHeld() {}
#endif

}  // namespace

#ifdef WLAN_WATCH_TEST_HOOKS
void HoldNames(bool held) {
  NamesGate& gate = Gate();
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.held = held;
  }
  gate.released.notify_all();
}
#endif

std::string AdapterAlias(const GUID& guid) {
  WaitWhileHeld();
  NET_LUID luid{};
  if (ConvertInterfaceGuidToLuid(&guid, &luid) != ERROR_SUCCESS) return {};
  WCHAR alias[NDIS_IF_MAX_STRING_SIZE + 1] = {};
  if (ConvertInterfaceLuidToAlias(&luid, alias, NDIS_IF_MAX_STRING_SIZE + 1) != ERROR_SUCCESS) {
    return {};
  }
  return Utf8(alias, NDIS_IF_MAX_STRING_SIZE + 1);
}

DWORD EnumerateAdapters(HANDLE handle, std::vector<NamedAdapter>* adapters) {
  WaitWhileHeld();
  PWLAN_INTERFACE_INFO_LIST list = nullptr;
  DWORD result = WlanEnumInterfaces(handle, nullptr, &list);
  if (result != ERROR_SUCCESS) return result;
  adapters->clear();
  for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
    const WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
    adapters->push_back(
        {info.InterfaceGuid, {}, Utf8(info.strInterfaceDescription, WLAN_MAX_NAME_LENGTH)});
  }
  WlanFreeMemory(list);
  for (NamedAdapter& adapter : *adapters) adapter.name = AdapterAlias(adapter.guid);
  return ERROR_SUCCESS;
}

}  // namespace nativewifi
