/*
 * Builds each value afresh as a Text: the command tail from the environment's argument list, the
 * date and the time each from its own reading of the environment's clock.
 */
#include "runtime/system_values.h"

#include <cstdio>
#include <new>

#include "platform/clock.h"
#include "platform/environment.h"

namespace folvane {

Text readCommandTail(CallSite site) {
  Text tail;
  try {
    const auto& arguments = environment().arguments;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      // Tests the index, not whether tail is empty, so an empty first argument still adds its
      // blank: "" and "x" give " x".
      if (i > 0) tail += ' ';
      tail += arguments[i];
    }
  } catch (const std::bad_alloc&) {
    raiseError(err::outOfStringSpace, site);
  }

  std::size_t start = 0;
  while (start < tail.size() && tail[start] == ' ') ++start;
  std::size_t end = start;
  while (end < tail.size() && tail[end] != '\r' && tail[end] != '\0') ++end;
  if (end - start > static_cast<std::size_t>(kMaxTextLength)) {
    raiseError(err::outOfStringSpace, site);
  }

  Text result = makeText(std::string_view(tail).substr(start, end - start), site);
  // A plain range test, whatever the locale: bytes above 127 stay unchanged.
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

Text currentDate(CallSite site) {
  const ClockReading now = environment().clock->now();
  char text[16];
  // The remainders bound each field's width, so the text fits its 16 bytes.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.month % 100, now.day % 100,
                now.year % 10000);
  return makeText(text, site);
}

Text currentTime(CallSite site) {
  const ClockReading now = environment().clock->now();
  int hour = now.hour;
  int minute = now.minute;
  int second = now.second;
  // The carry runs upward: 10:59:59 and 600'000'000 ns gives second 60, then minute 60, and ends
  // as 11:00:00.
  if (now.nanosecond >= 500'000'000L) {
    if (++second == 60) {
      second = 0;
      if (++minute == 60) {
        minute = 0;
        ++hour;
      }
    }
  }
  if (hour == 24) {
    hour = 23;
    minute = 59;
    second = 59;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  return makeText(text, site);
}

}  // namespace folvane
