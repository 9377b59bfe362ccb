// The Native Wifi client calls, answered by the simulated service.
#include "simulated_service.h"
#include "wlanapi.h"

extern "C" {

DWORD WINAPI WlanOpenHandle(DWORD /*dwClientVersion*/, PVOID /*pReserved*/,
                            DWORD* pdwNegotiatedVersion, HANDLE* phClientHandle) {
  return wlansim::SimulatedService::Instance().Open(pdwNegotiatedVersion, phClientHandle);
}

DWORD WINAPI WlanRegisterNotification(HANDLE hClientHandle, DWORD dwNotifSource,
                                      BOOL /*bIgnoreDuplicate*/,
                                      WLAN_NOTIFICATION_CALLBACK funcCallback,
                                      PVOID pCallbackContext, PVOID /*pReserved*/,
                                      DWORD* pdwPrevNotifSource) {
  return wlansim::SimulatedService::Instance().Register(hClientHandle, dwNotifSource, funcCallback,
                                                        pCallbackContext, pdwPrevNotifSource);
}

}  // extern "C"
