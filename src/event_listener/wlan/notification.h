// What the Native Wifi service reports, filtered and turned into the
// listener's arguments.
#pragma once

#include <napi.h>

#include <vector>

#include "platform/native_wifi/native_wifi.h"

namespace wlanwatch {

// Runs on the service's threads; forwards scan complete (7), connection
// complete (10) and disconnected (21) from the auto-configuration source.
void WINAPI OnWlanNotification(PWLAN_NOTIFICATION_DATA data, PVOID context);

// Argument producers: run on the loop thread, capture nothing.
void ScanCompleteProducer(Napi::Env env, std::vector<napi_value>& args);
void ConnectionCompleteProducer(Napi::Env env, std::vector<napi_value>& args);
void DisconnectedProducer(Napi::Env env, std::vector<napi_value>& args);
void OpenHandleErrorProducer(Napi::Env env, std::vector<napi_value>& args);
void RegisterNotificationErrorProducer(Napi::Env env, std::vector<napi_value>& args);

}  // namespace wlanwatch
