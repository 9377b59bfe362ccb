// The backend of the watcher's session on this system.
#pragma once

#include <memory>

#include "platform/event/event_source.h"

namespace wlanwatch {

std::unique_ptr<wifi::EventSource> MakeSystemSource();

}  // namespace wlanwatch
