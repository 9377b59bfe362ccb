// The id by which the backend names a Linux Wi-Fi interface, as Windows
// names an adapter by a GUID that stays with it: made from the interface's
// name alone, so that it stays the same across reboots, driver and stack
// reloads and MAC address changes, and every process computes the same one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace wlannl {

// A UUID's 16 bytes in the order its text shows them (RFC 4122).
using InterfaceId = std::array<uint8_t, 16>;

// The name-based (version 5, SHA-1) UUID of `name` in the namespace
// 7b0e3c52-9f1d-4a8e-b6c4-2d5f8e1a9c37.
InterfaceId IdOfName(const std::string& name);

}  // namespace wlannl
