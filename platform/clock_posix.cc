#include <time.h>

#include "platform/clock.h"

namespace folvane {

namespace {

class PosixClock final : public Clock {
 public:
  ClockReading now() override {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local {};
    localtime_r(&ts.tv_sec, &local);
    ClockReading r;
    r.year = local.tm_year + 1900;
    r.month = local.tm_mon + 1;
    r.day = local.tm_mday;
    r.hour = local.tm_hour;
    r.minute = local.tm_min;
    // A leap second shows as the last second of its minute.
    r.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    r.nanosecond = ts.tv_nsec;
    return r;
  }
};

}  // namespace

Clock& hostClock() {
  static PosixClock clock;
  return clock;
}

}  // namespace folvane
