// The first call of a lazily bound import enters its delay-load stub, which
// calls __delayLoadHelper2 to bind it, then jumps to it. MinGW's stub (the
// one binutils 2.40's dlltool makes) keeps rcx, rdx, r8 and r9 across that
// call, but not xmm0-xmm3, which carry the first four floating-point
// arguments; the helper, the load hook and the Windows functions they call
// may change them, as the x64 calling convention makes them volatile
// ("x64 calling convention", Microsoft Learn: caller-saved registers). So
// the first call of napi_create_double may get another value than its
// caller passed. lld-link's ARM64 stub (Zig) keeps q0-q7, and so the value.
//
// One call here, whose value nobody reads, takes the bind; napi_create_date,
// the only other Node-API function that takes a double by value, is
// imported by no module.
#include "host/floating_point_imports.h"

namespace wlanwatch {

void BindFloatingPointImports(napi_env env) {
  napi_value ignored = nullptr;
  (void)napi_create_double(env, 0.0, &ignored);
}

}  // namespace wlanwatch
