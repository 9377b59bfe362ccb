// Windows: the module imports Node-API and libuv from "node.exe", bound
// lazily by the delay-load helper. The hosting executable may have another
// name (electron.exe, a renamed node.exe), so the import is bound to
// whichever executable started the process.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <delayimp.h>
#include <string.h>

namespace {

#ifdef WLAN_WATCH_POISON_FLOAT_ARGUMENTS
// Test add-ons only (test/addon float_args_probe): what a binder that uses
// the floating-point argument registers leaves in them, so that a test sees
// whether the stub keeps a caller's values across the bind.
constexpr double kPoison = 12345.0;

void PoisonFloatArguments() {
#if defined(__GNUC__) && defined(__x86_64__)
  asm volatile("movsd %0, %%xmm0\n\tmovsd %0, %%xmm1\n\tmovsd %0, %%xmm2\n\tmovsd %0, %%xmm3"
               :
               : "m"(kPoison)
               : "xmm0", "xmm1", "xmm2", "xmm3");
#elif defined(__GNUC__) && defined(__aarch64__)
  asm volatile(
      "ldr d0, %0\n\tldr d1, %0\n\tldr d2, %0\n\tldr d3, %0\n\t"
      "ldr d4, %0\n\tldr d5, %0\n\tldr d6, %0\n\tldr d7, %0"
      :
      : "m"(kPoison)
      : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7");
#endif
}
#endif

FARPROC WINAPI BindNodeToHost(unsigned event, PDelayLoadInfo info) {
#ifdef WLAN_WATCH_POISON_FLOAT_ARGUMENTS
  if (event == dliNotePreGetProcAddress) PoisonFloatArguments();
#endif
  if (event != dliNotePreLoadLibrary) return nullptr;
  if (info == nullptr || info->szDll == nullptr || _stricmp(info->szDll, "node.exe") != 0) {
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(GetModuleHandleW(nullptr));
}

}  // namespace

// Read by the delay-load helper before each library it loads. No failure
// hook: a name the host does not export raises the loader's exception.
// MinGW's <delayimp.h> declares the hook writable, the Windows SDK's const.
#ifdef __MINGW32__
PfnDliHook __pfnDliNotifyHook2 = BindNodeToHost;
#else
extern "C" const PfnDliHook __pfnDliNotifyHook2 = BindNodeToHost;
#endif
