#include "runtime/system_values.h"

#include <gtest/gtest.h>

#include "platform/clock_fake.h"
#include "platform/environment.h"
#include "tests/support/run_state.h"

namespace folvane {
namespace {

using namespace std::string_literals;

class SystemValuesTest : public testsupport::RunStateTest {
 protected:
  SystemValuesTest() { env_.clock = &clock_; }

  void setArguments(std::vector<std::string> arguments) {
    environment().arguments = std::move(arguments);
  }

  FakeClock clock_;
};

TEST_F(SystemValuesTest, CommandTail) {
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      // The shell passes the blanks of a quoted argument on.
      {{"  /i callers.log /o Report.txt "}, "/I CALLERS.LOG /O REPORT.TXT "},
      {{"/i", "callers.log", "/o", "Report.txt"}, "/I CALLERS.LOG /O REPORT.TXT"},
      {{}, ""},
      {{"   "}, ""},
      {{"", "x"}, "X"},  // an empty argument still gets its blank, then dropped as leading
      {{"a\tb"}, "A\tB"},
      {{"ab\rcd"}, "AB"},
      {{"\xe9z"}, "\xe9Z"},  // only a..z change
      {{"/m", "x"}, "/M X"},
  };
  for (const auto& c : cases) {
    setArguments(c.arguments);
    EXPECT_EQ(readCommandTail(), c.expected);
  }
}

TEST_F(SystemValuesTest, DateAndTimeFromTheClock) {
  const struct {
    ClockReading reading;
    std::string date;
    std::string time;
  } cases[] = {
      {{2026, 3, 5, 9, 5, 7, 490'000'000}, "03-05-2026", "09:05:07"},
      {{2026, 3, 5, 9, 5, 7, 500'000'000}, "03-05-2026", "09:05:08"},
      {{2026, 12, 31, 10, 59, 59, 600'000'000}, "12-31-2026", "11:00:00"},
      {{1994, 1, 2, 0, 0, 0, 0}, "01-02-1994", "00:00:00"},
      {{1999, 12, 31, 23, 59, 59, 499'999'999}, "12-31-1999", "23:59:59"},
      // The last half second of a day does not carry into hour 24.
      {{1999, 12, 31, 23, 59, 59, 500'000'000}, "12-31-1999", "23:59:59"},
      {{1999, 12, 31, 23, 59, 59, 999'999'999}, "12-31-1999", "23:59:59"},
  };
  for (const auto& c : cases) {
    clock_.set(c.reading);
    EXPECT_EQ(currentDate(), c.date);
    EXPECT_EQ(currentTime(), c.time);
  }
}

}  // namespace
}  // namespace folvane
