// The simulated service's interfaces: what the client API's enumeration,
// queries and alias lookup report, and the controller's changes with the
// notifications each makes, in the order Windows makes them.
#include <new>

#include "interface_answers.h"
#include "simulated_service.h"

namespace wlansim {

namespace {

NetworkIdentity IdentityOf(const SimInterface& entry) {
  return NetworkIdentity{entry.ssid, entry.bssid, entry.profile};
}

}  // namespace

template <typename Apply>
DWORD SimulatedService::Change(Apply apply) {
  std::lock_guard<std::mutex> serial(reporting);
  EventSequence events;
  SimInterfaces before;
  {
    std::lock_guard<std::mutex> lock(mutex);
    before = interfaces;  // nothing has changed if this throws
    try {
      DWORD result = apply(interfaces, events);
      if (result != ERROR_SUCCESS) return result;
    } catch (...) {
      interfaces = std::move(before);
      throw;
    }
  }
  // Reporting fails only before the first callback call (ServiceThreads::
  // RunAll): then the change is undone, as if never made.
  try {
    ReportSerialised(events.Records());
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex);
    interfaces = std::move(before);
    throw;
  }
  return ERROR_SUCCESS;
}

DWORD SimulatedService::EnumInterfaces(uintptr_t client, PWLAN_INTERFACE_INFO_LIST* list) {
  if (list == nullptr) return ERROR_INVALID_PARAMETER;
  {
    std::lock_guard<std::mutex> lock(mutex);
    DWORD state = HandleCallResultLocked();
    if (state != ERROR_SUCCESS) return state;
  }
  if (!table.Has(client)) return ERROR_INVALID_HANDLE;
  try {
    std::vector<wlanstandin::InterfaceView> views;
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (const SimInterface& entry : interfaces.All()) {
        views.push_back(
            {entry.guid, entry.description,
             entry.connected ? wlan_interface_state_connected : wlan_interface_state_disconnected});
      }
    }
    return wlanstandin::AllocateInterfaceList(views, list);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

DWORD SimulatedService::QueryInterface(uintptr_t client, const GUID* guid, WLAN_INTF_OPCODE opcode,
                                       DWORD* size, PVOID* data,
                                       PWLAN_OPCODE_VALUE_TYPE valueType) {
  if (guid == nullptr || size == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
  bool consent = true;
  {
    std::lock_guard<std::mutex> lock(mutex);
    DWORD state = HandleCallResultLocked();
    if (state != ERROR_SUCCESS) return state;
    consent = locationConsent;
  }
  if (!table.Has(client)) return ERROR_INVALID_HANDLE;
  if (opcode != wlan_intf_opcode_current_connection && opcode != wlan_intf_opcode_interface_state &&
      opcode != wlan_intf_opcode_radio_state) {
    return ERROR_NOT_SUPPORTED;
  }
  // The connection names the access point, which location consent guards
  // ("Changes to API behavior for Wi-Fi access and location").
  if (opcode == wlan_intf_opcode_current_connection && !consent) return ERROR_ACCESS_DENIED;
  try {
    bool connected = false;
    DOT11_RADIO_STATE software = dot11_radio_state_on;
    DOT11_RADIO_STATE hardware = dot11_radio_state_on;
    wlanstandin::ConnectionView connection;
    {
      std::lock_guard<std::mutex> lock(mutex);
      const SimInterface* entry = interfaces.Find(guid);
      if (entry == nullptr) return ERROR_NOT_FOUND;
      connected = entry->connected;
      software = entry->software;
      hardware = entry->hardware;
      connection = {entry->ssid, entry->bssid, entry->profile};
    }
    DWORD result = ERROR_SUCCESS;
    if (opcode == wlan_intf_opcode_radio_state) {
      result = wlanstandin::AllocateRadioState(software, hardware, size, data);
    } else if (opcode == wlan_intf_opcode_interface_state) {
      result = wlanstandin::AllocateInterfaceState(
          connected ? wlan_interface_state_connected : wlan_interface_state_disconnected, size,
          data);
    } else if (!connected) {
      result = ERROR_INVALID_STATE;
    } else {
      result = wlanstandin::AllocateConnectionAttributes(connection, size, data);
    }
    if (result == ERROR_SUCCESS && valueType != nullptr) {
      *valueType = wlan_opcode_value_type_query_only;
    }
    return result;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

bool SimulatedService::LuidOf(const GUID& guid, uint64_t* luid) {
  std::lock_guard<std::mutex> lock(mutex);
  const SimInterface* entry = interfaces.Find(&guid);
  if (entry == nullptr) return false;
  *luid = SimInterfaces::LuidOf(*entry);
  return true;
}

bool SimulatedService::AliasOf(uint64_t luid, std::string* alias) {
  std::lock_guard<std::mutex> lock(mutex);
  const SimInterface* entry = interfaces.FindByLuid(luid);
  if (entry == nullptr) return false;
  *alias = entry->name;
  return true;
}

DWORD SimulatedService::FindByName(const std::string& name, GUID* guid) {
  std::lock_guard<std::mutex> lock(mutex);
  const SimInterface* entry = interfaces.FindByName(name);
  if (entry == nullptr) return ERROR_NOT_FOUND;
  *guid = entry->guid;
  return ERROR_SUCCESS;
}

DWORD SimulatedService::AddInterface(const GUID& guid, const std::string& name,
                                     const std::string& description) {
  return Change([&](SimInterfaces& all, EventSequence& events) -> DWORD {
    DWORD result = all.Add(guid, name, description);
    if (result == ERROR_SUCCESS) {
      events.Add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_interface_arrival, guid);
    }
    return result;
  });
}

DWORD SimulatedService::RemoveInterface(const GUID* guid) {
  return Change([&](SimInterfaces& all, EventSequence& events) -> DWORD {
    SimInterface* entry = all.Find(guid);
    if (entry == nullptr) return ERROR_NOT_FOUND;
    const GUID id = entry->guid;
    // An adapter that goes away drops its connection first.
    if (entry->connected) AddDisconnection(*entry, WLAN_REASON_CODE_DRIVER_DISCONNECTED, events);
    events.Add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_interface_removal, id);
    return all.Remove(id);
  });
}

DWORD SimulatedService::Connect(const GUID* guid, const NetworkIdentity& network,
                                WLAN_REASON_CODE reason, uint32_t failedAttempts) {
  if (network.ssid.empty() || network.ssid.size() > DOT11_SSID_MAX_LENGTH) {
    return ERROR_INVALID_PARAMETER;
  }
  return Change([&](SimInterfaces& all, EventSequence& events) -> DWORD {
    SimInterface* entry = all.Find(guid);
    if (entry == nullptr) return ERROR_NOT_FOUND;
    if (entry->connected || !entry->RadioOn()) return ERROR_INVALID_STATE;
    const GUID id = entry->guid;
    const DWORD acm = WLAN_NOTIFICATION_SOURCE_ACM;
    const DWORD msm = WLAN_NOTIFICATION_SOURCE_MSM;
    events.Add(acm, wlan_notification_acm_connection_start, id,
               ConnectionPayload(network, WLAN_REASON_CODE_SUCCESS));
    // "A connection consists of one or more connection attempts": zero or
    // more connection_attempt_fail come between connection_start and
    // connection_complete (WLAN_NOTIFICATION_ACM). Their payload's reason
    // is success, as in every ACM notification but connection_complete
    // (WLAN_CONNECTION_NOTIFICATION_DATA). Each attempt's MSM associating
    // before it is inferred.
    for (uint32_t attempt = 0; attempt < failedAttempts; ++attempt) {
      events.Add(msm, wlan_notification_msm_associating, id,
                 MsmPayload(network, WLAN_REASON_CODE_SUCCESS));
      events.Add(acm, wlan_notification_acm_connection_attempt_fail, id,
                 ConnectionPayload(network, WLAN_REASON_CODE_SUCCESS));
    }
    events.Add(msm, wlan_notification_msm_associating, id,
               MsmPayload(network, WLAN_REASON_CODE_SUCCESS));
    if (reason == WLAN_REASON_CODE_SUCCESS) {
      events.Add(msm, wlan_notification_msm_associated, id, MsmPayload(network, reason));
      events.Add(msm, wlan_notification_msm_connected, id, MsmPayload(network, reason));
      entry->connected = true;
      entry->ssid = network.ssid;
      entry->bssid = network.bssid;
      entry->profile = network.profile;
    }
    // A failed connection ends here too, with the failure as the reason.
    events.Add(acm, wlan_notification_acm_connection_complete, id,
               ConnectionPayload(network, reason));
    return ERROR_SUCCESS;
  });
}

void SimulatedService::AddDisconnection(SimInterface& entry, WLAN_REASON_CODE reason,
                                        EventSequence& events) {
  const NetworkIdentity network = IdentityOf(entry);
  events.Add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_disconnected, entry.guid,
             MsmPayload(network, reason));
  // The reason is MSM's: ACM's payload carries success in every connection
  // notification but connection_complete (WLAN_CONNECTION_NOTIFICATION_DATA).
  events.Add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_disconnected, entry.guid,
             ConnectionPayload(network, WLAN_REASON_CODE_SUCCESS));
  entry.connected = false;
  entry.ssid.clear();
  entry.bssid = {};
  entry.profile.clear();
}

