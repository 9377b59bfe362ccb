// The Native Wifi client calls. Until the controller starts the simulated
// service, new handles come from the system's Wi-Fi stack (nl80211, on
// Linux); from then on, from the simulated service. A handle stays with the
// backend that opened it: its lowest bit says which, the rest is that
// backend's own number, so handles of the two never meet.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/event/wifi_text.h"
#include "simulated/simulated_service.h"
#include "wlanapi.h"

#include "namespace_notice.h"
#include "system_source.h"

#ifdef __linux__
#include "nl80211_client.h"
#include "platform/nl80211/nl80211_backend.h"
#include "platform/nl80211/nl80211_event_source.h"
#endif

namespace {

using wlansim::SimulatedService;

enum Backend : uintptr_t { kSimulated = 0, kSystem = 1 };

// The one place a number becomes a HANDLE: to callers it is opaque, and no
// one dereferences it, so the pointer's provenance does not matter.
HANDLE Tagged(uintptr_t local, Backend backend) {
  return reinterpret_cast<HANDLE>((local << 1) | backend);  // NOLINT(performance-no-int-to-ptr)
}

Backend BackendOf(HANDLE handle) {
  return (reinterpret_cast<uintptr_t>(handle) & 1) != 0 ? kSystem : kSimulated;
}

uintptr_t LocalOf(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle) >> 1; }

#ifdef __linux__
wlanstandin::Nl80211Client& System() { return wlanstandin::Nl80211Client::Instance(); }

DWORD OpenSystem(DWORD* negotiatedVersion, uintptr_t* local) {
  return System().Open(negotiatedVersion, local);
}

DWORD RegisterSystem(uintptr_t local, DWORD sources, BOOL ignoreDuplicate,
                     WLAN_NOTIFICATION_CALLBACK callback, PVOID context, DWORD* previousSources) {
  return System().Register(local, sources, ignoreDuplicate, callback, context, previousSources);
}

DWORD CloseSystem(uintptr_t local) { return System().Close(local); }

DWORD EnumSystem(uintptr_t local, PWLAN_INTERFACE_INFO_LIST* list) {
  return System().EnumInterfaces(local, list);
}

DWORD QuerySystem(uintptr_t local, const GUID* guid, WLAN_INTF_OPCODE opcode, DWORD* size,
                  PVOID* data, PWLAN_OPCODE_VALUE_TYPE valueType) {
  return System().QueryInterface(local, guid, opcode, size, data, valueType);
}

bool SystemLuidOf(const GUID& guid, uint64_t* luid) { return System().LuidOf(guid, luid); }

bool SystemAliasOf(uint64_t luid, std::string* alias) { return System().AliasOf(luid, alias); }
#else
// No system backend here: the simulated service is all there is.
DWORD OpenSystem(DWORD*, uintptr_t*) { return ERROR_SERVICE_NOT_ACTIVE; }

DWORD RegisterSystem(uintptr_t, DWORD, BOOL, WLAN_NOTIFICATION_CALLBACK, PVOID, DWORD*) {
  return ERROR_INVALID_HANDLE;
}

DWORD CloseSystem(uintptr_t) { return ERROR_INVALID_HANDLE; }

DWORD EnumSystem(uintptr_t, PWLAN_INTERFACE_INFO_LIST*) { return ERROR_INVALID_HANDLE; }

DWORD QuerySystem(uintptr_t, const GUID*, WLAN_INTF_OPCODE, DWORD*, PVOID*,
                  PWLAN_OPCODE_VALUE_TYPE) {
  return ERROR_INVALID_HANDLE;
}

#ifndef _WIN32
bool SystemLuidOf(const GUID&, uint64_t*) { return false; }

bool SystemAliasOf(uint64_t, std::string*) { return false; }
#endif
#endif

// WLAN_WATCH_SIMULATE=1: the simulated service starts before the first
// open, so that sessions opened before the controller is loaded are
// simulated too.
void StartSimulatedIfAsked(SimulatedService& simulated) {
  static std::once_flag checked;
  try {
    std::call_once(checked, [&simulated] {
      const char* value = std::getenv("WLAN_WATCH_SIMULATE");  // NOLINT(concurrency-mt-unsafe)
      if (value != nullptr && std::strcmp(value, "1") == 0) simulated.Start();
    });
  } catch (...) {
    // Not asked again; the open goes to the system's stack.
  }
}

