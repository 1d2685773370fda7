// The local clock, behind an interface so tests can set the time
// (platform/clock_fake.h).
#pragma once

namespace folvane {

struct ClockReading {
  int year = 1980;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
  long nanosecond = 0;  // the fraction of the second, 0..999,999,999
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() = 0;
};

// The host's local time of day.
Clock& hostClock();

}  // namespace folvane
