// Reading an input channel item by item, by the item rule: blanks before an
// item are dropped; a quoted item runs to its closing quote; any other item
// runs to a carriage return (with the line feed after it) or a comma, less
// its trailing blanks; a byte 26 ends a disk file's data. Every failure
// raises a RunTimeError.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/block_scan.h"
#include "runtime/byte_groups.h"
#include "runtime/input_buffer.h"
#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace folvane {

// The next item of an input channel; 62 when no item is left.
Text readItem(int number, CallSite site = CallSite::current());
// The same into a caller's text, whose storage is reused from item to item.
void readItem(int number, Text& item, CallSite site = CallSite::current());
// The next item as a view without a copy where it can be had: into the
// channel's buffer when the item lies there whole, else into storage, which
// then holds it. Valid until the next read, end-of-file test or close on
// the channel.
std::string_view readItemView(int number, Text& storage, CallSite site = CallSite::current());

// -1 when the input channel is at its end, 0 otherwise; consumes nothing.
int endOfFile(int number, CallSite site = CallSite::current());

namespace item_reader_detail {
// Whether the passes and the marked reads below use the block's maps (as
// they do unless told otherwise). Without them they consume nothing, and
// every item of a scan goes by the byte rule: the tests and the fuzz target
// hold the two kinds of scan against each other.
void useBlockMaps(bool used) noexcept;
bool skipItemsWithout(int number, groups::MarkerLanes markers, CallSite site);
// What the block's maps show from the next byte of an input channel: the
// first candidate within a window of the next bytes (`limit` when there is
// none) and the last separator before it (`stop` when there is none). False
// where the maps are not looked at: a device, the end of the data, an
// empty buffer, a line feed at the next byte, a block without maps.
struct Pass {
  InputBuffer* input = nullptr;
  BlockMaps* maps = nullptr;
  const std::uint64_t* separators = nullptr;
  const std::uint64_t* candidates = nullptr;
  std::size_t from = 0;
  std::size_t limit = 0;
  std::size_t stop = 0;
  std::size_t lastEnd = 0;
};
bool findPass(int number, groups::MarkerLanes markers, Pass& pass, CallSite site);
// The bytes that send an item to the byte rule when they are in it.
inline bool leftToTheByteRule(std::uint8_t byte) {
  return byte == 0 || byte == 10 || byte == 26 || byte == 34;
}
}  // namespace item_reader_detail

// Passes over the items of an input channel, from its next one, that are
// certainly plain and hold none of the markers (up to 4), as far as the
// bytes already read show (runtime/block_scan.h). They are consumed exactly
// as that many reads would consume them, and the end-of-file test after
// each would give 0 but perhaps after the last. True when at least one item
// was passed; false, with nothing consumed, where the next item may hold a
// marker, is not plain, or is not whole in the buffer.
template <std::size_t N>
bool skipItemsWithout(int number, const MarkerSet<N>& markers,
                      CallSite site = CallSite::current()) {
  static_assert(N <= 4, "items are passed over for up to 4 markers");
  return item_reader_detail::skipItemsWithout(number, markers.lanes(), site);
}

// An item and the markers of a set that it holds: bit k of held for the
// k-th marker, and at[k] its position in the value (as position() gives it)
// where that bit is set. A marked read may also cut the item after it
// (next, where nextCut is set) and tell that the end-of-file test after its
// last item would give 0 (moreFollows; false says nothing).
struct MarkedItem {
  std::string_view value;
  unsigned held = 0;
  std::array<int, 4> at{};
  std::string_view next;
  bool nextCut = false;
  bool moreFollows = false;
};

namespace item_reader_detail {
// The plain item that begins at `from`, the byte after the line end of the
// item before it, as the maps show it: its value, and the byte after its
// separator (and the line feed of its line end). 0 where the byte rule must
// read it: a line feed at `from`, a candidate of the byte rule in it, a tab
// first, 32 KiB or more, or its separator at or past the block's last byte.
inline std::size_t cutPlainItem(const Pass& pass, std::size_t from, std::string_view& value) {
  const std::uint8_t* const p = pass.input->data();
  const std::size_t fill = pass.input->fill();
  if (from >= fill || p[from] == 10) return 0;
  const std::size_t end = firstBitIn(pass.separators, from, fill);
  if (end + 1 >= fill) return 0;
  for (std::size_t j = firstBitIn(pass.candidates, from, end); j != end;
       j = firstBitIn(pass.candidates, j + 1, end)) {
    if (leftToTheByteRule(p[j])) return 0;
  }
  std::size_t begin = from;
  while (begin != end && p[begin] == ' ') ++begin;
  if (p[begin] == '\t' || end - begin >= static_cast<std::size_t>(kMaxTextLength)) return 0;
  std::size_t length = end - begin;
  while (length > 0 && p[begin + length - 1] == ' ') --length;
  value = std::string_view(reinterpret_cast<const char*>(p + begin), length);
  std::size_t next = end + 1;
  if (p[end] == 13 && p[next] == 10) ++next;
  return next;
}
}  // namespace item_reader_detail

