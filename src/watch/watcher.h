// One watcher's choices and where it stands, on its environment's JS thread
// alone: which events it takes (those after its start, its adapter, the
// duplicate rule), what it has been told, and its listener-side function.
#pragma once

#include <napi.h>

#include <cstdint>
#include <cstring>

#include "platform/event/wifi_event.h"

namespace wlanwatch {

struct WatcherOptions {
  bool ignoreDuplicates = true;
  bool persistent = true;
  bool hasInterface = false;
  uint8_t interfaceId[16] = {};
};

struct Watcher {
  Watcher(Napi::Function deliverFunction, const WatcherOptions& options)
      : deliver(Napi::Persistent(deliverFunction)), options(options) {}

  // Takes the event of this sequence number? Called for each queued event
  // in order, also those it then filters out: the duplicate rule is judged
  // over every adapter, as Windows' one registration judges it.
  bool Takes(const wifi::Event& event, uint64_t sequence) {
    if (sequence <= startSequence) return false;
    // A repeat is dropped only when this watcher saw the notification it
    // repeats: one that started in between gets it.
    bool repeat = event.repeats && lastSeen != 0 && lastSeen + 1 == sequence;
    lastSeen = sequence;
    if (options.ignoreDuplicates && repeat) return false;
    if (!options.hasInterface) return true;
    return event.adapter &&
           std::memcmp(event.adapter->id, options.interfaceId, sizeof options.interfaceId) == 0;
  }

  // JS: deliver(what, value), `what` an EnvironmentQueue::Delivery: a
  // record, the count dropped, or { call, result } of the session's loss.
  Napi::FunctionReference deliver;
  const WatcherOptions options;

  // The session it joined: counted there while `member`. Started: it is in
  // its environment's list, and takes events after `startSequence`.
  uint64_t generation = 0;
  bool member = false;
  bool started = false;
  bool closed = false;
  bool refed = false;
  bool toldLost = false;
  uint64_t startSequence = 0;
  uint64_t lastSeen = 0;     // 0: none yet
  uint64_t droppedSeen = 0;  // the environment's drop count it has been told of
};

}  // namespace wlanwatch
