// The Native Wifi client calls. Until the controller starts the simulated
// service, new handles come from the system's Wi-Fi stack (nl80211, on
// Linux); from then on, from the simulated service. A handle stays with the
// backend that opened it: its lowest bit says which, the rest is that
// backend's own number, so handles of the two never meet.
#include <cstdint>

#include "simulated/simulated_service.h"
#include "wlanapi.h"

#ifdef __linux__
#include "nl80211/nl80211_backend.h"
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
DWORD OpenSystem(DWORD* negotiatedVersion, uintptr_t* local) {
  return wlannl::Nl80211Backend::Instance().Open(negotiatedVersion, local);
}

DWORD RegisterSystem(uintptr_t local, DWORD sources, BOOL ignoreDuplicate,
                     WLAN_NOTIFICATION_CALLBACK callback, PVOID context, DWORD* previousSources) {
  return wlannl::Nl80211Backend::Instance().Register(local, sources, ignoreDuplicate, callback,
                                                     context, previousSources);
}

DWORD CloseSystem(uintptr_t local) { return wlannl::Nl80211Backend::Instance().Close(local); }
#else
// No system backend here: the simulated service is all there is.
DWORD OpenSystem(DWORD*, uintptr_t*) { return ERROR_SERVICE_NOT_ACTIVE; }

DWORD RegisterSystem(uintptr_t, DWORD, BOOL, WLAN_NOTIFICATION_CALLBACK, PVOID, DWORD*) {
  return ERROR_INVALID_HANDLE;
}

DWORD CloseSystem(uintptr_t) { return ERROR_INVALID_HANDLE; }
#endif

}  // namespace

extern "C" {

DWORD WINAPI WlanOpenHandle(DWORD /*dwClientVersion*/, PVOID /*pReserved*/,
                            DWORD* pdwNegotiatedVersion, HANDLE* phClientHandle) {
  if (pdwNegotiatedVersion == nullptr || phClientHandle == nullptr) return ERROR_INVALID_PARAMETER;
  SimulatedService& simulated = SimulatedService::Instance();
  if (!simulated.Running()) {
    uintptr_t local = 0;
    DWORD result = OpenSystem(pdwNegotiatedVersion, &local);
    if (result == ERROR_SUCCESS) *phClientHandle = Tagged(local, kSystem);
    return result;
  }
  uintptr_t local = 0;
  DWORD result = simulated.Open(pdwNegotiatedVersion, &local);
  if (result == ERROR_SUCCESS) *phClientHandle = Tagged(local, kSimulated);
  return result;
}

DWORD WINAPI WlanRegisterNotification(HANDLE hClientHandle, DWORD dwNotifSource,
                                      BOOL bIgnoreDuplicate,
                                      WLAN_NOTIFICATION_CALLBACK funcCallback,
                                      PVOID pCallbackContext, PVOID /*pReserved*/,
                                      DWORD* pdwPrevNotifSource) {
  if (BackendOf(hClientHandle) == kSystem) {
    return RegisterSystem(LocalOf(hClientHandle), dwNotifSource, bIgnoreDuplicate, funcCallback,
                          pCallbackContext, pdwPrevNotifSource);
  }
  return SimulatedService::Instance().Register(LocalOf(hClientHandle), dwNotifSource,
                                               bIgnoreDuplicate, funcCallback, pCallbackContext,
                                               pdwPrevNotifSource);
}

DWORD WINAPI WlanCloseHandle(HANDLE hClientHandle, PVOID /*pReserved*/) {
  if (BackendOf(hClientHandle) == kSystem) return CloseSystem(LocalOf(hClientHandle));
  return SimulatedService::Instance().Close(LocalOf(hClientHandle));
}

}  // extern "C"