// The items that skipItemsWithout would pass, passed, and the one after
// them read, when the block's maps show it plain, whole in the buffer and
// holding a candidate of a marker: the same value as readItemView gives,
// and the markers it holds, looked for only where the maps flag them. The
// value views the buffer until the next read, end-of-file test or close on
// the channel. False, with nothing consumed, in every other case: the
// caller then passes and reads by the calls above, which follow the byte
// rule. When the item holds a marker of the mask takesNext, the item after
// it is cut too where the maps vouch for it: next then holds the value a
// read would give, and the channel stands after it.
template <std::size_t N>
bool readMarkedItem(int number, const MarkerSet<N>& markers, MarkedItem& item,
                    unsigned takesNext = 0, CallSite site = CallSite::current()) {
  static_assert(N <= 4, "items are cut from the maps for up to 4 markers");
  using item_reader_detail::leftToTheByteRule;
  item_reader_detail::Pass pass;
  if (!item_reader_detail::findPass(number, markers.lanes(), pass, site) ||
      pass.stop == pass.limit || leftToTheByteRule(pass.input->data()[pass.stop])) {
    return false;
  }
  const std::uint8_t* const p = pass.input->data();
  const std::size_t fill = pass.input->fill();
  // The item that holds the candidate ends at the first separator after
  // it, in this block and not at its last byte, whose line feed may come in
  // the next block. It begins after the last item passed (and the line feed
  // of its line end), then its blanks.
  const std::size_t end = firstBitIn(pass.separators, pass.stop, fill);
  if (end + 1 >= fill) return false;
  std::size_t begin = pass.from;
  if (pass.lastEnd != pass.stop) {
    begin = pass.lastEnd + 1;
    if (p[pass.lastEnd] == 13 && p[begin] == 10) ++begin;
  }
  while (begin != end && p[begin] == ' ') ++begin;
  if (p[begin] == '\t' || end - begin >= static_cast<std::size_t>(kMaxTextLength)) return false;
  std::size_t length = end - begin;
  while (length > 0 && p[begin + length - 1] == ' ') --length;
  // Every candidate in it is the start of a marker's first two bytes, or
  // the item goes to the byte rule; the first place where each marker
  // stands whole in the value is its position.
  unsigned held = 0;
  for (std::size_t j = pass.stop; j != end; j = firstBitIn(pass.candidates, j + 1, end)) {
    if (leftToTheByteRule(p[j])) return false;
    if (j < begin) continue;
    const std::size_t at = j - begin;
    std::uint16_t pair;
    std::memcpy(&pair, p + j, sizeof pair);
    for (std::size_t k = 0; k < N; ++k) {
      if (pair != markers.pair(k)) continue;
      if ((held & markers.bit(k)) == 0 && at + markers.marker(k).size() <= length &&
          markers.standsAt(p + j, k)) {
        held |= markers.bit(k);
        item.at[k] = static_cast<int>(at) + 1;
      }
      if (markers.pairsDistinct()) break;  // no other marker begins here
    }
  }
  std::size_t next = end + 1;
  if (p[end] == 13 && p[next] == 10) ++next;
  item.nextCut = false;
  if ((held & takesNext) != 0) {
    const std::size_t after = item_reader_detail::cutPlainItem(pass, next, item.next);
    if (after != 0) {
      next = after;
      item.nextCut = true;
    }
  }
  pass.input->moveTo(static_cast<std::uint32_t>(next));
  pass.maps->served += static_cast<std::uint32_t>(next - pass.from);
  item.value = std::string_view(reinterpret_cast<const char*>(p + begin), length);
  item.held = held;
  // The data goes on (no byte 26) in this block: the end test needs no look.
  item.moreFollows = next < fill && p[next] != 26;
  return true;
}

}  // namespace folvane
