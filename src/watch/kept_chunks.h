// How many chunks an environment's queue keeps for the next pushes once a
// batch is delivered: as many as the largest batch of the last stretch
// used, so that a burst like the one before fills chunks already touched
// (no page faults, no zeroing on the OS's thread), and a few once batches
// stay small again, so that a burst's memory goes back.
//
// Counted in batches, not time: nothing runs while no event comes, and a
// queue left after a burst keeps at most one bound's worth.
#pragma once

#include <cstddef>

namespace wlanwatch {

class KeptChunks {
 public:
  // `least`: kept whatever the batches; `most`: never more (the chunks of
  // a full queue); `stretch`: batches smaller than the cap, one after
  // another, before the cap falls to the largest of them.
  KeptChunks(std::size_t least, std::size_t most, std::size_t stretch)
      : least(least), most(most), stretch(stretch), cap(least) {}

  // A batch of `used` chunks was delivered: how many to keep now.
  std::size_t Delivered(std::size_t used);

 private:
  const std::size_t least;
  const std::size_t most;
  const std::size_t stretch;
  std::size_t cap;
  std::size_t smaller = 0;  // batches below the cap since it was set
  std::size_t largest = 0;  // the largest of them
};

}  // namespace wlanwatch
