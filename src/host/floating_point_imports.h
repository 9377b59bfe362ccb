// Windows: binds, before any call that counts, the lazily bound node.exe
// imports that take a floating-point argument (src/host/delay_load_hook.cc).
#pragma once

#include <node_api.h>

namespace wlanwatch {

// Call once from the module's registration, before anything else makes a
// number. Every later call of napi_create_double goes straight to the host.
void BindFloatingPointImports(napi_env env);

}  // namespace wlanwatch
