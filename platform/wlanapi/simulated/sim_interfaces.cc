#include "sim_interfaces.h"

#include <cstring>

namespace wlansim {

namespace {
// IF_TYPE_IEEE80211, in the LUID as Windows has it for Wi-Fi interfaces.
constexpr uint64_t kIfTypeIeee80211 = 71;

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

const GUID kDefaultInterfaceGuid = {
    0x5d3b0f4e, 0x7a1c, 0x4c2e, {0x9b, 0x8f, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab}};

void SimInterfaces::Reset() {
  interfaces.clear();
  nextLuidIndex = 1;
  Add(kDefaultInterfaceGuid, "Wi-Fi", "Simulated Wi-Fi adapter");
}

DWORD SimInterfaces::Add(const GUID& guid, const std::string& name,
                         const std::string& description) {
  if (Find(&guid) != nullptr || FindByName(name) != nullptr) return ERROR_ALREADY_EXISTS;
  SimInterface entry;
  entry.guid = guid;
  entry.name = name;
  entry.description = description;
  entry.luidIndex = nextLuidIndex++;
  interfaces.push_back(std::move(entry));
  return ERROR_SUCCESS;
}

DWORD SimInterfaces::Remove(const GUID& guid) {
  for (auto it = interfaces.begin(); it != interfaces.end(); ++it) {
    if (SameGuid(it->guid, guid)) {
      interfaces.erase(it);
      return ERROR_SUCCESS;
    }
  }
  return ERROR_NOT_FOUND;
}

SimInterface* SimInterfaces::Find(const GUID* guid) {
  if (guid == nullptr) return interfaces.empty() ? nullptr : &interfaces.front();
  for (SimInterface& entry : interfaces) {
    if (SameGuid(entry.guid, *guid)) return &entry;
  }
  return nullptr;
}

SimInterface* SimInterfaces::FindByName(const std::string& name) {
  for (SimInterface& entry : interfaces) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

uint64_t SimInterfaces::LuidOf(const SimInterface& entry) {
  // NET_LUID: bits 24-47 the index, 48-63 the interface type. The index
  // from the top of its range, where the system's interface indexes (the
  // nl80211 backend's LUIDs) never reach: the alias lookup asks both.
  constexpr uint64_t kFirstIndex = 0xF00000;
  return (kIfTypeIeee80211 << 48) | ((kFirstIndex + entry.luidIndex) << 24);
}

SimInterface* SimInterfaces::FindByLuid(uint64_t luid) {
  for (SimInterface& entry : interfaces) {
    if (LuidOf(entry) == luid) return &entry;
  }
  return nullptr;
}

}  // namespace wlansim
