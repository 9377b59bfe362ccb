// Events in the order they were queued, in chunks of a fixed size: pushed
// at the back, taken from the front. A chunk is never moved or grown, so a
// push copies one event and nothing else, and a taken chunk is handed
// back whole (the environment's queue keeps a few and frees the rest).
// The session's generation and sequence number of each event are kept per
// run of consecutive numbers (a run ends only where events were dropped or
// the session changed), not per event.
//
// Not thread-safe: the environment's queue guards the batch that fills
// under its mutex, and delivers the one it took on the JS thread alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/event/wifi_event.h"

namespace wlanwatch {

// Room for events, not events: a batch constructs each in place as it is
// pushed and destroys it as it is taken, so a new chunk is not zeroed and a
// push is one move, not an assignment over an event left behind.
struct EventChunk {
  static constexpr std::size_t kEvents = 256;  // 16 KB: below malloc's mmap threshold
  // User-provided: make_unique leaves the room as it finds it.
  EventChunk() {}  // NOLINT(modernize-use-equals-default)
  wifi::Event* At(std::size_t index) { return reinterpret_cast<wifi::Event*>(room) + index; }
  const wifi::Event* At(std::size_t index) const {
    return reinterpret_cast<const wifi::Event*>(room) + index;
  }

  alignas(wifi::Event) unsigned char room[kEvents * sizeof(wifi::Event)];
  std::unique_ptr<EventChunk> next;
};

// Chunks not in use, for the next pushes; a list through their `next`.
class ChunkList {
 public:
  ChunkList() = default;
  ChunkList(const ChunkList&) = delete;
  ChunkList& operator=(const ChunkList&) = delete;
  ChunkList(ChunkList&&) = default;
  ChunkList& operator=(ChunkList&&) = default;
  ~ChunkList() { Clear(); }

  std::size_t size() const { return count; }
  void Put(std::unique_ptr<EventChunk> chunk);
  // A chunk from the list, else a new one.
  std::unique_ptr<EventChunk> Take();
  // Moves up to `most` chunks from `from` to this list.
  void Splice(ChunkList& from, std::size_t most);
  // Moves the chunks past the first `keep` to `to`.
  void Spill(std::size_t keep, ChunkList& to);
  void Clear();

 private:
  std::unique_ptr<EventChunk> first;
  std::size_t count = 0;
};

class EventBatch {
 public:
  EventBatch() = default;
  EventBatch(const EventBatch&) = delete;
  EventBatch& operator=(const EventBatch&) = delete;
  ~EventBatch();

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }

  // A new chunk, when one is needed, comes from `spare`. Returns the
  // batch's copy of the event.
  // Inline where the tail chunk has room and the run goes on: once per
  // notification, on the OS's thread.
  wifi::Event& Push(wifi::Event&& event, uint64_t generation, uint64_t sequence, ChunkList& spare) {
    void* room =
        tail != nullptr && tailIndex != EventChunk::kEvents ? tail->At(tailIndex) : NewChunk(spare);
    if (runs.empty() || !runs.back().Continues(generation, sequence)) {
      NewRun(generation, sequence);
    } else {
      ++runs.back().length;
    }
    auto* kept = new (room) wifi::Event(std::move(event));
    ++tailIndex;
    ++count;
    return *kept;
  }

  // The first event, its session's generation and its sequence number.
  const wifi::Event& Front() const { return *head->At(headIndex); }
  uint64_t FrontGeneration() const { return runs[runIndex].generation; }
  uint64_t FrontSequence() const { return runs[runIndex].first + runOffset; }
  // Takes the first event; a chunk left empty goes to `done`.
  void Pop(ChunkList& done);

  void Swap(EventBatch& other) noexcept;

 private:
  // A chunk from `spare` at the tail; the place for the next event in it.
  void* NewChunk(ChunkList& spare);
  // A run of one event: where events were dropped or the session changed.
  void NewRun(uint64_t generation, uint64_t sequence);

  struct Run {
    uint64_t generation;
    uint64_t first;
    uint64_t length;
    bool Continues(uint64_t g, uint64_t sequence) const {
      return generation == g && first + length == sequence;
    }
  };

  std::unique_ptr<EventChunk> head;
  EventChunk* tail = nullptr;
  std::size_t headIndex = 0;  // the first event in `head`
  std::size_t tailIndex = 0;  // the next free place in `tail`
  std::size_t count = 0;
  std::vector<Run> runs;
  std::size_t runIndex = 0;  // the first event's run
  uint64_t runOffset = 0;    // its place in that run
};

}  // namespace wlanwatch