DWORD SimulatedService::Disconnect(const GUID* guid, WLAN_REASON_CODE reason) {
  return Change([&](SimInterfaces& all, EventSequence& events) -> DWORD {
    SimInterface* entry = all.Find(guid);
    if (entry == nullptr) return ERROR_NOT_FOUND;
    if (!entry->connected) return ERROR_INVALID_STATE;
    AddDisconnection(*entry, reason, events);
    return ERROR_SUCCESS;
  });
}

DWORD SimulatedService::Roam(const GUID* guid, const std::array<uint8_t, 6>& bssid,
                             WLAN_REASON_CODE reason) {
  return Change([&](SimInterfaces& all, EventSequence& events) -> DWORD {
    SimInterface* entry = all.Find(guid);
    if (entry == nullptr) return ERROR_NOT_FOUND;
    if (!entry->connected) return ERROR_INVALID_STATE;
    const NetworkIdentity network = IdentityOf(*entry);
    events.Add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_roaming_start, entry->guid,
               MsmPayload(network, WLAN_REASON_CODE_SUCCESS));
    NetworkIdentity target = network;
    target.bssid = bssid;
    // roaming_end carries the roam's outcome in its reason.
    events.Add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_roaming_end, entry->guid,
               MsmPayload(target, reason));
    if (reason == WLAN_REASON_CODE_SUCCESS) {
      entry->bssid = bssid;
      return ERROR_SUCCESS;
    }
    // A failed roam loses the connection (inferred: the order and that the
    // disconnection names the access point left).
    AddDisconnection(*entry, reason, events);
    return ERROR_SUCCESS;
  });
}

