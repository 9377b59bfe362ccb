// A process whose network namespace holds none of the machine's Wi-Fi
// radios (a sandbox, a container) opens its sessions without error and
// hears nothing, which looks like a machine without Wi-Fi: both modules
// tell it once, as a process warning, outside any listener.
#pragma once

#include <node_api.h>

#include "napi/report_uncaught.h"

#ifdef __linux__
#include "platform/wlanapi/namespace_notice.h"
#endif

namespace wlanwatch {

constexpr char kNamespaceWarningCode[] = "WLAN_WATCH_NO_ADAPTERS_IN_NAMESPACE";
constexpr char kNamespaceWarning[] =
    "wlan-watch: this process's network namespace holds none of the machine's Wi-Fi radios "
    "(nl80211 lists no wiphy here), so no adapter is seen and no event comes; a container gets "
    "the host's Wi-Fi with --network host, or a radio moved into its namespace with "
    "`iw phy <phy> set netns <pid>`";

// On the JS thread, once a session of the system's stack opened or its
// interfaces were listed. process.emitWarning emits on a later tick; what
// it throws goes to 'uncaughtException', and the caller's call goes on.
inline void WarnOfNamespaceWithoutAdapters(napi_env env) {
#ifdef __linux__
  if (WlanWatchClaimNamespaceNotice() == 0) return;
  napi_value global = nullptr;
  napi_value process = nullptr;
  napi_value emitWarning = nullptr;
  napi_value args[2] = {};
  napi_value code = nullptr;
  napi_value type = nullptr;
  const bool called =
      napi_get_global(env, &global) == napi_ok &&
      napi_get_named_property(env, global, "process", &process) == napi_ok &&
      napi_get_named_property(env, process, "emitWarning", &emitWarning) == napi_ok &&
      napi_create_string_utf8(env, kNamespaceWarning, NAPI_AUTO_LENGTH, &args[0]) == napi_ok &&
      napi_create_object(env, &args[1]) == napi_ok &&
      napi_create_string_utf8(env, kNamespaceWarningCode, NAPI_AUTO_LENGTH, &code) == napi_ok &&
      napi_set_named_property(env, args[1], "code", code) == napi_ok &&
      napi_create_string_utf8(env, "WlanWatchWarning", NAPI_AUTO_LENGTH, &type) == napi_ok &&
      napi_set_named_property(env, args[1], "type", type) == napi_ok &&
      napi_call_function(env, process, emitWarning, 2, args, nullptr) == napi_ok;
  if (called) return;
  // Only a thrown value is reported: without one (no process.emitWarning to
  // call) the warning is all that is lost.
  const NapiFailure failure = TakeFailure(env, kNamespaceWarning);
  if (failure.thrown != nullptr) ReportUncaught(env, failure);
#else
  (void)env;
#endif
}

}  // namespace wlanwatch
