// The C control interface of the simulated service.
#include "simulated_service.h"
#include "wlansim.h"

using wlansim::SimulatedService;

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

WlanSimBurstResult WlanSimBurst(const WlanSimBurstOptions* options) {
  if (options == nullptr) return WlanSimBurstResult{0, 0.0};
  return SimulatedService::Instance().Burst(*options);
}

WlanSimStats WlanSimGetStats(void) { return SimulatedService::Instance().Stats(); }

void WlanSimReset(void) { SimulatedService::Instance().Reset(); }

}  // extern "C"
