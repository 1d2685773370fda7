// A clock for tests: it shows whatever the test sets.
#pragma once

#include "platform/clock.h"

namespace folvane {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(ClockReading reading = {}) : reading_(reading) {}
  void set(ClockReading reading) { reading_ = reading; }
  ClockReading now() override { return reading_; }

 private:
  ClockReading reading_;
};

}  // namespace folvane
