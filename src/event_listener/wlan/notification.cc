#include "event_listener/wlan/notification.h"

#include <cstddef>

#include "event_listener/wlan/add_event_listener.h"

namespace wlanwatch {

namespace {

constexpr DWORD kSourceAcm = 8;
constexpr DWORD kScanComplete = 7;
constexpr DWORD kConnectionComplete = 10;
constexpr DWORD kDisconnected = 21;

// A Napi::Value, not a Napi::String: Object::Set converts anything that
// converts to std::string through one, which would read every text back
// into a heap-allocated copy and make a second JavaScript string of it.
template <std::size_t N>
Napi::Value Text(Napi::Env env, const char (&text)[N]) {
  return Napi::String::New(env, text, N - 1);
}

template <std::size_t N>
void EventRecord(Napi::Env env, std::vector<napi_value>& args, const char (&code)[N]) {
  Napi::Object record = Napi::Object::New(env);
  record.Set("type", Text(env, "wlan"));
  record.Set("code", Text(env, code));
  Napi::Value null = env.Null();
  args.assign({null, record});
}

template <std::size_t N>
void ErrorRecord(Napi::Env env, std::vector<napi_value>& args, const char (&message)[N]) {
  Napi::Object record = Napi::Object::New(env);
  record.Set("message", Text(env, message));
  args.assign({record});
}

}  // namespace

void ScanCompleteProducer(Napi::Env env, std::vector<napi_value>& args) {
  EventRecord(env, args, "wlan_notification_acm_scan_complete");
}

void ConnectionCompleteProducer(Napi::Env env, std::vector<napi_value>& args) {
  EventRecord(env, args, "wlan_notification_acm_connection_complete");
}

void DisconnectedProducer(Napi::Env env, std::vector<napi_value>& args) {
  EventRecord(env, args, "wlan_notification_acm_disconnected");
}

void OpenHandleErrorProducer(Napi::Env env, std::vector<napi_value>& args) {
  ErrorRecord(env, args, "wlan open handle error");
}

void RegisterNotificationErrorProducer(Napi::Env env, std::vector<napi_value>& args) {
  ErrorRecord(env, args, "wlan rigister notification error");
}

void WINAPI OnWlanNotification(PWLAN_NOTIFICATION_DATA data, PVOID /*context*/) {
  if (data == nullptr || data->NotificationSource != kSourceAcm) return;
  void (*producer)(Napi::Env, std::vector<napi_value>&);
  switch (data->NotificationCode) {
    case kScanComplete:
      producer = ScanCompleteProducer;
      break;
    case kConnectionComplete:
      producer = ConnectionCompleteProducer;
      break;
    case kDisconnected:
      producer = DisconnectedProducer;
      break;
    default:
      return;
  }
  // Nothing may unwind into the service's thread: a notification that
  // cannot be queued (no memory, a lock that fails) is dropped.
  try {
    std::shared_ptr<CrossThreadCallback> listener = currentListener().Copy();
    if (listener) listener->call(producer);
  } catch (...) {
  }
}

}  // namespace wlanwatch
