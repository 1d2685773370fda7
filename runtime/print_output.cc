#include "runtime/print_output.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstdint>

#include "runtime/console.h"
#include "runtime/file_channel.h"
#include "runtime/file_channels.h"
#include "runtime/output_statement.h"
#include "runtime/run_state.h"

namespace folvane {

// How the items of an output statement go out: one route for the console,
// and one for each kind of file channel (see fileRoute below). A statement
// takes its route when its channel is selected and keeps it to its end.
struct PrintRoute {
  // An item and its separator; an end of line ends the statement.
  void (*item)(int channel, std::string_view item, ItemSeparator separator, const CallSite& site);
  // A tab to column n of the line (tabTo).
  void (*tab)(int channel, int n, const CallSite& site);
  // Whether the statement's end is an end on the channel too
  // (endOutputStatement: a device writes out what its buffer holds), after
  // the console is the current channel again.
  bool endsOnChannel;
};

namespace {

// 255: a channel that never breaks a line.
constexpr int kNoWidth = 255;

OutputStatement& statement() { return runState().statement; }

// Ends the current statement: the console is the current channel again,
// even when what its route leaves to the end (a device's flush) fails.
void finishStatement(const CallSite& site);

// ---------------------------------------------------------------------------
// The place of the next byte on a line, and the fit rule.

struct Place {
  int width;
  int position;
};

bool fits(const Place& place, long long length) {
  return length <= 255 && place.position <= place.width && length <= place.width - place.position;
}

// The fit rule: a line end first when an item of this length does not fit
// on the rest of a line that already holds something. Only a route with a
// line width asks.
bool needsLineEnd(const Place& place, long long length) {
  return !fits(place, length) && place.position > 0;
}

// The tab stop of tabTo(n) on a line of this width: a column past the
// width wraps round.
int tabStop(const Place& place, int n) { return std::max(n - 1, 0) % std::max(place.width, 1); }

// ---------------------------------------------------------------------------
// The console: the fit rule against the screen's width, which is always a
// line width (at most 254, runtime/console.h).

constexpr std::string_view kBlanks =
    "                                                                "
    "                                                                "
    "                                                                "
    "                                                                ";

Place consolePlace() { return {consoleWidth(), consolePosition()}; }

void consoleBlanks(int count) {
  while (count > 0) {
    const int n = std::min(count, static_cast<int>(kBlanks.size()));
    writeConsoleBytes(kBlanks.substr(0, static_cast<std::size_t>(n)));
    count -= n;
  }
}

// The zone advance from the place an item left.
void consoleZone(const Place& place) {
  const int k = kZoneWidth - place.position % kZoneWidth;
  if (fits(place, k + kZoneWidth)) {
    consoleBlanks(k);
  } else if (place.position > 0) {
    consoleLineEnd();
  }
}

void consoleItem(int, std::string_view item, ItemSeparator separator, const CallSite& site) {
  if (needsLineEnd(consolePlace(), static_cast<long long>(item.size()))) consoleLineEnd();
  if (!item.empty()) writeConsoleBytes(item);
  switch (separator) {
    case ItemSeparator::none:
      return;
    case ItemSeparator::endOfLine:
      consoleLineEnd();
      finishStatement(site);
      return;
    case ItemSeparator::nextZone:
      consoleZone(consolePlace());
      return;
  }
}

void consoleTab(int, int n, const CallSite&) {
  const Place place = consolePlace();
  const int t = tabStop(place, n);
  if (t >= place.position) {
    consoleBlanks(t - place.position);
  } else {
    consoleLineEnd();
    consoleBlanks(t);
  }
}

// ---------------------------------------------------------------------------
// A file channel: a disk file or a device, with or without a line width.

constexpr std::string_view kFileLineEnd = "\r\n";

// The channel's width and column; error 52 when it is gone.
Place filePlace(int channel, const CallSite& site) {
  ChannelInfo info{};
  if (!channelInfo(channel, &info)) raiseError(err::badFileNameOrNumber, site);
  return {info.width, info.column};
}

void fileBlanks(int channel, int count, const CallSite& site) {
  if (count > 0) writeBlanks(channel, static_cast<std::size_t>(count), site);
}

// Without a line width no line is ever broken and a zone advance never
// ends one, so each item is one step of the channel.
inline void fileItem(int channel, std::string_view item, ItemSeparator separator,
                     const CallSite& site) {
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

// With a line width: the fit rule first, against the channel's column.
void fileWithWidthItem(int channel, std::string_view item, ItemSeparator separator,
                       const CallSite& site) {
  const Place place = filePlace(channel, site);
  if (needsLineEnd(place, static_cast<long long>(item.size()))) {
    writeBytes(channel, kFileLineEnd, site);
  }
  switch (separator) {
    case ItemSeparator::none:
      if (!item.empty()) writeBytes(channel, item, site);
      return;
    case ItemSeparator::endOfLine:
      // The bytes of the item, then those of the line end, in one step.
      writeLine(channel, item, site);
      finishStatement(site);
      return;
    case ItemSeparator::nextZone: {
      // The write of the item tells the column its zone advance starts
      // from.
      const Place after{place.width, writeBytes(channel, item, site)};
      const int k = kZoneWidth - after.position % kZoneWidth;
      if (fits(after, k + kZoneWidth)) {
        fileBlanks(channel, k, site);
      } else if (after.position > 0) {
        writeBytes(channel, kFileLineEnd, site);
      }
      return;
    }
  }
}

// The same on every file channel: a width of 255 is the tab stops' too.
void fileTab(int channel, int n, const CallSite& site) {
  const Place place = filePlace(channel, site);
  const int t = tabStop(place, n);
  if (t >= place.position) {
    fileBlanks(channel, t - place.position, site);
  } else {
    writeBytes(channel, kFileLineEnd, site);
    fileBlanks(channel, t, site);
  }
}

// A disk file without a line width has nothing left at a statement's end;
// a device has, and a file with a line width may be a device (its channel
// knows).
constexpr PrintRoute kFileRoute{fileItem, fileTab, false};
constexpr PrintRoute kDeviceRoute{fileItem, fileTab, true};
constexpr PrintRoute kFileWithWidthRoute{fileWithWidthItem, fileTab, true};

// The one decision of how the items go out on a file channel, from its
// line width and its device flag.
const PrintRoute* fileRoute(int width, bool isDevice) {
  if (width != kNoWidth) return &kFileWithWidthRoute;
  return isDevice ? &kDeviceRoute : &kFileRoute;
}

// ---------------------------------------------------------------------------
// The statement.

// Whether the statement's route still follows from its channel as the
// channel table has it now (print_output.h: it cannot go stale).
[[maybe_unused]] bool routeHolds() noexcept {
  const OutputStatement& s = statement();
  if (s.channel == 0) return s.route == &kConsoleRoute;
  ChannelInfo info{};
  return channelInfo(s.channel, &info) && info.mode == FileMode::output &&
         fileRoute(info.width, info.isDevice) == s.route;
}

// The statement's route; checked in builds with assertions.
inline const PrintRoute& currentRoute() {
  assert(routeHolds());
  return *statement().route;
}

void finishStatement(const CallSite& site) {
  const PrintRoute& route = currentRoute();
  OutputStatement& s = statement();
  const int channel = s.channel;
  s = OutputStatement{};
  if (route.endsOnChannel) endOutputStatement(channel, site);
}

// Every print item goes out here, the way its statement's route says. The
// report's route, a disk file without a line width, is called directly, so
// that its steps are inline here.
inline void printItem(std::string_view item, ItemSeparator separator, const CallSite& site) {
  const PrintRoute& route = currentRoute();
  const int channel = statement().channel;
  if (&route == &kFileRoute) {
    fileItem(channel, item, separator, site);
  } else {
    route.item(channel, item, separator, site);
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

const PrintRoute kConsoleRoute{consoleItem, consoleTab, false};

void selectOutput(int n, CallSite site) {
  // The channel table's own inline lookup: the report selects its file for
  // every file name it prints.
  const FileChannel& channel = openChannel(n, site);  // 52 when there is none
  if (channel.mode == FileMode::input) raiseError(err::badFileMode, site);
  OutputStatement& s = statement();
  s.channel = n;
  s.route = fileRoute(channel.width, channel.isDevice);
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
    if (&currentRoute() == &kFileRoute) {
      // Nothing of these statements is left to their ends: the rest at once.
      writeEachToZone(n, items.subspan(i), kZoneWidth, site);
      finishStatement(site);
      return;
    }
    printItem(items[i], ItemSeparator::nextZone, site);
    finishStatement(site);
  }
}

void tabTo(int n, CallSite site) { currentRoute().tab(statement().channel, n, site); }

void printTab(int n, CallSite site) {
  tabTo(n, site);
  printText("", ItemSeparator::none, site);
}

void endStatement(CallSite site) { finishStatement(site); }

int abandonOutputStatement() noexcept {
  OutputStatement& s = statement();
  const int channel = s.channel;
  s = OutputStatement{};
  return channel;
}

void clearScreen() { clearConsoleScreen(); }

}  // namespace folvane
