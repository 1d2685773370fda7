#include "runtime/print_output.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/console.h"
#include "runtime/file_channel.h"
#include "runtime/file_channels.h"

namespace folvane {

namespace {

// 255: a channel that never breaks a line.
constexpr int kNoWidth = 255;

// How the items of an output statement go out.
enum class Route : std::uint8_t {
  // A disk file without a line width: no line is ever broken there and a
  // zone advance never ends one, so each item is one step of the channel,
  // and nothing is left to the statement's end.
  file,
  // A device without a line width: the same steps; the statement's end
  // writes out what the device's buffer holds.
  device,
  // A file with a line width, a device or not: the fit rule before each
  // item, against the channel's column.
  fileWithWidth,
  // The console: the fit rule against the screen's width.
  console,
};

// The one decision of how an item goes out on a file channel, from its line
// width and its device flag.
constexpr Route fileRoute(int width, bool isDevice) {
  if (width != kNoWidth) return Route::fileWithWidth;
  return isDevice ? Route::device : Route::file;
}

// The file number of the current output statement's channel; 0: the console.
int gCurrent = 0;
// The route of the current statement, decided once, when its channel is
// selected. It cannot go stale (print_output.h): the width and the device
// flag it follows from are fixed from the channel's open to its close, and
// the channel stays open to the statement's end.
Route gRoute = Route::console;

// Whether gRoute still follows from the current channel as the channel
// table has it now.
[[maybe_unused]] bool routeHolds() noexcept {
  if (gCurrent == 0) return gRoute == Route::console;
  ChannelInfo info{};
  return channelInfo(gCurrent, &info) && info.mode == FileMode::output &&
         fileRoute(info.width, info.isDevice) == gRoute;
}

// The route of the current statement; checked in builds with assertions.
inline Route currentRoute() {
  assert(routeHolds());
  return gRoute;
}

constexpr std::string_view kBlanks =
    "                                                                "
    "                                                                "
    "                                                                "
    "                                                                ";

struct Place {
  int width;
  int position;
};

Place placeOf(int channel, CallSite site) {
  if (channel == 0) return {consoleWidth(), consolePosition()};
  ChannelInfo info{};
  if (!channelInfo(channel, &info)) raiseError(err::badFileNameOrNumber, site);
  return {info.width, info.column};
}

void put(int channel, std::string_view bytes, CallSite site) {
  if (bytes.empty()) return;
  if (channel == 0) {
    writeConsoleBytes(bytes);
  } else {
    writeBytes(channel, bytes, site);
  }
}

void putBlanks(int channel, int count, CallSite site) {
  if (count <= 0) return;
  if (channel != 0) {
    writeBlanks(channel, static_cast<std::size_t>(count), site);
    return;
  }
  while (count > 0) {
    const int n = std::min(count, static_cast<int>(kBlanks.size()));
    put(channel, kBlanks.substr(0, static_cast<std::size_t>(n)), site);
    count -= n;
  }
}

constexpr std::string_view kFileLineEnd = "\r\n";

void lineEnd(int channel, CallSite site) {
  if (channel == 0) {
    consoleLineEnd();
  } else {
    writeBytes(channel, kFileLineEnd, site);
  }
}

bool fits(const Place& place, long long length) {
  return length <= 255 && place.position <= place.width && length <= place.width - place.position;
}

// The fit rule: a line end first when an item of this length does not fit
// on the rest of a line that already holds something.
void applyFitRule(int channel, const Place& place, long long length, CallSite site) {
  if (place.width == kNoWidth) return;
  if (!fits(place, length) && place.position > 0) lineEnd(channel, site);
}

void finishStatement(CallSite site) {
  const int channel = gCurrent;
  const Route route = currentRoute();
  gCurrent = 0;  // the console again, even when the flush below fails
  gRoute = Route::console;
  // Only a device has anything to do at the end of a statement; a file
  // with a line width may be one, and its channel knows.
  if (route == Route::device || route == Route::fileWithWidth) endOutputStatement(channel, site);
}

// The zone advance from the position an item left.
void advanceZone(int channel, const Place& place, CallSite site) {
  const int k = kZoneWidth - place.position % kZoneWidth;
  if (place.width == kNoWidth || fits(place, k + kZoneWidth)) {
    putBlanks(channel, k, site);
  } else if (place.position > 0) {
    lineEnd(channel, site);
  }
}

void applySeparator(int channel, ItemSeparator separator, CallSite site) {
  switch (separator) {
    case ItemSeparator::none:
      return;
    case ItemSeparator::endOfLine:
      lineEnd(channel, site);
      finishStatement(site);
      return;
    case ItemSeparator::nextZone:
      advanceZone(channel, placeOf(channel, site), site);
      return;
  }
}

// An item on the console or on a file with a line width: the fit rule
// first.
[[gnu::noinline]] void printItemByRule(std::string_view item, ItemSeparator separator,
                                       CallSite site) {
  const int channel = gCurrent;
  const Place place = placeOf(channel, site);
  applyFitRule(channel, place, static_cast<long long>(item.size()), site);
  if (channel != 0 && separator == ItemSeparator::endOfLine) {
    // The bytes of the item, then those of the line end, in one step.
    writeLine(channel, item, site);
    finishStatement(site);
    return;
  }
  if (channel != 0 && separator == ItemSeparator::nextZone) {
    // The write of the item tells the column its zone advance starts from.
    const int position = writeBytes(channel, item, site);
    advanceZone(channel, {place.width, position}, site);
    return;
  }
  put(channel, item, site);
  applySeparator(channel, separator, site);
}

// Every print item goes out here, the way its statement's route says. A
// file or a device without a line width, the report's case, first: each
// item is one step of the channel, and only the end of a line ends the
// statement.
inline void printItem(std::string_view item, ItemSeparator separator, CallSite site) {
  const Route route = currentRoute();
  if (route != Route::file && route != Route::device) {
    printItemByRule(item, separator, site);
    return;
  }
  const int channel = gCurrent;
  switch (separator) {
    case ItemSeparator::none:
      writeBytes(channel, item, site);
      return;
    case ItemSeparator::endOfLine:
      writeLine(channel, item, site);
      finishStatement(site);
      return;
    case ItemSeparator::nextZone:
      writeBytesToZone(channel, item, kZoneWidth, site);
      return;
  }
}

// A whole count's item: the sign character, its digits in plain decimal and
// a blank, written into `buf` (no text is made: the report prints one for
// every uploader). Returns the bytes of buf it takes.
std::string_view countItem(long long count, std::array<char, 24>& buf) {
  buf[0] = count < 0 ? '-' : ' ';
  const unsigned long long magnitude = count < 0 ? 0ULL - static_cast<unsigned long long>(count)
                                                 : static_cast<unsigned long long>(count);
  // 20 digits at most: with the sign and the blank, 22 of the 24 bytes.
  char* const end = std::to_chars(buf.data() + 1, buf.data() + buf.size() - 1, magnitude).ptr;
  *end = ' ';
  return {buf.data(), static_cast<std::size_t>(end + 1 - buf.data())};
}

}  // namespace

void selectOutput(int n, CallSite site) {
  // The channel table's own inline lookup: the report selects its file for
  // every file name it prints.
  const FileChannel& channel = openChannel(n, site);  // 52 when there is none
  if (channel.mode == FileMode::input) raiseError(err::badFileMode, site);
  gCurrent = n;
  gRoute = fileRoute(channel.width, channel.isDevice);
}

void printText(std::string_view text, ItemSeparator separator, CallSite site) {
  printItem(text, separator, site);
}

void printNumber(Number value, ItemSeparator separator, CallSite site) {
  Text item = numberText(value);
  item += ' ';
  printItem(item, separator, site);
}

void printCount(long long count, ItemSeparator separator, CallSite site) {
  // Every whole number up to 9,999,999 is exact as a Number, and its
  // numberText is its plain digits: the same item, without the rounding.
  std::array<char, 24> buf;
  printItem(countItem(count, buf), separator, site);
}

void printEachToZone(int n, std::span<const std::string_view> items, CallSite site) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    selectOutput(n, site);
    if (currentRoute() == Route::file) {
      // Nothing of these statements is left to their ends: the rest at once.
      writeEachToZone(n, items.subspan(i), kZoneWidth, site);
      finishStatement(site);
      return;
    }
    printItem(items[i], ItemSeparator::nextZone, site);
    finishStatement(site);
  }
}

