// What a backend offers the watcher: events pushed from the backend's own
// thread, the news that its session is gone, and the adapters as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/event/wifi_event.h"

namespace wifi {

// Called on the backend's thread; must not block, throw, or call back
// into the source.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void OnEvent(const Event& event) = 0;
  // The same, for an event the backend has no further use for: a sink may
  // take what it holds (no copy of its shared parts) instead.
  virtual void TakeEvent(Event&& event) { OnEvent(event); }
  // The session is gone (the service stopped, the handle died): `call` is
  // the system call that showed it and `result` its error (Windows' code,
  // or the errno on Linux). No event follows.
  virtual void OnLost(const char* call, uint32_t result) = 0;

  // A lock that every call above takes anyway, or null. A source that
  // must keep its notifications in one order may decode under it, and
  // then hand them over with the Locked forms below, holding it: one lock
  // per notification instead of two. A sink that lends one overrides both
  // forms; the lock outlives the sink.
  virtual std::mutex* DeliveryLock() { return nullptr; }
  virtual void TakeEventLocked(Event&& event) { TakeEvent(std::move(event)); }
  virtual void OnLostLocked(const char* call, uint32_t result) { OnLost(call, result); }
};

// Why a source could not open: the call that failed and its result.
struct OpenFailure {
  const char* call = nullptr;  // null: opened
  uint32_t result = 0;
};

// One adapter as it is now, for interfaces() and the watcher's 'ready'.
struct AdapterState {
  std::shared_ptr<const Adapter> adapter;
  const char* state = "unknown";  // "connected", "disconnected", ...
  uint8_t ssidLength = 0;
  bool hasSsid = false;
  bool hasBssid = false;
  uint8_t ssid[32] = {};
  uint8_t bssid[6] = {};
  std::shared_ptr<const std::string> profile;
  // Why the connection's network fields are null though connected: the OS
  // withholds them ("location": no location consent); null: not withheld.
  const char* withheld = nullptr;
  // The radio's switches, with `hasRadio`; without, the OS could not say.
  bool hasRadio = false;
  RadioState software = RadioState::kUnknown;
  RadioState hardware = RadioState::kUnknown;
};

class EventSource {
 public:
  virtual ~EventSource() = default;
  // Starts delivering to `sink` until Close; the sink outlives the source.
  virtual OpenFailure Open(EventSink* sink) = 0;
  // Stops: once it returns, the sink is never called again. Never called
  // on the backend's thread, and with no lock held that OnEvent takes.
  virtual void Close() = 0;
  // The adapters as they are now; may block (a worker thread calls it).
  virtual OpenFailure Query(std::vector<AdapterState>* adapters) = 0;

  // The adapters the source knows while open, from what it keeps (no
  // system call): a JS thread calls it to resolve a watcher's filter.
  virtual std::vector<std::shared_ptr<const Adapter>> Known() { return {}; }
  // Whether the open session still works, for a source that cannot be told
  // otherwise that its service dropped it (Probes() says whether it checks
  // anything). A failure with `call` set means gone: the caller reports the
  // loss and closes it. On a thread of the caller's own, while open, never
  // at once with Close.
  virtual bool Probes() const { return false; }
  virtual OpenFailure Probe() { return {}; }
  // What the open session is denied, so that its events lack it: "location"
  // (the access points, the disconnections' reasons) or null. JS thread.
  virtual const char* Withheld() { return nullptr; }
  // Why the open session's radio records cannot come, for a source that
  // reads the radios apart from its session (Linux: /dev/rfkill): the call
  // that failed and its error; `call` null when they come. JS thread.
  virtual OpenFailure RadioUnavailable() { return {}; }
};

}  // namespace wifi
