#include "runtime/item_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "runtime/block_scan.h"
#include "runtime/byte_groups.h"
#include "runtime/file_channel.h"
#include "runtime/file_errors.h"
#include "runtime/input_buffer.h"
#include "runtime/item_value.h"

namespace folvane {

namespace {

// The channel's input buffer is runtime/input_buffer.h. While moreData is
// set, a byte 26 at its next byte of a disk file is the end that no take
// has met yet; once it is clear, nothing more is handed out.

constexpr int kEnd = -1;
constexpr std::size_t kMaxItemLength = kMaxTextLength;  // collected bytes that raise 5

// Fills the empty buffer; false (and the end for good) when no byte came.
bool refill(FileChannel& channel, CallSite site) {
  // Each block read is a point where a break is seen.
  checkTerminalRequests(site);
  std::size_t got = 0;
  const FileFailure failure = untilNotInterrupted(
      [&] {
        return channel.fileSystem->read(channel.handle, channel.input.storage(),
                                        channel.input.size(), &got);
      },
      site);
  if (failure != FileFailure::none) {
    raiseError(fileErrorNumber(failure, readStep(channel.isDevice)), site);
  }
  channel.input.filled(static_cast<std::uint32_t>(got));
  if (got == 0) {
    channel.moreData = false;
    return false;
  }
  return true;
}

// Whether a byte can be taken (after a refill if need be).
inline bool hasByte(FileChannel& channel, CallSite site) {
  if (!channel.moreData) return false;
  return !channel.input.exhausted() || refill(channel, site);
}

// The next byte of the data, or kEnd. A byte 26 ends a disk file's data and
// stays unread.
inline int take(FileChannel& channel, CallSite site) {
  if (!hasByte(channel, site)) return kEnd;
  const std::uint8_t byte = channel.input.take();
  if (byte == 26 && !channel.isDevice) {
    channel.input.untake();
    channel.moreData = false;
    return kEnd;
  }
  return byte;
}

// Leaves the byte just taken unread.
inline void untake(FileChannel& channel) { channel.input.untake(); }

// The index of the first byte of p[0..n) that is one of Bytes, or n.
template <unsigned char... Bytes>
std::size_t findAny(const std::uint8_t* p, std::size_t n) {
  return groups::firstWhere(p, n, [](auto v) { return ((v == Bytes) | ...); });
}

// The index of the first byte of p[0..n) that is below 32 or a comma, or n:
// the end of a common item, or a byte that the item rule treats apart
// (0, 10, 26; a tab is looked at byte by byte too, to keep this one test).
inline std::size_t findControlOrComma(const std::uint8_t* p, std::size_t n) {
  return groups::firstWhere(p, n, [](auto v) { return (v < 32) | (v == 44); });
}

// Appends collected bytes; `already` counts collected bytes not in item.
inline void collect(Text& item, const std::uint8_t* bytes, std::size_t count, std::size_t already,
                    CallSite site) {
  if (item.size() + already + count >= kMaxItemLength) {
    raiseError(err::illegalFunctionCall, site);
  }
  item.append(reinterpret_cast<const char*>(bytes), count);
}

// After a carriage return: a line feed directly after it is consumed.
void afterCarriageReturn(FileChannel& channel, CallSite site) {
  const int next = take(channel, site);
  if (next != 10 && next != kEnd) untake(channel);
}

// A plain item, from its first byte (not yet taken) to a carriage return, a
// comma or the end of the data; line feeds and bytes 0 are not collected.
void readPlain(FileChannel& channel, Text& item, CallSite site) {
  while (hasByte(channel, site)) {
    const std::uint8_t* p = channel.input.next();
    const std::size_t n = channel.input.left();
    const std::size_t run = findAny<0, 10, 13, 26, 44>(p, n);
    if (run != 0) {
      collect(item, p, run, 0, site);
      channel.input.skip(static_cast<std::uint32_t>(run));
    }
    if (run == n) continue;
    const std::uint8_t byte = p[run];
    channel.input.skip(1);
    switch (byte) {
      case 13:
        afterCarriageReturn(channel, site);
        return;
      case 44:
        return;
      case 0:
        break;
      case 26:
        if (!channel.isDevice) {
          untake(channel);
          channel.moreData = false;
          return;
        }
        collect(item, &byte, 1, 0, site);
        break;
      case 10: {
        // A run of line feeds and one carriage return after it are passed over.
        int next;
        do {
          next = take(channel, site);
        } while (next == 10);
        if (next != 13 && next != kEnd) untake(channel);
        break;
      }
    }
  }
}

// The common case of a plain item, from the channel's next byte: after any
// blanks it lies wholly in the buffer, does not begin with a tab or a
// double quote, holds no byte 0, 10 or 26 and ends at a carriage return or
// a comma. Its value is then the bytes before the end less their trailing
// blanks, handed out as a view into the buffer; a line feed directly after
// the carriage return is consumed in the same step. Only when the carriage
// return is the buffer's last byte is the next block read for that line
// feed, and the value is copied to storage first. False, with nothing
// consumed, in every other case.
inline bool readWithinBuffer(FileChannel& channel, Text& storage, std::string_view& value,
                             CallSite site) {
  if (!channel.moreData) return false;
  const std::uint8_t* const buffer = channel.input.data();
  const std::uint8_t* const end = buffer + channel.input.fill();
  const std::uint8_t* p = channel.input.next();
  while (p != end && *p == ' ') ++p;
  if (p == end || *p == '\t' || *p == '"') return false;
  const std::size_t n = static_cast<std::size_t>(end - p);
  const std::size_t run = findControlOrComma(p, n);
  if (run == n || (p[run] != 13 && p[run] != 44)) return false;
  if (run >= kMaxItemLength) raiseError(err::illegalFunctionCall, site);
  std::size_t length = run;
  while (length > 0 && p[length - 1] == ' ') --length;
  value = std::string_view(reinterpret_cast<const char*>(p), length);
  const std::uint8_t* next = p + run + 1;
  const bool carriageReturn = p[run] == 13;
  const bool lastByteIsCarriageReturn = carriageReturn && next == end;
  if (carriageReturn && next != end && *next == 10) ++next;
  channel.input.moveTo(static_cast<std::uint32_t>(next - buffer));
  if (lastByteIsCarriageReturn) {
    storage.assign(value);
    value = storage;
    afterCarriageReturn(channel, site);
  }
  return true;
}

// A quoted item after its opening quote: everything up to the closing quote
// (consumed) or the end of the data, bytes 0 dropped; then blanks, a comma
// or a line end after it. The item gets the bytes inside the quotes.
void readQuoted(FileChannel& channel, Text& item, CallSite site) {
  while (hasByte(channel, site)) {
    const std::uint8_t* p = channel.input.next();
    const std::size_t n = channel.input.left();
    const std::size_t run = findAny<0, 26, 34>(p, n);
    if (run != 0) {
      collect(item, p, run, 1, site);
      channel.input.skip(static_cast<std::uint32_t>(run));
    }
    if (run == n) continue;
    const std::uint8_t byte = p[run];
    channel.input.skip(1);
    if (byte == 34) break;
    if (byte == 0) continue;
    if (!channel.isDevice) {  // byte 26
      untake(channel);
      channel.moreData = false;
      break;
    }
    collect(item, &byte, 1, 1, site);
  }
  int next;
  do {
    next = take(channel, site);
  } while (next == ' ');
  if (next == 13) {
    afterCarriageReturn(channel, site);
  } else if (next != ',' && next != kEnd) {
    untake(channel);
  }
}

// Every item that readWithinBuffer leaves, by the rule byte by byte. Kept
// out of readItem so that the common case stays a short call.
[[gnu::noinline]] void readByBytes(FileChannel& channel, Text& item, CallSite site) {
  item.clear();
  int first;
  do {
    first = take(channel, site);
  } while (first == ' ');
  if (first == kEnd) raiseError(err::inputPastEnd, site);
  if (first == '"') {
    // The value of a quoted item is exactly the bytes inside its quotes.
    readQuoted(channel, item, site);
    return;
  }
  untake(channel);
  readPlain(channel, item, site);
  // A plain item holds no comma. Unless bytes 0 or line feeds before them
  // let blanks or a quote lead it, or it begins with a tab, its value is the
  // item less its trailing blanks.
  if (!item.empty() && (item.front() == '\t' || item.front() == ' ' || item.front() == '"')) {
    const ValueBounds bounds = valueBounds(item);
    item.resize(bounds.end);
    item.erase(0, bounds.begin);
    return;
  }
  std::size_t end = item.size();
  while (end > 0 && item[end - 1] == ' ') --end;
  item.resize(end);
}

// ---------------------------------------------------------------------------
// Passing over items that hold no marker, and cutting the ones that hold
// candidates of markers, from the maps of the block (runtime/block_scan.h).

// The bytes after the next one within which a pass looks for its first
// candidate. Every item it passes is then far shorter than the longest item
// a read accepts.
constexpr std::size_t kSkipWindow = 16 * 1024;
static_assert(kSkipWindow < kMaxItemLength);
static_assert(InputBuffer::kPadding >= kBlockScanReadAhead);
static_assert(kInputBlockSize <= BlockMaps::kMaxBytes);

// The maps of the channel's block for the markers, made at the first ask in
// each block and again when the markers asked for change; none (nullptr)
// for a block of a log whose items the maps do not serve. A log full of
// the bytes that go to the byte rule (quotes, bytes 0, lone line feeds)
// would pay for the scan of every block and gain nothing from it, so maps
// are made for a block only when those of the block before served a
// quarter of its bytes, and for every eighth block else, to see whether
// the log has changed.
constexpr std::uint32_t kUnmappedBlocksBetweenTries = 8;

[[gnu::noinline]] BlockMaps* mapsOf(FileChannel& channel, groups::MarkerLanes markers) {
  BlockMaps& maps = channel.maps;
  if (maps.block != channel.input.blocks()) {
    const bool served = maps.block == 0 || (maps.made && maps.served >= maps.fill / 4);
    maps.unmappedBlocks = served ? 0 : maps.unmappedBlocks + 1;
    maps.made = served || maps.unmappedBlocks % kUnmappedBlocksBetweenTries == 0;
    maps.block = channel.input.blocks();
    maps.fill = channel.input.fill();
    maps.served = 0;
    maps.markers = nullptr;
  }
  if (!maps.made) return nullptr;
  if (maps.markers != markers.first || maps.markerCount != markers.count) {
    const std::uint32_t fill = channel.input.fill();
    scanBlock(channel.input.data(), fill, markers, maps.separators.data(), maps.candidates.data());
    // The stop bit at the fill (scanBlock cleared the word's bits past the
    // fill, or did not write the word when the fill ends a word).
    const std::uint64_t stop = std::uint64_t{1} << (fill % 64);
    maps.separators[fill / 64] = fill % 64 == 0 ? stop : maps.separators[fill / 64] | stop;
    maps.candidates[fill / 64] = fill % 64 == 0 ? stop : maps.candidates[fill / 64] | stop;
    maps.markers = markers.first;
    maps.markerCount = markers.count;
  }
  return &maps;
}

bool gBlockMapsUsed = true;

// The maps of the channel's block for a pass or a marked read from its next
// byte; none (nullptr) where the maps are not looked at. A device is read a
// byte at a time and its Ctrl-Z is data: it is left to the reads, which
// look no further than they must. The end of the data and an empty buffer
// leave nothing to look at. A line feed at the next byte: its carriage
// return, if any, lies before it and has not consumed it.
inline BlockMaps* mapsFromNext(FileChannel& channel, groups::MarkerLanes markers) {
  BlockMaps& maps = channel.maps;
  if (maps.block == channel.input.blocks()) {
    // A block known to have no maps: the common answer in a log that the
    // maps do not serve, given first. Maps made for the block were made for
    // a channel that is no device.
    if (!maps.made) return nullptr;
    if (maps.markers == markers.first && maps.markerCount == markers.count) {
      if (!gBlockMapsUsed || !channel.moreData || channel.input.exhausted() ||
          *channel.input.next() == 10) {
        return nullptr;
      }
      return &maps;
    }
  }
  if (!gBlockMapsUsed || !channel.moreData || channel.isDevice || channel.input.exhausted() ||
      *channel.input.next() == 10) {
    return nullptr;
  }
  return mapsOf(channel, markers);
}

// The first bit set in map at or after from, within a block's maps: the
// stop bit at the block's fill ends every search there at the latest.
inline std::size_t nextBit(const std::uint64_t* map, std::size_t from) {
  std::size_t w = from / 64;
  std::uint64_t bits = map[w] & (~std::uint64_t{0} << (from % 64));
  while (bits == 0) bits = map[++w];
  return w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

// The bytes that send an item to the byte rule when they are in it.
inline bool leftToTheByteRule(std::uint8_t byte) {
  return byte == 0 || byte == 10 || byte == 26 || byte == 34;
}

// The first item after `from` that the maps show: its value, and the byte
// after its separator (and the line feed of its line end). 0 where the
// byte rule must read it: a line feed at `from`, a candidate of the byte
// rule in it, a tab first, 32 KiB or more, or its separator at or past the
// block's last byte. `from` is the byte after the line end of the item
// before it; `candidate` is the first candidate at or after from, and is
// left at the first one after the item's separator.
[[gnu::always_inline]] inline std::size_t cutPlainItem(const std::uint8_t* p, std::size_t fill,
                                                       const BlockMaps& maps, std::size_t from,
                                                       std::string_view& value,
                                                       std::size_t& candidate) {
  if (from >= fill || p[from] == 10) return 0;
  const std::size_t end = nextBit(maps.separators.data(), from);
  if (end + 1 >= fill) return 0;
  for (; candidate < end; candidate = nextBit(maps.candidates.data(), candidate + 1)) {
    if (leftToTheByteRule(p[candidate])) return 0;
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

// What a candidate of the maps at p is, with `room` bytes from it that an
// item may take: the markers of the set that stand whole there, as their
// bits (none where only the first two bytes of one stand), or kByteRule
// where no marker's first two bytes stand there: the candidate is then a
// byte of the byte rule, for no marker begins with one.
constexpr unsigned kByteRule = ~0u;

template <std::size_t N>
[[gnu::always_inline]] inline unsigned markersAt(const MarkerSet<N>& markers, const std::uint8_t* p,
                                                 std::size_t room) {
  std::uint16_t pair;
  std::memcpy(&pair, p, sizeof pair);
  if (markers.firstBytesDistinct()) {
    const std::size_t k = markers.startingWith(p[0]);
    if (k == N || pair != markers.pair(k)) return kByteRule;
    return markers.marker(k).size() <= room && markers.standsAt(p, k) ? markers.bit(k) : 0;
  }
  bool paired = false;
  unsigned held = 0;
  for (std::size_t k = 0; k < N; ++k) {
    if (pair != markers.pair(k)) continue;
    paired = true;
    if (markers.marker(k).size() <= room && markers.standsAt(p, k)) held |= markers.bit(k);
  }
  return paired ? held : kByteRule;
}

}  // namespace

std::string_view readItemView(int number, Text& storage, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::input, site);
  try {
    std::string_view value;
    if (readWithinBuffer(channel, storage, value, site)) return value;
    readByBytes(channel, storage, site);
    return storage;
  } catch (const std::bad_alloc&) {
    raiseError(err::outOfStringSpace, site);
  }
}

void readItem(int number, Text& item, CallSite site) {
  const std::string_view value = readItemView(number, item, site);
  if (value.data() == item.data()) return;
  try {
    item.assign(value);
  } catch (const std::bad_alloc&) {
    raiseError(err::outOfStringSpace, site);
  }
}

Text readItem(int number, CallSite site) {
  Text item;
  readItem(number, item, site);
  return item;
}

int endOfFile(int number, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::input, site);
  // Within the buffer the next byte tells: only a Ctrl-Z ends a disk file's
  // data there.
  if (channel.moreData && !channel.input.exhausted() &&
      (*channel.input.next() != 26 || channel.isDevice)) {
    return 0;
  }
  if (take(channel, site) == kEnd) return -1;
  untake(channel);
  return 0;
}

namespace item_reader_detail {

void useBlockMaps(bool used) noexcept { gBlockMapsUsed = used; }

bool skipItemsWithout(int number, groups::MarkerLanes markers, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::input, site);
  BlockMaps* const maps = mapsFromNext(channel, markers);
  if (maps == nullptr) return false;
  // The items passed are those that end before the first candidate within
  // the window.
  const std::size_t from = channel.input.position();
  const std::size_t limit = std::min<std::size_t>(channel.input.fill(), from + kSkipWindow);
  const std::size_t stop = std::min(nextBit(maps->candidates.data(), from), limit);
  const std::size_t lastEnd = lastBitIn(maps->separators.data(), from, stop);
  if (lastEnd == stop) return false;
  const std::uint8_t* const p = channel.input.data();
  const std::size_t next = lastEnd + 1;
  channel.input.moveTo(static_cast<std::uint32_t>(next));
  maps->served += static_cast<std::uint32_t>(next - from);
  if (p[lastEnd] == 13) {
    // The line end is whole only with the line feed after it, which may be
    // the first byte of the next block.
    if (next == channel.input.fill()) {
      afterCarriageReturn(channel, site);
    } else if (p[next] == 10) {
      channel.input.skip(1);
    }
  }
  return true;
}

}  // namespace item_reader_detail

namespace {

// The block's bytes and maps, as a marked read cuts items from them.
struct MappedBlock {
  const std::uint8_t* p;
  std::size_t fill;
  const BlockMaps* maps;
};

// The items that a pass would pass from `from`, with those that hold only
// candidates of markers, and the marked item after them, cut from the maps
// into item as readMarkedItem tells; the byte after it (and after the item
// after it, where that is cut too), or 0 where the maps cannot vouch for
// the items.
template <std::size_t N>
[[gnu::always_inline]] inline std::size_t cutMarkedItem(const MarkerSet<N>& markers,
                                                        const MappedBlock& block, std::size_t from,
                                                        MarkedItem& item, unsigned takesNext,
                                                        std::size_t& candidate) {
  const std::uint8_t* const p = block.p;
  const std::size_t fill = block.fill;
  const std::uint64_t* const separators = block.maps->separators.data();
  const std::uint64_t* const candidates = block.maps->candidates.data();
  const std::size_t limit = std::min<std::size_t>(fill, from + kSkipWindow);
  // The first candidate within the window where a marker stands whole. The
  // candidates before it are first bytes of markers whose rest does not
  // follow: the items that hold them are passed with the plain ones. A
  // marker is looked for only in the block's own bytes.
  std::size_t first = candidate;
  unsigned held;
  for (;;) {
    if (first >= limit) return 0;
    held = markersAt(markers, p + first, fill - first);
    if (held == kByteRule) return 0;
    if (held != 0) break;
    first = nextBit(candidates, first + 1);
  }
  // The item that holds it ends at the first separator after it, in this
  // block and not at its last byte, whose line feed may come in the next
  // block. It begins after the last item passed (and the line feed of its
  // line end), then its blanks.
  const std::size_t end = nextBit(separators, first);
  if (end + 1 >= fill) return 0;
  std::size_t begin = from;
  if (const std::size_t lastEnd = lastBitIn(separators, from, first); lastEnd != first) {
    begin = lastEnd + 1;
    if (p[lastEnd] == 13 && p[begin] == 10) ++begin;
  }
  while (begin != end && p[begin] == ' ') ++begin;
  if (p[begin] == '\t' || end - begin >= static_cast<std::size_t>(kMaxTextLength)) return 0;
  std::size_t length = end - begin;
  while (length > 0 && p[begin + length - 1] == ' ') --length;
  // The markers stand in the value where they end before its trailing
  // blanks; the first place where each stands is its position. Every later
  // candidate in the item is the start of a marker's first two bytes, or
  // the item goes to the byte rule.
  const std::size_t valueEnd = begin + length;
  const auto markersWithin = [&](std::size_t j, unsigned found) {
    if (markers.firstBytesDistinct() && held == 0 && found != 0) {
      // found is one marker's bit.
      const auto k = static_cast<std::size_t>(std::countr_zero(found));
      if (j + markers.marker(k).size() > valueEnd) return;
      held = found;
      item.at[k] = static_cast<int>(j - begin) + 1;
      return;
    }
    for (unsigned rest = found & ~held; rest != 0; rest &= rest - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(rest));
      if (j + markers.marker(k).size() > valueEnd) continue;
      held |= markers.bit(k);
      item.at[k] = static_cast<int>(j - begin) + 1;
    }
  };
  const unsigned atFirst = held;
  held = 0;
  markersWithin(first, atFirst);
  std::size_t j = nextBit(candidates, first + 1);
  for (; j < end; j = nextBit(candidates, j + 1)) {
    const unsigned found = markersAt(markers, p + j, j < valueEnd ? valueEnd - j : 0);
    if (found == kByteRule) return 0;
    markersWithin(j, found);
  }
  if (held == 0) return 0;
  std::size_t next = end + 1;
  if (p[end] == 13 && p[next] == 10) ++next;
  item.nextCut = false;
  if ((held & takesNext) != 0) {
    std::size_t after = j;  // the first candidate after the item cut next
    const std::size_t nextEnd = cutPlainItem(p, fill, *block.maps, next, item.next, after);
    if (nextEnd != 0) {
      next = nextEnd;
      j = after;
      item.nextCut = true;
    }
  }
  item.value = std::string_view(reinterpret_cast<const char*>(p + begin), length);
  item.held = held;
  // The data goes on (no byte 26) in this block: the end test needs no look.
  item.moreFollows = next < fill && p[next] != 26;
  candidate = j;
  return next;
}

}  // namespace

