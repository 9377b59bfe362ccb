// The registrations' contexts, each naming one open source, found by a
// notification's callback without a lock. A callback that comes after its
// source closed (a service that calls on after unregistration) finds none,
// rather than freed memory; once found, the source lives on until Close
// returns, since closing and unregistering wait for the handle's callbacks
// in flight (Microsoft's WlanCloseHandle and WlanRegisterNotification
// pages; the stand-in models it).
#pragma once

#include <cstdint>

namespace nativewifi {

class NativeWifiSource;

namespace contexts {

// A context that names `source` until Give; 0 when every slot is taken.
uintptr_t Take(NativeWifiSource* source);
// From here on, a callback with `context` finds nothing.
void Give(uintptr_t context);
// The source that `context` names, or null.
NativeWifiSource* Find(uintptr_t context);

}  // namespace contexts
}  // namespace nativewifi
