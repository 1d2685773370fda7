// The local clock on Windows: the system's local time, to the millisecond.
#include <windows.h>

#include "platform/clock.h"

namespace folvane {

namespace {

class WindowsClock final : public Clock {
 public:
  ClockReading now() override {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    ClockReading r;
    r.year = local.wYear;
    r.month = local.wMonth;
    r.day = local.wDay;
    r.hour = local.wHour;
    r.minute = local.wMinute;
    r.second = local.wSecond > 59 ? 59 : local.wSecond;
    r.nanosecond = static_cast<long>(local.wMilliseconds) * 1'000'000L;
    return r;
  }
};

}  // namespace

Clock& hostClock() {
  static WindowsClock clock;
  return clock;
}

}  // namespace folvane
