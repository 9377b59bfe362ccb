// The module's job done the usual way, with Node-API's thread-safe function
// (node-addon-api's TypedThreadSafeFunction): registers with the Native Wifi
// service, forwards each accepted notification with NonBlockingCall into an
// unlimited queue and builds the listener's arguments on the loop thread as
// the module does. The yardstick the dispatcher is measured against.
#include <napi.h>

#include <cstddef>
#include <memory>

#include "event_record.h"
#include "wlanapi.h"

namespace {

using wlanwatchbench::EventCode;

void CallListener(Napi::Env env, Napi::Function listener, std::nullptr_t*, EventCode* code) {
  if (env == nullptr) return;  // torn down with calls still queued
  listener.Call({env.Null(), wlanwatchbench::EventRecord(env, *code)});
}

using Forwarder = Napi::TypedThreadSafeFunction<std::nullptr_t, EventCode, CallListener>;

void WINAPI OnNotification(PWLAN_NOTIFICATION_DATA data, PVOID context) {
  if (data == nullptr || data->NotificationSource != WLAN_NOTIFICATION_SOURCE_ACM) return;
  EventCode* code;
  switch (data->NotificationCode) {
    case 7:
      code = &wlanwatchbench::kScanComplete;
      break;
    case 10:
      code = &wlanwatchbench::kConnectionComplete;
      break;
    case 21:
      code = &wlanwatchbench::kDisconnected;
      break;
    default:
      return;
  }
  static_cast<Forwarder*>(context)->NonBlockingCall(code);
}

void AddEventListener(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (info.Length() < 2 || !info[1].IsFunction()) {
    throw Napi::Error::New(env, "Callback must be a function");
  }
  HANDLE client = nullptr;
  DWORD version = 0;
  if (WlanOpenHandle(2, nullptr, &version, &client) != ERROR_SUCCESS) {
    throw Napi::Error::New(env, "wlan open handle error");
  }
  auto forwarder = std::make_unique<Forwarder>(
      Forwarder::New(env, info[1].As<Napi::Function>(), "wlan-watch-reference", 0, 1));
  if (WlanRegisterNotification(client, WLAN_NOTIFICATION_SOURCE_ACM, TRUE, OnNotification,
                               forwarder.get(), nullptr, nullptr) != ERROR_SUCCESS) {
    forwarder->Release();
    throw Napi::Error::New(env, "wlan rigister notification error");
  }
  // Used from the service's threads for as long as the registration stands,
  // which is to the end of the process: never freed.
  forwarder.release();
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("addEventListener", Napi::Function::New(env, AddEventListener, "addEventListener"));
  return exports;
}

}  // namespace

NODE_API_MODULE(wlan_watch_reference, Init)
