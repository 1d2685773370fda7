// The bytes an output channel holds until they are written out, and the
// column of the line they leave. The common appends go without a library
// call and without a division; the test holds every append against a model
// that takes one byte at a time.
//
// What holds at every step:
// - Bytes [0, size()) are the ones held, size() <= capacity(). What stands
//   past size() is never written out, so an append may store more than it
//   keeps.
// - kPadding bytes follow the capacity() bytes, readable and writable: a
//   group of kBlankGroup blanks is stored whole wherever it starts (at the
//   end of the capacity at worst), and an item of at most kBlankGroup bytes
//   goes out as 2 * kBlankGroup blanks with the item copied over them,
//   which is only done with room for the item and kBlankGroup bytes more.
//   So a store ends at most kBlankGroup bytes past the capacity. The column
//   is counted from whole groups of eight bytes, the last group read up to
//   seven bytes past the ones counted, so no further than seven past the
//   capacity. No append has to cut a store to the room left, and every byte
//   read was set at the allocation or since.
// - The column is the number of bytes of 32 and above since the last CR,
//   in 8 bits: it wraps at 256, as the channel's position does (a zone after
//   a 300-byte line starts from 44). A CR sets it to 0; every other byte
//   below 32 leaves it. clear() keeps it: it belongs to the line, not to the
//   block written out.
// - The storage starts on a kAlignment boundary, as the input blocks do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

namespace folvane {

// The zone advance from a column: the blanks (1 to width) to the next
// multiple of the width. Looked up, not divided: a run of file names is a
// chain of these steps, each waiting for the column the one before left,
// and one load from a table of every width's advance at every 8-bit column
// (4 KiB, in the cache while a report is written) is the shortest wait.
// Widths stop at 16 because a zone's blanks are stored as one group of 16;
// output_buffer.cc checks every case against the division at compile time.
class ZoneStep {
 public:
  static constexpr int kMaxWidth = 16;

  // width: 1 to kMaxWidth.
  explicit constexpr ZoneStep(int width)
      : blanks_(kBlanks[static_cast<std::size_t>(width)].data()) {}

  constexpr std::uint32_t blanksFrom(std::uint8_t column) const { return blanks_[column]; }

 private:
  using Row = std::array<std::uint8_t, 256>;
  static constexpr std::array<Row, kMaxWidth + 1> kBlanks = [] {
    std::array<Row, kMaxWidth + 1> rows{};
    for (std::size_t width = 1; width <= kMaxWidth; ++width) {
      for (std::size_t column = 0; column < 256; ++column) {
        rows[width][column] = static_cast<std::uint8_t>(width - column % width);
      }
    }
    return rows;
  }();

  const std::uint8_t* blanks_;
};

class OutputBuffer {
 public:
  // Blanks stored at once: the blanks of a zone of up to 16 columns.
  static constexpr std::uint32_t kBlankGroup = 16;
  static_assert(ZoneStep::kMaxWidth <= static_cast<int>(kBlankGroup));
  // The bytes past the capacity that an append may store into or read.
  static constexpr std::uint32_t kPadding = kBlankGroup;
  // What appendToZone and appendShortPlainToZone ask for past an item: the
  // room for its zone's blanks, stored as one group.
  static constexpr std::uint32_t kZoneRoom = kBlankGroup;
  static constexpr std::size_t kAlignment = 64;

  // No storage: capacity 0, until allocate.
  OutputBuffer() noexcept = default;

  // Storage for capacity bytes and the padding, all set to 0, nothing
  // held, column 0. False, and no storage, when the host has no
  // memory for it.
  [[nodiscard]] bool allocate(std::uint32_t capacity) noexcept;

  std::uint32_t capacity() const noexcept { return capacity_; }
  std::uint32_t size() const noexcept { return size_; }
  std::uint32_t room() const noexcept { return capacity_ - size_; }
  std::uint8_t column() const noexcept { return column_; }
  // The bytes held: size() of them.
  const std::uint8_t* data() const noexcept { return bytes_.get(); }

