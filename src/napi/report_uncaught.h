// A listener threw, or what it was to get could not be built: the thrown
// value goes to 'uncaughtException' as itself, as for any event source in
// core (never swallowed), and the process then ends by Node's default or
// goes on. The value is taken out of the environment as it is: a
// Napi::Error built from it would run JavaScript on it (a Proxy's traps,
// which may throw in turn and leave that pending instead).
#pragma once

#include <node_api.h>

#include "napi/can_run_javascript.h"

namespace wlanwatch {

// What a failed call left pending; null when nothing is.
inline napi_value TakeException(napi_env env) {
  bool pending = false;
  napi_value thrown = nullptr;
  if (napi_is_exception_pending(env, &pending) != napi_ok || !pending) return nullptr;
  if (napi_get_and_clear_last_exception(env, &thrown) != napi_ok) return nullptr;
  return thrown;
}

// What a failed call left: its pending exception, else Node-API's own
// message of the failure (`fallback` when it has none).
struct NapiFailure {
  napi_value thrown = nullptr;
  const char* message = nullptr;
};

// Right after the failed call: every later Node-API call overwrites its
// message, asking for the exception too.
inline NapiFailure TakeFailure(napi_env env, const char* fallback) {
  NapiFailure failure;
  failure.message = fallback;
  const napi_extended_error_info* info = nullptr;
  if (napi_get_last_error_info(env, &info) == napi_ok && info->error_message != nullptr) {
    failure.message = info->error_message;
  }
  failure.thrown = TakeException(env);
  return failure;
}

enum class Reported { kUncaught, kEnding, kRefused };

// Reports the failure's thrown value, or for a failure without one an
// Error with its message. kEnding: the environment runs no JavaScript any
// more, and the value is dropped as the rest will be. kRefused: nothing
// took it, a fault the caller must not hide.
inline Reported ReportUncaught(napi_env env, const NapiFailure& failure) {
  napi_value thrown = failure.thrown;
  if (thrown == nullptr) {
    if (!CanRunJavaScript(env)) return Reported::kEnding;
    napi_value text = nullptr;
    if (napi_create_string_utf8(env, failure.message, NAPI_AUTO_LENGTH, &text) != napi_ok ||
        napi_create_error(env, nullptr, text, &thrown) != napi_ok) {
      thrown = nullptr;
    }
  }
  if (thrown != nullptr && napi_fatal_exception(env, thrown) == napi_ok) return Reported::kUncaught;
  if (!CanRunJavaScript(env)) return Reported::kEnding;
  return Reported::kRefused;
}

}  // namespace wlanwatch
