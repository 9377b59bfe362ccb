/* The few declarations of the Native Wifi client API that wlan-watch uses,
 * for systems without it. Implemented in this folder by the nl80211 backend
 * (Linux) and by the simulated service. Layouts follow what the module
 * reads: the source and code of a notification record. */
#ifndef WLAN_WATCH_STANDIN_WLANAPI_H
#define WLAN_WATCH_STANDIN_WLANAPI_H

#ifdef _WIN32
/* Windows: built as a wlanapi.dll for tests only; the module itself uses the
 * system's header. The base types and error codes come from <windows.h>. */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#define WLANAPI_EXPORT __declspec(dllexport)
#else

#include <stdint.h>

#define WLANAPI_EXPORT __attribute__((visibility("default")))
#define WINAPI

typedef uint32_t DWORD;
typedef int BOOL;

#define TRUE 1
#define FALSE 0
typedef void* HANDLE;
typedef void* PVOID;

typedef struct WlanStandInGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;

#define ERROR_SUCCESS 0u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_SERVICE_NOT_ACTIVE 1062u
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct WlanStandInNotificationData {
  DWORD NotificationSource;
  DWORD NotificationCode;
  GUID InterfaceGuid;
  DWORD dwDataSize;
  PVOID pData;
} WLAN_NOTIFICATION_DATA, *PWLAN_NOTIFICATION_DATA;

typedef void(WINAPI* WLAN_NOTIFICATION_CALLBACK)(PWLAN_NOTIFICATION_DATA data, PVOID context);

#define WLAN_NOTIFICATION_SOURCE_NONE 0x00000000u
#define WLAN_NOTIFICATION_SOURCE_ACM 0x00000008u

/* The auto-configuration codes that a backend reports. */
enum {
  wlan_notification_acm_scan_complete = 7,
  wlan_notification_acm_scan_fail = 8,
  wlan_notification_acm_connection_complete = 10,
  wlan_notification_acm_disconnected = 21
};

WLANAPI_EXPORT DWORD WINAPI WlanOpenHandle(DWORD dwClientVersion, PVOID pReserved,
                                           DWORD* pdwNegotiatedVersion, HANDLE* phClientHandle);

WLANAPI_EXPORT DWORD WINAPI WlanRegisterNotification(HANDLE hClientHandle, DWORD dwNotifSource,
                                                     BOOL bIgnoreDuplicate,
                                                     WLAN_NOTIFICATION_CALLBACK funcCallback,
                                                     PVOID pCallbackContext, PVOID pReserved,
                                                     DWORD* pdwPrevNotifSource);

#ifdef __cplusplus
}
#endif

#endif