  // The held bytes were written out: none is held; the column stays.
  void clear() noexcept { size_ = 0; }
  // The first count (<= size()) were written out: the rest is held, from
  // the start; the column stays.
  void dropFront(std::size_t count) noexcept {
    std::memmove(bytes_.get(), bytes_.get() + count, size_ - count);
    size_ -= static_cast<std::uint32_t>(count);
  }

  // The appends. Each asks for the room it states; none checks it.

  // room() >= 1.
  void appendByte(std::uint8_t byte) noexcept {
    bytes_[size_++] = byte;
    column_ = columnAfter(column_, byte);
  }

  // bytes.size() <= room().
  void append(std::string_view bytes) noexcept {
    std::uint8_t* const at = bytes_.get() + size_;
    size_ += static_cast<std::uint32_t>(bytes.size());
    // Most texts of a report line are short, and have no control byte: they
    // go without a call, so that the channel's write needs no frame.
    if (bytes.size() <= kSmallCopy && !copySmall(at, bytes.data(), bytes.size())) {
      column_ = static_cast<std::uint8_t>(column_ + bytes.size());
      return;
    }
    appendAtLength(at, bytes);
  }

  // count <= room(). Up to a group, stored as one.
  void appendBlanks(std::size_t count) noexcept {
    std::uint8_t* const at = bytes_.get() + size_;
    if (count <= kBlankGroup) {
      std::memcpy(at, kBlankWords, kBlankGroup);
    } else {
      std::memset(at, ' ', count);
    }
    size_ += static_cast<std::uint32_t>(count);
    // A blank is a byte of 32 and above: one column each, wrapping at 256.
    column_ = static_cast<std::uint8_t>(column_ + count);
  }

  // The bytes, then a line end (CR LF): column 0, whatever the bytes were.
  // bytes.size() + 2 <= room().
  void appendLine(std::string_view bytes) noexcept {
    if (bytes.size() > kSmallCopy) {
      appendLongLine(bytes);
      return;
    }
    // No byte to count: the carriage return sets the column to 0 and the
    // line feed leaves it.
    std::uint8_t* const at = bytes_.get() + size_;
    copySmall(at, bytes.data(), bytes.size());
    at[bytes.size()] = '\r';
    at[bytes.size() + 1] = '\n';
    size_ += static_cast<std::uint32_t>(bytes.size() + 2);
    column_ = 0;
  }

  // A text of N bytes known when the program is built, then a line end:
  // one copy of that fixed size. Column 0, as after appendLine. N + 2 <=
  // room().
  template <std::size_t N>
  void appendFixedLine(const char* bytes) noexcept {
    std::uint8_t* const at = bytes_.get() + size_;
    std::memcpy(at, bytes, N);
    at[N] = '\r';
    at[N + 1] = '\n';
    size_ += static_cast<std::uint32_t>(N + 2);
    column_ = 0;
  }

  // The same without the line end, and without counting the column: only
  // for the start of a line whose line end follows before anything reads
  // the column, which the line end sets to 0 whatever came before it.
  // N <= room().
  template <std::size_t N>
  void appendFixedBeforeLineEnd(const char* bytes) noexcept {
    std::memcpy(bytes_.get() + size_, bytes, N);
    size_ += static_cast<std::uint32_t>(N);
  }

  // The texts one after another, then a line end: column 0, whatever the
  // bytes were, and the size stored once. The sum of their sizes + 2 <=
  // room().
  template <typename... Texts>
  void appendJoinedLine(const Texts&... texts) noexcept {
    std::uint8_t* at = bytes_.get() + size_;
    ((at = copyAny(at, std::string_view(texts))), ...);
    at[0] = '\r';
    at[1] = '\n';
    size_ = static_cast<std::uint32_t>(at + 2 - bytes_.get());
    column_ = 0;
  }

  // The bytes, then the blanks of their zone. bytes.size() + kZoneRoom <=
  // room().
  void appendToZone(std::string_view bytes, ZoneStep zone) noexcept {
    End end{size_, column_};
    if (bytes.size() <= kBlankGroup) {
      storeShortToZone(bytes_.get(), end, bytes, zone);
    } else {
      storeLongToZone(bytes_.get(), end, bytes, zone);
    }
    size_ = end.size;
    column_ = end.column;
  }

