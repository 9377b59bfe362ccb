#include "watch/raw_tap.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event/wifi_text.h"
#include "platform/native_wifi/guid_bytes.h"
#include "platform/native_wifi/native_wifi_source.h"

namespace wlanwatch {

namespace {

// One notification's copy, from the notification thread to the JS thread.
struct Raw {
  double time = 0;
  uint32_t source = 0;
  uint32_t code = 0;
  uint8_t id[16] = {};
  std::vector<uint8_t> payload;
};

// The one tap of the process. Its thread-safe function is used and
// released under the mutex, so that no notification thread calls one that
// is gone.
std::mutex& TapMutex() {
  static std::mutex* mutex = new std::mutex;  // never freed: callbacks may run at exit
  return *mutex;
}
napi_threadsafe_function current = nullptr;  // guarded by TapMutex()
uint64_t currentNumber = 0;                  // guarded by TapMutex()

void CallJs(napi_env env, napi_value fn, void* /*context*/, void* data) {
  // Owned from here: a lifetime that crossed threads.
  std::unique_ptr<Raw> raw(static_cast<Raw*>(data));
  if (env == nullptr || fn == nullptr) return;
  Napi::Env js(env);
  Napi::HandleScope scope(js);
  Napi::Object out = Napi::Object::New(js);
  out.Set("time", Napi::Number::New(js, raw->time));
  out.Set("source", Napi::Number::New(js, raw->source));
  out.Set("code", Napi::Number::New(js, raw->code));
  out.Set("interface", Napi::String::New(js, wifi::IdText(raw->id)));
  out.Set("payload", Napi::Buffer<uint8_t>::Copy(js, raw->payload.data(), raw->payload.size()));
  Napi::Function(env, fn).Call({out});
}

void Tap(const WLAN_NOTIFICATION_DATA& data, double time) {
  std::lock_guard<std::mutex> lock(TapMutex());
  if (current == nullptr) return;
  auto raw = std::make_unique<Raw>();
  raw->time = time;
  raw->source = data.NotificationSource;
  raw->code = data.NotificationCode;
  nativewifi::GuidBytes(data.InterfaceGuid, raw->id);
  if (data.pData != nullptr && data.dwDataSize > 0) {
    const auto* bytes = static_cast<const uint8_t*>(data.pData);
    raw->payload.assign(bytes, bytes + data.dwDataSize);
  }
  if (napi_call_threadsafe_function(current, raw.get(), napi_tsfn_nonblocking) == napi_ok) {
    static_cast<void>(raw.release());  // CallJs owns it now
  }
}

// The function taken out under the lock is released after it: no
// notification thread can reach it any more, and its finalizer, which takes
// the lock, may run at once.
void Release(napi_threadsafe_function fn) {
  if (fn != nullptr) napi_release_threadsafe_function(fn, napi_tsfn_abort);
}

// Its environment ended with the tap still set: it is gone with it. The
// number tells a later tap's function apart.
void Finalized(napi_env /*env*/, void* data, void* /*hint*/) {
  std::unique_ptr<uint64_t> number(static_cast<uint64_t*>(data));  // crossed from StartRawTap
  std::lock_guard<std::mutex> lock(TapMutex());
  if (*number == currentNumber) current = nullptr;
}

}  // namespace

Napi::Value StartRawTap(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsFunction())
    throw Napi::TypeError::New(env, "wlan-watch/watch: tap takes a function");
  napi_threadsafe_function next = nullptr;
  napi_value name = Napi::String::New(env, "wlan-watch raw tap");
  uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(TapMutex());
    number = currentNumber + 1;
  }
  // Freed by Finalized, on the JS thread, when the function goes.
  auto token = std::make_unique<uint64_t>(number);
  NAPI_THROW_IF_FAILED(
      env,
      napi_create_threadsafe_function(env, info[0], nullptr, name, 0, 1, token.get(), Finalized,
                                      nullptr, CallJs, &next),
      env.Undefined());
  static_cast<void>(token.release());  // Finalized deletes it
  napi_unref_threadsafe_function(env, next);
  napi_threadsafe_function previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(TapMutex());
    previous = current;
    current = next;
    currentNumber = number;
  }
  Release(previous);
  nativewifi::SetRawTap(Tap);
  return env.Undefined();
}

Napi::Value StopRawTap(const Napi::CallbackInfo& info) {
  nativewifi::SetRawTap(nullptr);
  napi_threadsafe_function previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(TapMutex());
    previous = current;
    current = nullptr;
  }
  Release(previous);
  return info.Env().Undefined();
}

}  // namespace wlanwatch
