// The watcher's source on Linux: the backend's events as they are made, and
// the station interfaces as the kernel lists them now. Its failures are
// named by the Native Wifi call that fails the same way, with Windows' code
// (system_error.h), as the watcher documents them on every OS.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/event/event_source.h"

namespace wlannl {

// The system's wording of a reason, for the events' reasonText; null where
// it has none. Called on the backend's thread.
using ReasonText = std::function<std::shared_ptr<const std::string>(const wifi::Reason& reason)>;

std::unique_ptr<wifi::EventSource> MakeEventSource(ReasonText reasonText);

}  // namespace wlannl