  // appendToZone for the items from the first, while each is at most
  // kBlankGroup bytes long, has no byte below 32 and has room for it and
  // kZoneRoom bytes more: the common case of a run, without a call. Returns
  // how many it appended.
  std::size_t appendShortPlainToZone(std::span<const std::string_view> items,
                                     ZoneStep zone) noexcept {
    std::uint8_t* const bytes = bytes_.get();
    const std::uint32_t capacity = capacity_;
    End end{size_, column_};
    std::size_t i = 0;
    if (items.size() * (kBlankGroup + kZoneRoom) <= capacity - end.size) {
      // Room for every item that can take this path: no room to check.
      for (; i < items.size(); ++i) {
        const std::string_view item = items[i];
        if (item.size() > kBlankGroup || !storePlainShortToZone(bytes, end, item, zone)) break;
      }
    } else {
      for (; i < items.size(); ++i) {
        const std::string_view item = items[i];
        if (item.size() > kBlankGroup || item.size() + kZoneRoom > capacity - end.size) break;
        if (!storePlainShortToZone(bytes, end, item, zone)) break;
      }
    }
    size_ = end.size;
    column_ = end.column;
    return i;
  }

 private:
  struct Delete {
    void operator()(std::uint8_t* bytes) const noexcept;
  };

  // The end of what is held, kept apart from the members while a run of
  // items is stored: the stores into the bytes could otherwise change the
  // members, for all the compiler knows, and each item would wait to read
  // them back.
  struct End {
    std::uint32_t size;
    std::uint8_t column;
  };

  // The longest copy made without a library call.
  static constexpr std::size_t kSmallCopy = 32;

  static constexpr std::uint64_t kOnes = 0x0101010101010101u;
  static constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  static constexpr std::uint64_t kEightBlanks = 0x2020202020202020u;
  // 32 blanks, stored as they are.
  static constexpr std::uint64_t kBlankWords[4] = {kEightBlanks, kEightBlanks, kEightBlanks,
                                                   kEightBlanks};
  static_assert(sizeof kBlankWords == 2 * kBlankGroup);

  // The column after one byte.
  static constexpr std::uint8_t columnAfter(std::uint8_t column, std::uint8_t byte) {
    return byte == '\r' ? 0 : static_cast<std::uint8_t>(column + (byte >= 32 ? 1 : 0));
  }

  // Nonzero exactly when some byte of the group is below 32.
  static constexpr std::uint64_t controlBytesIn(std::uint64_t group) {
    return (group - 32 * kOnes) & ~group & kHighBits;
  }

  // The column after n bytes stored at `stored`, from the column before
  // them. Eight bytes at a time: a group without a byte below 32 moves the
  // column on by eight; only the other groups go byte by byte. The last
  // group is read whole (the padding is there for it), its bytes past n
  // taken as blanks.
  static std::uint8_t columnAfterStored(std::uint8_t column, const std::uint8_t* stored,
                                        std::size_t n) noexcept;

  // Copies sizeof(Word) <= n <= 2 * sizeof(Word) bytes as two words that
  // overlap: no library call for a size known only now. Returns true when a
  // byte copied is below 32, told from the two words: every byte copied is
  // in one of them, and reading the stored bytes back across the two stores
  // would wait for both.
  template <typename Word>
  static bool copyAsTwoWords(std::uint8_t* to, const char* from, std::size_t n) noexcept {
    Word head;
    Word tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
    if constexpr (sizeof(Word) == 8) {
      return (controlBytesIn(head) | controlBytesIn(tail)) != 0;
    } else if constexpr (sizeof(Word) == 4) {
      return controlBytesIn(head | (std::uint64_t{tail} << 32)) != 0;
    } else {
      // Two bytes each: the four bytes of the two as one group, blanks
      // above them.
      return controlBytesIn(head | (std::uint64_t{tail} << 16) | (kEightBlanks << 32)) != 0;
    }
  }

