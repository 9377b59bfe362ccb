// The C control interface of the simulated service.
#include <cstring>

#include "simulated_service.h"
#include "wlansim.h"

using wlansim::SimulatedService;

static_assert(sizeof(WlanSimGuid) == sizeof(GUID), "WlanSimGuid is laid out as GUID");

extern "C" {

void WlanSimStart(void) { SimulatedService::Instance().Start(); }

void WlanSimSetOpenResult(uint32_t code) { SimulatedService::Instance().SetOpenResult(code); }

void WlanSimSetRegisterResult(uint32_t code) {
  SimulatedService::Instance().SetRegisterResult(code);
}

uint64_t WlanSimNotify(int withRecord, uint32_t source, uint32_t code, uint64_t count) {
  WLAN_NOTIFICATION_DATA record{};
  record.NotificationSource = source;
  record.NotificationCode = code;
  return SimulatedService::Instance().Notify(withRecord ? &record : nullptr, count);
}

uint64_t WlanSimNotifyRecord(uint32_t source, uint32_t code, const WlanSimGuid* guid,
                             const void* data, uint32_t size) {
  if (size != 0 && data == nullptr) return 0;
  try {
    WLAN_NOTIFICATION_DATA record{};
    record.NotificationSource = source;
    record.NotificationCode = code;
    if (guid != nullptr) std::memcpy(&record.InterfaceGuid, guid, sizeof record.InterfaceGuid);
    record.dwDataSize = size;
    record.pData = size == 0 ? nullptr : const_cast<void*>(data);  // read only, by the callee
    return SimulatedService::Instance().Report({record});
  } catch (...) {
    return 0;
  }
}

WlanSimBurstResult WlanSimBurst(const WlanSimBurstOptions* options) {
  if (options == nullptr) return WlanSimBurstResult{0, 0.0};
  return SimulatedService::Instance().Burst(*options);
}

WlanSimStats WlanSimGetStats(void) { return SimulatedService::Instance().Stats(); }

void WlanSimReset(void) { SimulatedService::Instance().Reset(); }

}  // extern "C"