// Nothing unwinds into C callers: a failure inside (out of memory, a lock
// that cannot be taken) is reported as out of memory.
template <typename Call>
DWORD Guarded(Call call) noexcept {
  try {
    return call();
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace

extern "C" {

#ifndef _WIN32
int WlanWatchSessionsSimulated(void) {
  try {
    SimulatedService& simulated = SimulatedService::Instance();
    StartSimulatedIfAsked(simulated);
    return simulated.Running() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

wifi::EventSource* WlanWatchNewSystemSource(void) {
#ifdef __linux__
  try {
    // The texts WlanReasonCodeToString gives, of the reason as this
    // library's Native Wifi records carry it.
    auto reasonText = [](const wifi::Reason& reason) -> std::shared_ptr<const std::string> {
      constexpr DWORD kCapacity = 256;
      WCHAR text[kCapacity] = {};
      if (WlanReasonCodeToString(wlanstandin::ReasonCodeOf(reason), kCapacity, text, nullptr) !=
          ERROR_SUCCESS) {
        return nullptr;
      }
      return std::make_shared<const std::string>(
          wifi::Utf16ToUtf8(reinterpret_cast<const char16_t*>(text), kCapacity));
    };
    // Handed over across the library's edge: the caller deletes it.
    return wlannl::MakeEventSource(reasonText).release();
  } catch (...) {
    return nullptr;
  }
#else
  return nullptr;
#endif
}

int WlanWatchClaimNamespaceNotice(void) {
#ifdef __linux__
  return wlannl::Nl80211Backend::Instance().TakeNamespaceNotice() ? 1 : 0;
#else
  return 0;
#endif
}
#endif  // !_WIN32

DWORD WINAPI WlanOpenHandle(DWORD /*dwClientVersion*/, PVOID /*pReserved*/,
                            DWORD* pdwNegotiatedVersion, HANDLE* phClientHandle) {
  if (pdwNegotiatedVersion == nullptr || phClientHandle == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> DWORD {
    SimulatedService& simulated = SimulatedService::Instance();
    StartSimulatedIfAsked(simulated);
    const Backend backend = simulated.Running() ? kSimulated : kSystem;
    uintptr_t local = 0;
    DWORD result = backend == kSystem ? OpenSystem(pdwNegotiatedVersion, &local)
                                      : simulated.Open(pdwNegotiatedVersion, &local);
    if (result == ERROR_SUCCESS) *phClientHandle = Tagged(local, backend);
    return result;
  });
}

DWORD WINAPI WlanRegisterNotification(HANDLE hClientHandle, DWORD dwNotifSource,
                                      BOOL bIgnoreDuplicate,
                                      WLAN_NOTIFICATION_CALLBACK funcCallback,
                                      PVOID pCallbackContext, PVOID /*pReserved*/,
                                      DWORD* pdwPrevNotifSource) {
  return Guarded([&]() -> DWORD {
    if (BackendOf(hClientHandle) == kSystem) {
      return RegisterSystem(LocalOf(hClientHandle), dwNotifSource, bIgnoreDuplicate, funcCallback,
                            pCallbackContext, pdwPrevNotifSource);
    }
    return SimulatedService::Instance().Register(LocalOf(hClientHandle), dwNotifSource,
                                                 bIgnoreDuplicate, funcCallback, pCallbackContext,
                                                 pdwPrevNotifSource);
  });
}

DWORD WINAPI WlanCloseHandle(HANDLE hClientHandle, PVOID /*pReserved*/) {
  return Guarded([&]() -> DWORD {
    if (BackendOf(hClientHandle) == kSystem) return CloseSystem(LocalOf(hClientHandle));
    return SimulatedService::Instance().Close(LocalOf(hClientHandle));
  });
}

DWORD WINAPI WlanEnumInterfaces(HANDLE hClientHandle, PVOID /*pReserved*/,
                                PWLAN_INTERFACE_INFO_LIST* ppInterfaceList) {
  return Guarded([&]() -> DWORD {
    if (BackendOf(hClientHandle) == kSystem) {
      return EnumSystem(LocalOf(hClientHandle), ppInterfaceList);
    }
    return SimulatedService::Instance().EnumInterfaces(LocalOf(hClientHandle), ppInterfaceList);
  });
}

DWORD WINAPI WlanQueryInterface(HANDLE hClientHandle, const GUID* pInterfaceGuid,
                                WLAN_INTF_OPCODE OpCode, PVOID /*pReserved*/, PDWORD pdwDataSize,
                                PVOID* ppData, PWLAN_OPCODE_VALUE_TYPE pWlanOpcodeValueType) {
  return Guarded([&]() -> DWORD {
    if (BackendOf(hClientHandle) == kSystem) {
      return QuerySystem(LocalOf(hClientHandle), pInterfaceGuid, OpCode, pdwDataSize, ppData,
                         pWlanOpcodeValueType);
    }
    return SimulatedService::Instance().QueryInterface(
        LocalOf(hClientHandle), pInterfaceGuid, OpCode, pdwDataSize, ppData, pWlanOpcodeValueType);
  });
}

// What WlanEnumInterfaces and WlanQueryInterface return is malloc'd
// (interface_answers.cc).
void WINAPI WlanFreeMemory(PVOID pMemory) { std::free(pMemory); }

#ifndef _WIN32
// The simulated service's interfaces while it runs, else the system's.
NETIO_STATUS WINAPI ConvertInterfaceGuidToLuid(const GUID* InterfaceGuid, PNET_LUID InterfaceLuid) {
  if (InterfaceGuid == nullptr || InterfaceLuid == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> DWORD {
    SimulatedService& simulated = SimulatedService::Instance();
    uint64_t luid = 0;
    if ((simulated.Running() && simulated.LuidOf(*InterfaceGuid, &luid)) ||
        SystemLuidOf(*InterfaceGuid, &luid)) {
      InterfaceLuid->Value = luid;
      return ERROR_SUCCESS;
    }
    return ERROR_INVALID_PARAMETER;
  });
}

NETIO_STATUS WINAPI ConvertInterfaceLuidToAlias(const NET_LUID* InterfaceLuid, PWSTR InterfaceAlias,
                                                SIZE_T Length) {
  if (InterfaceLuid == nullptr || InterfaceAlias == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> DWORD {
    SimulatedService& simulated = SimulatedService::Instance();
    std::string alias;
    if (!(simulated.Running() && simulated.AliasOf(InterfaceLuid->Value, &alias)) &&
        !SystemAliasOf(InterfaceLuid->Value, &alias)) {
      return ERROR_INVALID_PARAMETER;
    }
    const std::u16string wide = wifi::Utf8ToUtf16(alias);
    // Room for the alias and its NUL, or nothing is written.
    if (Length < wide.size() + 1) return ERROR_NOT_ENOUGH_MEMORY;
    wifi::CopyUtf16(wide, InterfaceAlias, Length);
    return ERROR_SUCCESS;
  });
}
#endif  // !_WIN32

}  // extern "C"