template <std::size_t N>
bool readMarkedItem(int number, const MarkerSet<N>& markers, MarkedItem& item, unsigned takesNext,
                    CallSite site) {
  static_assert(N <= 4, "items are cut from the maps for up to 4 markers");
  FileChannel& channel = channelOfMode(number, FileMode::input, site);
  BlockMaps* const maps = mapsFromNext(channel, markers.lanes());
  if (maps == nullptr) return false;
  const std::size_t from = channel.input.position();
  std::size_t candidate = nextBit(maps->candidates.data(), from);
  const std::size_t next =
      cutMarkedItem(markers, MappedBlock{channel.input.data(), channel.input.fill(), maps}, from,
                    item, takesNext, candidate);
  if (next == 0) return false;
  channel.input.moveTo(static_cast<std::uint32_t>(next));
  maps->served += static_cast<std::uint32_t>(next - from);
  return true;
}

template <std::size_t N>
bool readMarkedItems(int number, const MarkerSet<N>& markers, MarkedItems& items,
                     unsigned needsNext, bool cutsNext, CallSite site) {
  static_assert(N <= 4, "items are cut from the maps for up to 4 markers");
  items.count = 0;
  items.taken = 0;
  FileChannel& channel = channelOfMode(number, FileMode::input, site);
  BlockMaps* const maps = mapsFromNext(channel, markers.lanes());
  if (maps == nullptr) return false;
  const MappedBlock block{channel.input.data(), channel.input.fill(), maps};
  const std::size_t from = channel.input.position();
  const unsigned takesNext = cutsNext ? needsNext : 0;
  std::size_t next = from;
  std::size_t candidate = nextBit(maps->candidates.data(), from);
  while (items.count < items.item.size()) {
    MarkedItem& item = items.item[items.count];
    const std::size_t after = cutMarkedItem(markers, block, next, item, takesNext, candidate);
    if (after == 0) break;
    next = after;
    ++items.count;
    // The end test after it, or the item after it by the byte rule, is the
    // caller's to make.
    if (!item.moreFollows || ((item.held & needsNext) != 0 && !item.nextCut)) break;
  }
  if (items.count == 0) return false;
  channel.input.moveTo(static_cast<std::uint32_t>(next));
  maps->served += static_cast<std::uint32_t>(next - from);
  return true;
}

template bool readMarkedItem(int, const MarkerSet<1>&, MarkedItem&, unsigned, CallSite);
template bool readMarkedItem(int, const MarkerSet<2>&, MarkedItem&, unsigned, CallSite);
template bool readMarkedItem(int, const MarkerSet<3>&, MarkedItem&, unsigned, CallSite);
template bool readMarkedItem(int, const MarkerSet<4>&, MarkedItem&, unsigned, CallSite);
template bool readMarkedItems(int, const MarkerSet<3>&, MarkedItems&, unsigned, bool, CallSite);
template bool readMarkedItems(int, const MarkerSet<4>&, MarkedItems&, unsigned, bool, CallSite);

}  // namespace folvane
