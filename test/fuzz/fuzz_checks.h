// What both fuzz targets share: a check that stops the run with a report
// libFuzzer keeps as a crash, and copies of the input that end exactly
// where the input ends, so that AddressSanitizer reports any read past it.
#pragma once

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// Not assert(): the fuzz build may define NDEBUG, and these must always run.
#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)

namespace fuzz {

// `size` bytes in a heap block of their own that ends right after them,
// starting `shift` bytes into the block. A shift of 1 puts every message of
// the datagram at an odd address, where UndefinedBehaviorSanitizer reports
// a load that assumes alignment; the bytes before the copy are poisoned as
// far as AddressSanitizer's 8-byte granules allow.
class ExactCopy {
 public:
  ExactCopy(const uint8_t* data, std::size_t size, std::size_t shift = 0)
      : block(new uint8_t[shift + size]), shift(shift), size(size) {
    if (size != 0) std::memcpy(block.get() + shift, data, size);
    ASAN_POISON_MEMORY_REGION(block.get(), shift);
  }
  ExactCopy(const ExactCopy&) = delete;
  ExactCopy& operator=(const ExactCopy&) = delete;
  ~ExactCopy() { ASAN_UNPOISON_MEMORY_REGION(block.get(), shift); }

  const uint8_t* data() const { return block.get() + shift; }
  std::size_t length() const { return size; }

 private:
  std::unique_ptr<uint8_t[]> block;
  std::size_t shift;
  std::size_t size;
};

// A cut point that follows from the input alone, as libFuzzer needs a run
// to be repeatable: FNV-1a of the bytes, in 0..size.
inline std::size_t CutPoint(const uint8_t* data, std::size_t size) {
  uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash % (size + 1);
}

// Whether `needle` occurs in the input: a value the parser reports must have
// come from the bytes it was given.
inline bool Contains(const uint8_t* data, std::size_t size, const void* needle, std::size_t n) {
  if (n > size) return false;
  for (std::size_t i = 0; i + n <= size; ++i) {
    if (std::memcmp(data + i, needle, n) == 0) return true;
  }
  return false;
}

}  // namespace fuzz
