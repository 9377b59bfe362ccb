// Windows: the Native Wifi calls (and the IP helper's two that turn an
// interface's GUID into its alias), bound at run time to the libraries in
// the system folder and nowhere else. An ordinary import would keep the
// module from loading at all where the Wireless LAN service is not installed
// (Windows Server, containers), and the loader's search would take a
// wlanapi.dll from the module's own folder before the system's.
//
// Each call has the documented name and signature, so the modules' code
// calls Native Wifi as usual. Where the library or an entry point is
// missing, the call fails with the loader's error (ERROR_MOD_NOT_FOUND,
// ERROR_PROC_NOT_FOUND): WlanOpenHandle's failure is then a session error.
#include "platform/native_wifi/native_wifi.h"

namespace {

// One library of the system folder, loaded on first use and never freed:
// notification threads may still be in its code while a module unloads at
// process end.
class SystemLibrary {
 public:
  explicit SystemLibrary(const wchar_t* name) noexcept
      : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)),
        error_(module_ != nullptr ? ERROR_SUCCESS : LoadError()) {}

  // The entry point, or nullptr with *error set.
  template <typename Function>
  Function Find(const char* name, DWORD* error) const noexcept {
    if (module_ == nullptr) {
      *error = error_;
      return nullptr;
    }
    // Through void (*)(), the one function type any other converts from
    // without a warning.
    auto* entry = reinterpret_cast<void (*)()>(GetProcAddress(module_, name));
    if (entry == nullptr) *error = ERROR_PROC_NOT_FOUND;
    return reinterpret_cast<Function>(entry);
  }

 private:
  static DWORD LoadError() noexcept {
    DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_MOD_NOT_FOUND;
  }

  HMODULE module_;
  DWORD error_;
};

const SystemLibrary& NativeWifi() {
  static const SystemLibrary library(L"wlanapi.dll");
  return library;
}

const SystemLibrary& IpHelper() {
  static const SystemLibrary library(L"iphlpapi.dll");
  return library;
}

// An entry point of a system library, looked up once; `error` says why
// `call` is null.
template <typename Function>
struct Entry {
  Entry(const SystemLibrary& library, const char* name) noexcept
      : call(library.Find<Function>(name, &error)) {}
  DWORD error = ERROR_SUCCESS;
  Function call;
};

}  // namespace

// The documented entry points, forwarded. decltype of each one's own
// declaration (the system's header) keeps the signatures the same.
#define WLAN_WATCH_ENTRY(library, name) \
  static const Entry<decltype(&::name)> entry(library(), #name)

extern "C" {

DWORD WINAPI WlanOpenHandle(DWORD dwClientVersion, PVOID pReserved, PDWORD pdwNegotiatedVersion,
                            PHANDLE phClientHandle) {
  WLAN_WATCH_ENTRY(NativeWifi, WlanOpenHandle);
  if (entry.call == nullptr) return entry.error;
  return entry.call(dwClientVersion, pReserved, pdwNegotiatedVersion, phClientHandle);
}

DWORD WINAPI WlanRegisterNotification(HANDLE hClientHandle, DWORD dwNotifSource,
                                      BOOL bIgnoreDuplicate,
                                      WLAN_NOTIFICATION_CALLBACK funcCallback,
                                      PVOID pCallbackContext, PVOID pReserved,
                                      PDWORD pdwPrevNotifSource) {
  WLAN_WATCH_ENTRY(NativeWifi, WlanRegisterNotification);
  if (entry.call == nullptr) return entry.error;
  return entry.call(hClientHandle, dwNotifSource, bIgnoreDuplicate, funcCallback, pCallbackContext,
                    pReserved, pdwPrevNotifSource);
}

DWORD WINAPI WlanCloseHandle(HANDLE hClientHandle, PVOID pReserved) {
  WLAN_WATCH_ENTRY(NativeWifi, WlanCloseHandle);
  if (entry.call == nullptr) return entry.error;
  return entry.call(hClientHandle, pReserved);
}

DWORD WINAPI WlanEnumInterfaces(HANDLE hClientHandle, PVOID pReserved,
                                PWLAN_INTERFACE_INFO_LIST* ppInterfaceList) {
  WLAN_WATCH_ENTRY(NativeWifi, WlanEnumInterfaces);
  if (entry.call == nullptr) return entry.error;
  return entry.call(hClientHandle, pReserved, ppInterfaceList);
}

DWORD WINAPI WlanQueryInterface(HANDLE hClientHandle, const GUID* pInterfaceGuid,
                                WLAN_INTF_OPCODE OpCode, PVOID pReserved, PDWORD pdwDataSize,
                                PVOID* ppData, PWLAN_OPCODE_VALUE_TYPE pWlanOpcodeValueType) {
  WLAN_WATCH_ENTRY(NativeWifi, WlanQueryInterface);
  if (entry.call == nullptr) return entry.error;
  return entry.call(hClientHandle, pInterfaceGuid, OpCode, pReserved, pdwDataSize, ppData,
                    pWlanOpcodeValueType);
}

VOID WINAPI WlanFreeMemory(PVOID pMemory) {
  // Without the library nothing was allocated by it.
  WLAN_WATCH_ENTRY(NativeWifi, WlanFreeMemory);
  if (entry.call != nullptr) entry.call(pMemory);
}

DWORD WINAPI WlanReasonCodeToString(DWORD dwReasonCode, DWORD dwBufferSize, PWCHAR pStringBuffer,
                                    PVOID pReserved) {
  WLAN_WATCH_ENTRY(NativeWifi, WlanReasonCodeToString);
  if (entry.call == nullptr) return entry.error;
  return entry.call(dwReasonCode, dwBufferSize, pStringBuffer, pReserved);
}

NETIO_STATUS WINAPI ConvertInterfaceGuidToLuid(const GUID* InterfaceGuid, PNET_LUID InterfaceLuid) {
  WLAN_WATCH_ENTRY(IpHelper, ConvertInterfaceGuidToLuid);
  if (entry.call == nullptr) return entry.error;
  return entry.call(InterfaceGuid, InterfaceLuid);
}

NETIO_STATUS WINAPI ConvertInterfaceLuidToAlias(const NET_LUID* InterfaceLuid, PWSTR InterfaceAlias,
                                                SIZE_T Length) {
  WLAN_WATCH_ENTRY(IpHelper, ConvertInterfaceLuidToAlias);
  if (entry.call == nullptr) return entry.error;
  return entry.call(InterfaceLuid, InterfaceAlias, Length);
}

}  // extern "C"
