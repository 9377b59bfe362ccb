// The system clock, read between its own reads through the CPU's tick
// counter: on x86-64 a counter read costs about a third of a system clock
// read, and an event's time only needs the millisecond. The system clock is
// read again once a window has passed since the last read, so a step of
// the clock shows within one window; until the counter's rate is known, and
// wherever the system does not keep the counter steady across cores, every
// read is the system clock's.
#pragma once

#include <atomic>
#include <cstdint>

namespace wifi {

class TickClock {
 public:
  using TickSource = uint64_t (*)();
  using NsSource = int64_t (*)();

  // How long a system clock read stands for later ones.
  static constexpr int64_t kWindowNs = 1000000;
  // The span over which two successive rates must agree before either is
  // used; each is measured over at least this much.
  static constexpr int64_t kCalibrationNs = 5000000;

  // `ticks` may be null (no counter); `trusted`: the system keeps it steady
  // and in step across cores.
  TickClock(TickSource ticks, NsSource system, bool trusted)
      : ticks(ticks), system(system), usable(ticks != nullptr && trusted) {}

  // The system clock, ns since the epoch, as of now. Inline: once per
  // event, on the backend's thread.
  int64_t Now() {
    if (!usable) return system();
    // Acquire loads, no fence: the second look at the sequence cannot move
    // above them, and an anchor being written shows as a changed sequence
    // (the anchor's stores release the odd number before them).
    uint32_t seen = sequence.load(std::memory_order_acquire);
    uint64_t at = anchorTicks.load(std::memory_order_acquire);
    int64_t ns = anchorNs.load(std::memory_order_acquire);
    uint64_t window = windowTicks.load(std::memory_order_acquire);
    double rate = nsPerTick.load(std::memory_order_relaxed);
    if ((seen & 1) == 0 && seen == sequence.load(std::memory_order_relaxed) && window != 0) {
      // Unsigned: a counter behind the anchor (another core's, or after a
      // suspend) is past the window too.
      uint64_t elapsed = ticks() - at;
      if (elapsed < window) return ns + static_cast<int64_t>(static_cast<double>(elapsed) * rate);
    }
    return Sample();
  }

  // A system read, as Now makes past its window: one sample towards the
  // rate while it is unknown. Usable: whether the counter is used at all;
  // Calibrated: whether its rate is known.
  int64_t Sample();
  bool Usable() const { return usable; }
  bool Calibrated() const { return windowTicks.load(std::memory_order_acquire) != 0; }

  // This machine's counter (null where there is none we read), and whether
  // the system trusts it as its own clock source (Linux: `tsc`). Read once.
  static TickSource MachineTicks();
  static bool MachineTrustsTicks();

 private:
  // A system clock read between two counter reads; `*at` is their middle,
  // or 0 where they lie too far apart to tell when the read happened.
  int64_t Read(uint64_t* at);
  void Calibrate(uint64_t at, int64_t ns);
  void Publish(uint64_t at, int64_t ns);

  const TickSource ticks;
  const NsSource system;
  const bool usable;

  // The last system read and its counter value, behind a sequence number
  // (odd while written): any thread reads them without a lock.
  std::atomic<uint32_t> sequence{0};
  std::atomic<uint64_t> anchorTicks{0};
  std::atomic<int64_t> anchorNs{0};
  // 0 until the rate is known.
  std::atomic<uint64_t> windowTicks{0};
  std::atomic<double> nsPerTick{0};

  // The rate's measurement, by whichever thread holds the flag.
  std::atomic_flag calibrating = ATOMIC_FLAG_INIT;
  uint64_t baseTicks = 0;
  int64_t baseNs = 0;
  double lastRate = 0;
};

}  // namespace wifi
