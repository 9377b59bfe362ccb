// The kernel's Wi-Fi stack through nl80211 (generic netlink): scans,
// connections, roams, disconnections and station interfaces of every Wi-Fi
// interface of the machine, made into neutral Wi-Fi events
// (event_maker.h) on the backend's own thread. Plain sockets and the
// kernel's headers only, so that the library loads on any Linux.
//
// Listeners may be many (the first module never closes its sessions), so
// what they cost the kernel stays fixed: one socket joined to nl80211's
// scan, mlme and config groups and the controller's notify group, filtered
// in the kernel (event_filter.h), and one reader thread serve them all; the
// reader hands every event to each listener in turn, and follows nl80211
// when the stack is reloaded. The same reader follows the radios' switches
// on /dev/rfkill (rfkill_events.h), where it can be opened. Errors are
// errno values.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "event_maker.h"
#include "nl80211_messages.h"
#include "platform/event/wifi_event.h"

namespace wlannl {

// The interfaces as the kernel lists them now (and, for a connected station,
// the BSSID it is associated with), not yet named by adapters; none when
// nl80211 (`family` 0) is gone, nothing when the kernel could not be asked.
std::optional<std::vector<InterfaceState>> DumpInterfaces(uint16_t family);

// Whether nl80211 (`family`) lists a wiphy, which it does of this network
// namespace's alone; nothing when the kernel could not be asked.
std::optional<bool> HasWiphy(uint16_t family);

// The interfaces of the nl80211 family there is now: 0, or why the kernel
// could not say.
int CurrentInterfaces(std::vector<InterfaceState>& interfaces);

// Whether the kernel has nl80211 now: 0, or why not (ENOENT: no Wi-Fi
// driver loaded), asked on a socket that is closed again.
int Nl80211Present();

class Listener {
 public:
  virtual ~Listener() = default;
  // On the reader's thread, the events of one message in order; must not
  // call Remove.
  virtual void OnEvents(const std::vector<wifi::Event>& events) noexcept = 0;
};

class Nl80211Backend {
 public:
  // One per process, never destroyed: its reader thread may still be calling
  // back while the process exits.
  static Nl80211Backend& Instance();

  // Makes sure that the shared socket is there, joined, and lets through
  // `commands` (sorted); the first call opens it and starts the reader.
  // Whatever the kernel sends once it returns reaches a listener added
  // after it: the reader looks at the listeners only once a datagram has
  // arrived.
  int Listen(const std::vector<uint8_t>& commands);
  void Add(Listener* listener);
  // The station adapters as the reader knows them, with no system call:
  // those its events name. Empty before the first Listen.
  std::vector<std::shared_ptr<const wifi::Adapter>> Known();
  // Once it returns, the listener is never called again; never called on
  // the reader's thread.
  void Remove(Listener* listener);
  // Why /dev/rfkill could not be opened by the first Listen (ENOENT,
  // EACCES, ...), so that no radio event comes; 0 when it is read.
  int RadioUnavailable();
  // The first time the interfaces are read (the backend's start, or a
  // listing): whether nl80211 (`family`), though it answers, lists no
  // wiphy while the machine has some (machine_wiphys.h). Then this
  // process's network namespace holds none of its radios, and no session
  // hears anything.
  void CheckNamespace(uint16_t family, const std::vector<InterfaceState>& interfaces);
  // True once, for the first caller, when CheckNamespace found so.
  bool TakeNamespaceNotice();

 private:
  Nl80211Backend() = default;
  // With `setup` held: widens the socket's filter to pass `commands` too
  // (sorted); it never narrows.
  int PassLocked(const std::vector<uint8_t>& commands);
  // With `setup` held: joins the groups of the nl80211 family there is now;
  // `id` is its id, 0 where there is none.
  int SyncLocked(uint16_t& id);
  // For the reader, once the family may have changed: SyncLocked's id.
  uint16_t Resync();
  // `family`: the id of the family joined when the reader starts;
  // `linkFd`: the links' socket, `rfkillFd` /dev/rfkill, -1 where there is
  // none.
  void Read(int fd, int linkFd, int rfkillFd, uint16_t family);
  // One datagram of the links' socket, once it is readable.
  void ReadLinks(int linkFd, std::vector<uint8_t>& buffer, EventMaker& maker);
  // What /dev/rfkill holds, once it is readable; false once it can no
  // longer be read.
  bool ReadRadio(int rfkillFd, EventMaker& maker);
  void Deliver(const std::vector<wifi::Event>& events);
  // The reader's view of the adapters, for Known.
  void Publish();

  // Held while the shared socket is set up or joined again; the kernel is
  // waited for, so not the listeners' lock.
  std::mutex setup;
  int listenFd = -1;  // guarded by `setup`
  FamilyInfo joined;  // guarded by `setup`; id 0 while there is no nl80211
  // Set by the first Listen; read without `setup`, which a Listen holds
  // while it waits for the kernel.
  std::atomic<int> rfkillError{0};
  // Whether the kernel filters the socket, and the nl80211 commands it lets
  // through (sorted); guarded by `setup`.
  bool filtered = false;
  std::vector<uint8_t> passed;

  // Made by the first Listen, before the reader starts; the reader's from
  // then on.
  std::unique_ptr<EventMaker> maker;
  std::mutex knownMutex;
  std::vector<std::shared_ptr<const wifi::Adapter>> known;  // guarded by knownMutex

  std::mutex listenersMutex;
  std::condition_variable calledOut;
  std::vector<Listener*> listeners;  // guarded by listenersMutex
  Listener* calling = nullptr;       // guarded by listenersMutex: the one in a call

  std::atomic<bool> namespaceChecked{false};
  std::atomic<bool> namespaceNotice{false};
};

}  // namespace wlannl
