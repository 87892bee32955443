// A periodic ticker that keeps at most one pending tick: when the work between two waits
// outlasts the interval, the next wait returns at once and further missed ticks are dropped.
#pragma once

#include <chrono>

namespace karu {

class Ticker {
 public:
  using Clock = std::chrono::steady_clock;

  // Ticks at start + interval, start + 2 * interval, ...
  Ticker(Clock::duration interval, Clock::time_point start) : interval_(interval), next_(start + interval) {}

  // The moment the next cycle starts when asked at now: the pending tick's time when one is
  // already due (the caller starts at once), else the next tick. Consumes that tick.
  Clock::time_point Next(Clock::time_point now) {
    Clock::time_point due = next_;
    if (now >= next_) {
      // Drop every further tick that has passed; keep the phase.
      auto missed = (now - next_) / interval_;
      next_ += interval_ * (missed + 1);
      return now;
    }
    next_ += interval_;
    return due;
  }

 private:
  Clock::duration interval_;
  Clock::time_point next_;
};

}  // namespace karu