  // Copies n <= 16 bytes; returns true when one of them is below 32.
  static bool copyShort(std::uint8_t* to, const char* from, std::size_t n) noexcept {
    if (n >= 8) return copyAsTwoWords<std::uint64_t>(to, from, n);
    if (n >= 4) return copyAsTwoWords<std::uint32_t>(to, from, n);
    if (n >= 2) return copyAsTwoWords<std::uint16_t>(to, from, n);
    if (n == 0) return false;
    to[0] = static_cast<std::uint8_t>(from[0]);
    return to[0] < 32;
  }

  // Copies n <= 32 bytes; returns true when one of them is below 32. Past 16
  // bytes, as two 16-byte pieces that overlap, kept as words for the test.
  static bool copySmall(std::uint8_t* to, const char* from, std::size_t n) noexcept {
    if (n <= 16) return copyShort(to, from, n);
    std::uint64_t words[4];
    std::memcpy(&words[0], from, 16);
    std::memcpy(&words[2], from + n - 16, 16);
    std::memcpy(to, &words[0], 16);
    std::memcpy(to + n - 16, &words[2], 16);
    return (controlBytesIn(words[0]) | controlBytesIn(words[1]) | controlBytesIn(words[2]) |
            controlBytesIn(words[3])) != 0;
  }

  // Copies the bytes to `to`; returns the end of the copy.
  static std::uint8_t* copyAny(std::uint8_t* to, std::string_view bytes) noexcept {
    if (bytes.size() <= kSmallCopy) {
      copySmall(to, bytes.data(), bytes.size());
    } else {
      std::memcpy(to, bytes.data(), bytes.size());
    }
    return to + bytes.size();
  }

  // append past its common case: a long text, or one with a control byte,
  // whose size is already counted.
  void appendAtLength(std::uint8_t* at, std::string_view bytes) noexcept;
  // appendLine for a text longer than kSmallCopy.
  void appendLongLine(std::string_view bytes) noexcept;

  // Moves the end past an item of n bytes that left the column `column`,
  // and past its zone's blanks, which stand after it already.
  static void passItemAndZone(End& end, std::size_t n, std::uint8_t column,
                              const ZoneStep& zone) noexcept {
    const std::uint32_t blanks = zone.blanksFrom(column);
    end.size += static_cast<std::uint32_t>(n) + blanks;
    end.column = static_cast<std::uint8_t>(column + blanks);
  }

  // An item of at most 16 bytes with room for it and kZoneRoom bytes more:
  // the 32 bytes from the end become blanks (into the padding at worst),
  // and the item is copied over the first of them, so the blanks of the zone
  // are the ones after it. False, with the end where it was, when a byte of
  // the item is below 32: the bytes stand there, but the column is still to
  // be found.
  static bool storePlainShortToZone(std::uint8_t* bytes, End& end, std::string_view item,
                                    const ZoneStep& zone) noexcept {
    std::uint8_t* const at = bytes + end.size;
    std::memcpy(at, kBlankWords, sizeof kBlankWords);
    if (copyShort(at, item.data(), item.size())) return false;
    passItemAndZone(end, item.size(), static_cast<std::uint8_t>(end.column + item.size()), zone);
    return true;
  }

  // The same for any item of at most 16 bytes.
  static void storeShortToZone(std::uint8_t* bytes, End& end, std::string_view item,
                               const ZoneStep& zone) noexcept {
    if (storePlainShortToZone(bytes, end, item, zone)) return;
    passItemAndZone(end, item.size(), columnAfterStored(end.column, bytes + end.size, item.size()),
                    zone);
  }

  // A longer item: one copy, and the blanks stored as one group after it.
  static void storeLongToZone(std::uint8_t* bytes, End& end, std::string_view item,
                              const ZoneStep& zone) noexcept {
    std::uint8_t* const at = bytes + end.size;
    std::memcpy(at, item.data(), item.size());
    std::memcpy(at + item.size(), kBlankWords, kBlankGroup);
    passItemAndZone(end, item.size(), columnAfterStored(end.column, at, item.size()), zone);
  }

  std::unique_ptr<std::uint8_t[], Delete> bytes_;
  std::uint32_t capacity_ = 0;
  std::uint32_t size_ = 0;
  std::uint8_t column_ = 0;
};

}  // namespace folvane
