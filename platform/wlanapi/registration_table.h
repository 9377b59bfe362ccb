// The client handles and notification registrations of one backend, and the
// one way its threads call a registration's callback. Both backends (the
// simulated service and nl80211) keep theirs here, so that closing,
// unregistering and duplicate suppression behave the same in each.
//
// What Windows documents, and callers rely on: WlanCloseHandle and
// unregistration (WLAN_NOTIFICATION_SOURCE_NONE) return only once that
// handle's callbacks in flight have returned, and no callback of it starts
// afterwards. From inside the handle's own callback that wait could never
// end: there they fail with ERROR_INVALID_STATE and say so on stderr.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "wlanapi.h"

namespace wlanstandin {

// One client handle, as the threads calling its callbacks know it
// (callback_slots.h).
class ClientGate {
 public:
  // Returns once no callback of this handle is running, at once when none
  // is.
  void WaitIdle() const;
  // Whether the calling thread is inside one of this handle's callbacks.
  bool CalledFromOwnCallback() const;
};

class Registration {
 public:
  Registration(WLAN_NOTIFICATION_CALLBACK callback, PVOID context, DWORD sources,
               bool ignoreDuplicate, std::shared_ptr<ClientGate> gate);

  DWORD sources() const { return sourceMask; }

  // Calls the callback with its own copy of `record` (which may be null),
  // unless the registration has been withdrawn, its source mask excludes
  // the record (when `honourSources`), or it is a duplicate it asked to be
  // spared. Returns whether it called. Never throws: it runs on threads
  // that nothing may end.
  bool Deliver(const WLAN_NOTIFICATION_DATA* record, bool honourSources) noexcept;

 private:
  friend class RegistrationTable;

  bool Duplicate(const WLAN_NOTIFICATION_DATA& record);

  const WLAN_NOTIFICATION_CALLBACK callback;
  const PVOID context;
  const DWORD sourceMask;
  const bool ignoreDuplicate;
  const std::shared_ptr<ClientGate> gate;
  std::atomic<bool> active{true};

  // The last record delivered, for bIgnoreDuplicate; only records with a
  // payload are compared, so a registration that never sees one never locks.
  std::mutex lastMutex;
  std::atomic<bool> haveLast{false};
  std::vector<uint8_t> last;  // guarded by lastMutex
};

using Target = std::shared_ptr<Registration>;

class RegistrationTable {
 public:
  // The caller has made sure the backend can serve a client.
  DWORD Open(uintptr_t* client);
  // Unregisters, waits for the handle's callbacks in flight, drops it.
  DWORD Close(uintptr_t client);
  bool Has(uintptr_t client);
  // WlanRegisterNotification for one of this table's handles: a new mask and
  // callback replace the handle's registration; SOURCE_NONE withdraws it and
  // waits for its callbacks in flight.
  DWORD Register(uintptr_t client, DWORD sources, BOOL ignoreDuplicate,
                 WLAN_NOTIFICATION_CALLBACK callback, PVOID context, DWORD* previousSources);

  // The registrations standing now, in handle order.
  std::vector<Target> Snapshot();
  // Counts the changes to the registrations, so that a reader can copy them
  // only when they changed.
  uint64_t Version();

  std::size_t Clients();
  std::size_t Registrations();
  // Withdraws everything (waiting for callbacks in flight, except the
  // caller's own) and drops every handle.
  void Clear();

 private:
  struct Client {
    std::shared_ptr<ClientGate> gate = std::make_shared<ClientGate>();
    Target registration;  // null while unregistered
  };

  // With the mutex held: withdraws the client's registration; the caller
  // waits on the gate once the mutex is released.
  void Withdraw(Client& client);

  std::mutex mutex;
  uintptr_t nextClient = 1;
  std::map<uintptr_t, Client> clients;
  uint64_t version = 0;
};

}  // namespace wlanstandin
