// The watcher's source on Linux: the backend's events as they are made, and
// the station interfaces as the kernel lists them now. Its failures are
// named by the Native Wifi call that fails the same way, with Windows' code
// (system_error.h), as the watcher documents them on every OS.
#pragma once

#include <memory>

#include "platform/event/event_source.h"

namespace wlannl {

std::unique_ptr<wifi::EventSource> MakeEventSource();

}  // namespace wlannl
