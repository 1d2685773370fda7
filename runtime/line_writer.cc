/*
 * Settles once, in the constructor, whether a channel's statements may be appended straight to its
 * output buffer, and holds the print route for the rest. A null direct_ or a lack of room leads to
 * the ByChannel methods, which replay the statement: the channel is selected first, then the items
 * follow in order.
 */
#include "runtime/line_writer.h"

#include <cstring>

#include "runtime/file_channel.h"
#include "runtime/file_channels.h"
#include "runtime/print_output.h"

namespace folvane {

// The header gives kZone as a plain 14. If kZoneWidth changed alone, the direct and the print
// route would step to different columns, so the build stops here.
static_assert(kZoneWidth == 14, "LineWriter's zone step is the print zone");

namespace {

// "00" to "99": two digits a lookup.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

}  // namespace

std::string_view countItemText(long long count, std::array<char, 24>& buf) noexcept {
  // Negated as unsigned because LLONG_MIN has no positive long long: 0 minus 2^63 wraps to 2^63,
  // its magnitude.
  unsigned long long magnitude = count < 0 ? 0ULL - static_cast<unsigned long long>(count)
                                           : static_cast<unsigned long long>(count);
  // From the blank at the end backwards: at most 20 digits, the sign before
  // them.
  char* const end = buf.data() + buf.size() - 1;
  *end = ' ';
  char* p = end;
  // For 12345 the loop stores 45, then 23, and leaves 1 for the single-digit branch below. A count
  // of 0 skips the loop and gets its '0' there too.
  while (magnitude >= 100) {
    const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
    magnitude /= 100;
    p -= 2;
    std::memcpy(p, &kDigitPairs[pair], 2);
  }
  if (magnitude >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[static_cast<std::size_t>(magnitude) * 2], 2);
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  *--p = count < 0 ? '-' : ' ';
  // The view points into the caller's buf, so it must not outlive that array.
  return {p, static_cast<std::size_t>(end + 1 - p)};
}

LineWriter::LineWriter(int n) noexcept : number_(n) {
  ChannelInfo info{};
  if (!channelInfo(n, &info)) return;
  if (info.mode != FileMode::output || info.isDevice || info.width != 255) return;
  // Borrowed, not owned: the buffer belongs to the channel.
  direct_ = &runState().channels.find(n)->output;
}

void LineWriter::lineByChannel(std::string_view text, CallSite site) {
  selectOutput(number_, site);
  printText(text, ItemSeparator::endOfLine, site);
}

// With the separator none the last item leaves the statement open, so endStatement has to close
// it; in lineByChannel endOfLine does that.
void LineWriter::textByChannel(std::string_view text, CallSite site) {
  selectOutput(number_, site);
  printText(text, ItemSeparator::none, site);
  endStatement(site);
}

void LineWriter::countLineByChannel(std::string_view lead, long long count, std::string_view tail,
                                    CallSite site) {
  selectOutput(number_, site);
  printText(lead, ItemSeparator::none, site);
  printCount(count, ItemSeparator::none, site);
  printText(tail, ItemSeparator::endOfLine, site);
}

// The items may be just the rest of a run whose first ones were already appended directly. No
// selectOutput here, since printEachToZone takes the channel number itself.
void LineWriter::eachToZoneByChannel(std::span<const std::string_view> items, CallSite site) {
  printEachToZone(number_, items, site);
}

}  // namespace folvane
