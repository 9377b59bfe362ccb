#include "registration_table.h"

#include "callback_slots.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace wlanstandin {

namespace {

DWORD RefuseFromOwnCallback(const char* call) {
  // Windows would wait here for the very callback that is waiting: say so
  // loudly, once per call, rather than hang.
  (void)std::fprintf(stderr,
                     "wlanapi stand-in: %s called from inside that handle's own notification "
                     "callback; it would never return, failing with ERROR_INVALID_STATE\n",
                     call);
  return ERROR_INVALID_STATE;
}

bool HasPayload(const WLAN_NOTIFICATION_DATA& record) {
  return record.dwDataSize > 0 && record.pData != nullptr;
}

}  // namespace

void ClientGate::WaitIdle() const { WaitUntilNoCallbackOf(this); }

bool ClientGate::CalledFromOwnCallback() const { return InCallbackOf(this); }

Registration::Registration(WLAN_NOTIFICATION_CALLBACK callback, PVOID context, DWORD sources,
                           bool ignoreDuplicate, std::shared_ptr<ClientGate> gate)
    : callback(callback),
      context(context),
      sourceMask(sources),
      ignoreDuplicate(ignoreDuplicate),
      gate(std::move(gate)) {}

bool Registration::Duplicate(const WLAN_NOTIFICATION_DATA& record) {
  if (!HasPayload(record)) {
    // Never dropped, but it is now the previous record.
    if (haveLast.load()) {
      std::lock_guard<std::mutex> lock(lastMutex);
      last.clear();
      haveLast.store(false);
    }
    return false;
  }
  std::vector<uint8_t> key(sizeof record.NotificationSource + sizeof record.NotificationCode +
                           sizeof record.InterfaceGuid + record.dwDataSize);
  uint8_t* at = key.data();
  std::memcpy(at, &record.NotificationSource, sizeof record.NotificationSource);
  at += sizeof record.NotificationSource;
  std::memcpy(at, &record.NotificationCode, sizeof record.NotificationCode);
  at += sizeof record.NotificationCode;
  std::memcpy(at, &record.InterfaceGuid, sizeof record.InterfaceGuid);
  at += sizeof record.InterfaceGuid;
  std::memcpy(at, record.pData, record.dwDataSize);
  std::lock_guard<std::mutex> lock(lastMutex);
  if (haveLast.load() && key == last) return true;
  last = std::move(key);
  haveLast.store(true);
  return false;
}

bool Registration::Deliver(const WLAN_NOTIFICATION_DATA* record, bool honourSources) noexcept {
  // Published before `active` is read, and withdrawal clears `active` before
  // it waits (both sequentially consistent): either this call sees the
  // withdrawal, or the withdrawal waits for this call.
  CallbackScope scope(gate.get());
  if (!scope.entered() || !active.load()) return false;
  if (record == nullptr) {
    callback(nullptr, context);
    return true;
  }
  if (honourSources && (record->NotificationSource & sourceMask) == 0) return false;
  WLAN_NOTIFICATION_DATA copy = *record;
  std::vector<uint8_t> payload;
  try {
    if (ignoreDuplicate && Duplicate(copy)) return false;
    // Its own copy of the payload too, as each client gets from Windows.
    if (HasPayload(copy)) {
      const auto* bytes = static_cast<const uint8_t*>(copy.pData);
      payload.assign(bytes, bytes + copy.dwDataSize);
      copy.pData = payload.data();
    }
  } catch (const std::bad_alloc&) {
    // Without memory for the comparison or the copy it still reports, with
    // the caller's payload, which lives for this call as well.
  }
  callback(&copy, context);
  return true;
}

DWORD RegistrationTable::Open(uintptr_t* client) {
  try {
    std::lock_guard<std::mutex> lock(mutex);
    uintptr_t id = nextClient;
    clients.emplace(id, Client{});
    ++nextClient;
    *client = id;
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

bool RegistrationTable::Has(uintptr_t client) {
  std::lock_guard<std::mutex> lock(mutex);
  return clients.count(client) != 0;
}

void RegistrationTable::Withdraw(Client& client) {
  if (client.registration == nullptr) return;
  client.registration->active.store(false);
  client.registration.reset();
  ++version;
}

DWORD RegistrationTable::Close(uintptr_t client) {
  std::shared_ptr<ClientGate> gate;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = clients.find(client);
    if (found == clients.end()) return ERROR_INVALID_HANDLE;
    if (found->second.gate->CalledFromOwnCallback()) {
      return RefuseFromOwnCallback("WlanCloseHandle");
    }
    gate = found->second.gate;
    Withdraw(found->second);
    clients.erase(found);
  }
  // Outside the lock: the callbacks waited for may open, register or close
  // other handles.
  gate->WaitIdle();
  return ERROR_SUCCESS;
}

DWORD RegistrationTable::Register(uintptr_t client, DWORD sources, BOOL ignoreDuplicate,
                                  WLAN_NOTIFICATION_CALLBACK callback, PVOID context,
                                  DWORD* previousSources) {
  const bool none = sources == WLAN_NOTIFICATION_SOURCE_NONE;
  if (!none && callback == nullptr) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<ClientGate> gate;
  try {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = clients.find(client);
    if (found == clients.end()) return ERROR_INVALID_HANDLE;
    Client& entry = found->second;
    if (none && entry.gate->CalledFromOwnCallback()) {
      return RefuseFromOwnCallback("WlanRegisterNotification(WLAN_NOTIFICATION_SOURCE_NONE)");
    }
    const DWORD previous = entry.registration == nullptr ? WLAN_NOTIFICATION_SOURCE_NONE
                                                         : entry.registration->sources();
    Target next;
    if (!none) {
      next = std::make_shared<Registration>(callback, context, sources, ignoreDuplicate != FALSE,
                                            entry.gate);
    }
    Withdraw(entry);
    entry.registration = std::move(next);
    ++version;
    if (previousSources != nullptr) *previousSources = previous;
    if (none) gate = entry.gate;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (gate != nullptr) gate->WaitIdle();
  return ERROR_SUCCESS;
}

std::vector<Target> RegistrationTable::Snapshot() {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<Target> targets;
  targets.reserve(clients.size());
  for (const auto& entry : clients) {
    if (entry.second.registration != nullptr) targets.push_back(entry.second.registration);
  }
  return targets;
}

uint64_t RegistrationTable::Version() {
  std::lock_guard<std::mutex> lock(mutex);
  return version;
}

std::size_t RegistrationTable::Clients() {
  std::lock_guard<std::mutex> lock(mutex);
  return clients.size();
}

std::size_t RegistrationTable::Registrations() {
  std::lock_guard<std::mutex> lock(mutex);
  std::size_t count = 0;
  for (const auto& entry : clients) count += entry.second.registration != nullptr ? 1 : 0;
  return count;
}

void RegistrationTable::Clear() {
  std::map<uintptr_t, Client> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& entry : clients) Withdraw(entry.second);
    dropped.swap(clients);
  }
  for (auto& entry : dropped) {
    if (!entry.second.gate->CalledFromOwnCallback()) entry.second.gate->WaitIdle();
  }
}

}  // namespace wlanstandin
