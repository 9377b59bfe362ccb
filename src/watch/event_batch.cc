#include "watch/event_batch.h"

#include <utility>

namespace wlanwatch {

void ChunkList::Put(std::unique_ptr<EventChunk> chunk) {
  chunk->next = std::move(first);
  first = std::move(chunk);
  ++count;
}

std::unique_ptr<EventChunk> ChunkList::Take() {
  if (!first) return std::make_unique<EventChunk>();
  std::unique_ptr<EventChunk> chunk = std::move(first);
  first = std::move(chunk->next);
  --count;
  return chunk;
}

void ChunkList::Splice(ChunkList& from, std::size_t most) {
  while (count < most && from.first) Put(from.Take());
}

void ChunkList::Spill(std::size_t keep, ChunkList& to) {
  while (count > keep) to.Put(Take());
}

void ChunkList::Clear() {
  // One at a time: a long list is no deep recursion of destructors.
  while (first) first = std::move(first->next);
  count = 0;
}

EventBatch::~EventBatch() {
  // The events not taken yet are the only ones constructed.
  while (head) {
    std::size_t end = head.get() == tail ? tailIndex : EventChunk::kEvents;
    for (std::size_t i = headIndex; i < end; ++i) head->At(i)->~Event();
    headIndex = 0;
    head = std::move(head->next);
  }
}

void* EventBatch::NewChunk(ChunkList& spare) {
  std::unique_ptr<EventChunk> chunk = spare.Take();
  EventChunk* added = chunk.get();
  if (tail == nullptr) {
    head = std::move(chunk);
    headIndex = 0;
  } else {
    tail->next = std::move(chunk);
  }
  tail = added;
  tailIndex = 0;
  return tail->At(0);
}

void EventBatch::NewRun(uint64_t generation, uint64_t sequence) {
  runs.push_back({generation, sequence, 1});
}

void EventBatch::Pop(ChunkList& done) {
  // What the event holds (its adapter, its texts) goes with it.
  head->At(headIndex++)->~Event();
  --count;
  if (++runOffset == runs[runIndex].length) {
    ++runIndex;
    runOffset = 0;
  }
  if (count == 0) {
    // Empty: every chunk is done with, and the runs start again.
    std::unique_ptr<EventChunk> chunk = std::move(head);
    while (chunk) {
      std::unique_ptr<EventChunk> rest = std::move(chunk->next);
      done.Put(std::move(chunk));
      chunk = std::move(rest);
    }
    tail = nullptr;
    headIndex = 0;
    tailIndex = 0;
    runs.clear();
    runIndex = 0;
    return;
  }
  if (headIndex == EventChunk::kEvents) {
    std::unique_ptr<EventChunk> rest = std::move(head->next);
    done.Put(std::move(head));
    head = std::move(rest);
    headIndex = 0;
  }
}

void EventBatch::Swap(EventBatch& other) noexcept {
  std::swap(head, other.head);
  std::swap(tail, other.tail);
  std::swap(headIndex, other.headIndex);
  std::swap(tailIndex, other.tailIndex);
  std::swap(count, other.count);
  std::swap(runs, other.runs);
  std::swap(runIndex, other.runIndex);
  std::swap(runOffset, other.runOffset);
}

}  // namespace wlanwatch