void tabTo(int n, CallSite site) {
  const int channel = gCurrent;
  const Place place = placeOf(channel, site);
  int t = std::max(n - 1, 0);
  t %= std::max(place.width, 1);
  if (t >= place.position) {
    putBlanks(channel, t - place.position, site);
  } else {
    lineEnd(channel, site);
    putBlanks(channel, t, site);
  }
}

void printTab(int n, CallSite site) {
  tabTo(n, site);
  printText("", ItemSeparator::none, site);
}

void endStatement(CallSite site) { finishStatement(site); }

int abandonOutputStatement() noexcept {
  const int channel = gCurrent;
  gCurrent = 0;
  gRoute = Route::console;
  return channel;
}

void clearScreen() { clearConsoleScreen(); }

Text numberText(Number value) {
  Text out(1, value < 0 ? '-' : ' ');
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == 0) {
    out += '0';
    return out;
  }
  if (!std::isfinite(magnitude)) {
    out += std::isnan(magnitude) ? "NAN" : "INF";
    return out;
  }
  // 16 significant digits, correctly rounded: d.ddddddddddddddde[+-]x
  char buf[48];
  const auto result =
      std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 15);
  const std::string_view expansion(buf, static_cast<std::size_t>(result.ptr - buf));
  std::string digits(1, expansion[0]);
  digits.append(expansion.substr(2, 15));
  std::string_view exponentText = expansion.substr(expansion.find('e') + 1);
  const bool negativeExponent = exponentText[0] == '-';
  exponentText.remove_prefix(1);  // the sign, always present
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  if (negativeExponent) exponent = -exponent;

  // Round to 7 significant digits on the 8th.
  std::string d = digits.substr(0, 7);
  if (digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && d[static_cast<std::size_t>(i)] == '9') d[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      d = "1000000";
      ++exponent;
    } else {
      ++d[static_cast<std::size_t>(i)];
    }
  }
  d.erase(d.find_last_not_of('0') + 1);
  const int k = static_cast<int>(d.size());
  const int e = exponent - (k - 1);  // |value| = D x 10^e

  if (std::abs(e) <= 7 && k + e <= 7) {
    if (e >= 0) {
      out += d;
      out.append(static_cast<std::size_t>(e), '0');
    } else if (e > -k) {
      out.append(d, 0, static_cast<std::size_t>(k + e));
      out += '.';
      out.append(d, static_cast<std::size_t>(k + e));
    } else {
      out += '.';
      out.append(static_cast<std::size_t>(-(k + e)), '0');
      out += d;
    }
    return out;
  }
  out += d[0];
  if (k > 1) {
    out += '.';
    out.append(d, 1);
  }
  const int x = e + k - 1;
  out += 'E';
  out += x < 0 ? '-' : '+';
  const int ax = std::abs(x);
  if (ax < 10) out += '0';
  out += std::to_string(ax);
  return out;
}

}  // namespace folvane