DWORD SimulatedService::SetRadio(const GUID* guid, DOT11_RADIO_STATE software,
                                 DOT11_RADIO_STATE hardware) {
  return Change([&](SimInterfaces& all, EventSequence& events) -> DWORD {
    SimInterface* entry = all.Find(guid);
    if (entry == nullptr) return ERROR_NOT_FOUND;
    const DOT11_RADIO_STATE nextSoftware =
        software == dot11_radio_state_unknown ? entry->software : software;
    const DOT11_RADIO_STATE nextHardware =
        hardware == dot11_radio_state_unknown ? entry->hardware : hardware;
    // Reported when it changes (inferred: WLAN_NOTIFICATION_MSM names the
    // notification "the radio state for an adapter has changed").
    if (nextSoftware == entry->software && nextHardware == entry->hardware) return ERROR_SUCCESS;
    entry->software = nextSoftware;
    entry->hardware = nextHardware;
    events.Add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_radio_state_change, entry->guid,
               RadioPayload(nextSoftware, nextHardware));
    // A radio switched off drops the connection after saying so (inferred,
    // as is the reason).
    if (!entry->RadioOn() && entry->connected) {
      AddDisconnection(*entry, WLAN_REASON_CODE_DRIVER_DISCONNECTED, events);
    }
    return ERROR_SUCCESS;
  });
}

DWORD SimulatedService::Scan(const GUID* guid, WLAN_REASON_CODE failReason) {
  return Change([&](SimInterfaces& all, EventSequence& events) -> DWORD {
    const SimInterface* entry = all.Find(guid);
    if (entry == nullptr) return ERROR_NOT_FOUND;
    if (failReason == WLAN_REASON_CODE_SUCCESS) {
      events.Add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_scan_complete, entry->guid);
    } else {
      events.Add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_scan_fail, entry->guid,
                 ReasonPayload(failReason));
    }
    return ERROR_SUCCESS;
  });
}

void SimulatedService::ResetState() {
  std::lock_guard<std::mutex> serial(reporting);
  std::lock_guard<std::mutex> lock(mutex);
  interfaces.Reset();
  openResult = ERROR_SUCCESS;
  registerResult = ERROR_SUCCESS;
  locationConsent = true;
  handleLimit = kNoHandleLimit;
}

}  // namespace wlansim
