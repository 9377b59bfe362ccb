// Whether an environment still runs JavaScript. One that is ending (a worker
// terminated, or exiting with the process) refuses every call into it before
// its cleanup hooks run: Node-API then reports a pending exception where none
// is pending.
#pragma once

#include <node_api.h>

namespace wlanwatch {

inline bool CanRunJavaScript(napi_env env) {
  napi_value undefined = nullptr;
  bool same = false;
  if (napi_get_undefined(env, &undefined) == napi_ok &&
      napi_strict_equals(env, undefined, undefined, &same) == napi_ok) {
    return true;
  }
  bool pending = false;
  return napi_is_exception_pending(env, &pending) == napi_ok && pending;
}

}  // namespace wlanwatch
