// The C control interface of the simulated service. Nothing may unwind
// through these C functions: each turns a C++ exception (out of memory, a
// thread that cannot start) into its result.
#include <array>
#include <cstring>
#include <string>

#include "simulated_service.h"
#include "wlansim.h"

using wlansim::SimulatedService;

static_assert(sizeof(WlanSimGuid) == sizeof(GUID), "WlanSimGuid is laid out as GUID");

namespace {

const GUID* AsGuid(const WlanSimGuid* guid, GUID& storage) {
  if (guid == nullptr) return nullptr;
  std::memcpy(&storage, guid, sizeof storage);
  return &storage;
}

std::string Text(const char* text) { return text == nullptr ? std::string() : std::string(text); }

}  // namespace

extern "C" {

void WlanSimStart(void) {
  try {
    SimulatedService::Instance().Start();
  } catch (...) {
    // Not started: opens keep going to the system's stack.
  }
}

void WlanSimSetOpenResult(uint32_t code) {
  try {
    SimulatedService::Instance().SetOpenResult(code);
  } catch (...) {
  }
}

void WlanSimSetRegisterResult(uint32_t code) {
  try {
    SimulatedService::Instance().SetRegisterResult(code);
  } catch (...) {
  }
}

void WlanSimSetLocationConsent(int given) {
  try {
    SimulatedService::Instance().SetLocationConsent(given != 0);
  } catch (...) {
  }
}

void WlanSimSetHandleLimit(uint32_t limit) {
  try {
    SimulatedService::Instance().SetHandleLimit(limit);
  } catch (...) {
  }
}

void WlanSimStopService(void) {
  try {
    SimulatedService::Instance().StopService(true);
  } catch (...) {
  }
}

void WlanSimStopServiceUntold(void) {
  try {
    SimulatedService::Instance().StopService(false);
  } catch (...) {
  }
}

void WlanSimStartService(void) {
  try {
    SimulatedService::Instance().StartService();
  } catch (...) {
  }
}

uint64_t WlanSimNotify(int withRecord, uint32_t source, uint32_t code, uint64_t count) {
  try {
    WLAN_NOTIFICATION_DATA record{};
    record.NotificationSource = source;
    record.NotificationCode = code;
    return SimulatedService::Instance().Notify(withRecord ? &record : nullptr, count);
  } catch (...) {
    return 0;  // nothing was queued, so no call was made
  }
}

uint64_t WlanSimNotifyRecord(uint32_t source, uint32_t code, const WlanSimGuid* guid,
                             const void* data, uint32_t size) {
  if (size != 0 && data == nullptr) return 0;
  try {
    WLAN_NOTIFICATION_DATA record{};
    record.NotificationSource = source;
    record.NotificationCode = code;
    GUID storage{};
    if (guid != nullptr) record.InterfaceGuid = *AsGuid(guid, storage);
    record.dwDataSize = size;
    record.pData = size == 0 ? nullptr : const_cast<void*>(data);  // read only, by the callee
    return SimulatedService::Instance().Report({record});
  } catch (...) {
    return 0;
  }
}

WlanSimBurstResult WlanSimBurst(const WlanSimBurstOptions* options) {
  if (options == nullptr) return WlanSimBurstResult{0, 0.0, ERROR_INVALID_PARAMETER};
  try {
    return SimulatedService::Instance().Burst(*options);
  } catch (...) {
    return WlanSimBurstResult{0, 0.0, ERROR_NOT_ENOUGH_MEMORY};
  }
}

WlanSimStats WlanSimGetStats(void) {
  try {
    return SimulatedService::Instance().Stats();
  } catch (...) {
    return WlanSimStats{0, 0, 0};
  }
}

void WlanSimReset(void) {
  try {
    SimulatedService::Instance().Reset();
  } catch (...) {
  }
}

uint32_t WlanSimAddInterface(const WlanSimGuid* guid, const char* name, const char* description) {
  if (guid == nullptr || name == nullptr || name[0] == '\0') return ERROR_INVALID_PARAMETER;
  try {
    GUID storage{};
    return SimulatedService::Instance().AddInterface(*AsGuid(guid, storage), Text(name),
                                                     Text(description));
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

uint32_t WlanSimRemoveInterface(const WlanSimGuid* guid) {
  try {
    GUID storage{};
    return SimulatedService::Instance().RemoveInterface(AsGuid(guid, storage));
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

uint32_t WlanSimFindInterface(const char* name, WlanSimGuid* guid) {
  if (name == nullptr || guid == nullptr) return ERROR_INVALID_PARAMETER;
  try {
    GUID found{};
    DWORD result = SimulatedService::Instance().FindByName(name, &found);
    if (result == ERROR_SUCCESS) std::memcpy(guid, &found, sizeof *guid);
    return result;
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

uint32_t WlanSimConnect(const WlanSimConnectOptions* options) {
  if (options == nullptr || (options->ssid == nullptr && options->ssidLength != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  try {
    wlansim::NetworkIdentity network;
    network.ssid.assign(options->ssid, options->ssid + options->ssidLength);
    if (options->hasBssid) {
      std::memcpy(network.bssid.data(), options->bssid, network.bssid.size());
    } else {
      network.bssid = {0x02, 0x00, 0x00, 0x00, 0x01, 0x00};
    }
    network.profile = Text(options->profile);
    GUID storage{};
    return SimulatedService::Instance().Connect(AsGuid(options->guid, storage), network,
                                                options->reason, options->failedAttempts);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

uint32_t WlanSimDisconnect(const WlanSimGuid* guid, uint32_t reason) {
  try {
    GUID storage{};
    return SimulatedService::Instance().Disconnect(AsGuid(guid, storage), reason);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

uint32_t WlanSimRoam(const WlanSimGuid* guid, const uint8_t bssid[6]) {
  return WlanSimRoamWithReason(guid, bssid, WLAN_REASON_CODE_SUCCESS);
}

uint32_t WlanSimRoamWithReason(const WlanSimGuid* guid, const uint8_t bssid[6], uint32_t reason) {
  if (bssid == nullptr) return ERROR_INVALID_PARAMETER;
  try {
    std::array<uint8_t, 6> next{};
    std::memcpy(next.data(), bssid, next.size());
    GUID storage{};
    return SimulatedService::Instance().Roam(AsGuid(guid, storage), next, reason);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

uint32_t WlanSimSetRadio(const WlanSimGuid* guid, uint32_t software, uint32_t hardware) {
  if (software > dot11_radio_state_off || hardware > dot11_radio_state_off) {
    return ERROR_INVALID_PARAMETER;
  }
  try {
    GUID storage{};
    return SimulatedService::Instance().SetRadio(AsGuid(guid, storage),
                                                 static_cast<DOT11_RADIO_STATE>(software),
                                                 static_cast<DOT11_RADIO_STATE>(hardware));
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

uint32_t WlanSimScan(const WlanSimGuid* guid, uint32_t failReason) {
  try {
    GUID storage{};
    return SimulatedService::Instance().Scan(AsGuid(guid, storage), failReason);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

void WlanSimResetState(void) {
  try {
    SimulatedService::Instance().ResetState();
  } catch (...) {
  }
}

}  // extern "C"
