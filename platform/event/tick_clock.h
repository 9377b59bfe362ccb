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

  // The system clock, ns since the epoch, as of now.
  int64_t Now();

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
