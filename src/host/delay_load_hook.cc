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

FARPROC WINAPI BindNodeToHost(unsigned event, PDelayLoadInfo info) {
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
