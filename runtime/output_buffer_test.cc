#include "runtime/output_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace folvane {
namespace {

// The plain model: the bytes one at a time, the column after each.
struct ByteModel {
  std::string bytes;
  std::uint8_t column = 0;

  void put(char c) {
    bytes += c;
    const auto byte = static_cast<std::uint8_t>(c);
    column = byte == '\r' ? 0 : static_cast<std::uint8_t>(column + (byte >= 32 ? 1 : 0));
  }
  void put(std::string_view text) {
    for (const char c : text) put(c);
  }
  void toZone(std::string_view text, int width) {
    put(text);
    put(std::string(static_cast<std::size_t>(width - column % width), ' '));
  }
};

// A buffer and what it wrote out: the held bytes go to `written` when an
// append finds no room, as a channel's block write would take them.
class Buffered {
 public:
  explicit Buffered(std::uint32_t capacity) { EXPECT_TRUE(buffer_.allocate(capacity)); }

  OutputBuffer& buffer() { return buffer_; }
  // Writes out the held bytes unless there is room for n more.
  void roomFor(std::size_t n) {
    if (n <= buffer_.room()) return;
    writeOut();
    ASSERT_LE(n, buffer_.room()) << "an append larger than the buffer";
  }
  void writeOut() {
    written_.append(reinterpret_cast<const char*>(buffer_.data()), buffer_.size());
    buffer_.clear();
  }
  std::string all() {
    writeOut();
    return written_;
  }

 private:
  OutputBuffer buffer_;
  std::string written_;
};

// Bytes that move the column on, leave it (tab, line feed, NUL, 31) and set
// it to 0 (CR), with high bytes and blanks, at every place of a group of
// eight.
std::string randomBytes(std::mt19937& random, std::size_t length) {
  static const std::string kinds = std::string(
                                       "\r\n\t\x1f \x7f\xc8"
                                       "aZ") +
                                   '\0';
  std::string bytes(length, 'a');
  for (char& c : bytes) c = kinds[random() % kinds.size()];
  return bytes;
}

bool plain(std::string_view item) {
  return std::all_of(item.begin(), item.end(),
                     [](char c) { return static_cast<std::uint8_t>(c) >= 32; });
}

// Mostly plain items, as the file names of a report are; now and then one
// with a control byte.
std::string randomItem(std::mt19937& random, std::size_t maxLength) {
  const std::size_t length = random() % (maxLength + 1);
  if (random() % 3 == 0) return randomBytes(random, length);
  std::string item(length, 'x');
  for (char& c : item) c = static_cast<char>('!' + random() % 94);
  return item;
}

// Every append, in random turns, on buffers from one byte long to larger
// than the items: each append runs at every place of the buffer, up to its
// last byte, so the stores into the padding and the reads of whole groups
// at the end are all met (a sanitizer build sees any byte past the
// padding). The bytes written out and the column after every step are the
// model's.
TEST(OutputBuffer, EveryAppendGivesTheModelsBytesAndColumn) {
  std::mt19937 random(23);
  for (const std::uint32_t capacity : {1u, 2u, 7u, 17u, 18u, 33u, 34u, 50u, 64u, 101u, 1000u}) {
    SCOPED_TRACE(capacity);
    Buffered out(capacity);
    OutputBuffer& buffer = out.buffer();
    ByteModel model;
    // Items that fit the buffer with the room a zone asks for.
    const std::size_t longest = std::min<std::size_t>(40, capacity);
    const std::size_t longestToZone =
        capacity > OutputBuffer::kZoneRoom ? std::min<std::size_t>(40, capacity - 16) : 0;
    for (int step = 0; step < 6000; ++step) {
      const int what = static_cast<int>(random() % 6);
      switch (what) {
        case 0: {  // a byte
          const char c = randomBytes(random, 1)[0];
          out.roomFor(1);
          buffer.appendByte(static_cast<std::uint8_t>(c));
          model.put(c);
          break;
        }
        case 1: {  // a text
          const std::string text = randomBytes(random, random() % (longest + 1));
          out.roomFor(text.size());
          buffer.append(text);
          model.put(text);
          break;
        }
        case 2: {  // blanks
          const std::size_t count = random() % (longest + 1);
          out.roomFor(count);
          buffer.appendBlanks(count);
          model.put(std::string(count, ' '));
          break;
        }
        case 3: {  // a line
          if (capacity < 2) continue;
          const std::string text = randomBytes(random, random() % (longest - 1));
          out.roomFor(text.size() + 2);
          buffer.appendLine(text);
          model.put(text + "\r\n");
          break;
        }
        case 4: {  // an item to its zone
          if (longestToZone == 0) continue;
          const int width = 1 + static_cast<int>(random() % ZoneStep::kMaxWidth);
          const std::string item = randomItem(random, longestToZone);
          out.roomFor(item.size() + OutputBuffer::kZoneRoom);
          buffer.appendToZone(item, ZoneStep(width));
          model.toZone(item, width);
          break;
        }
        case 5: {  // a run of items to their zones, the common case first
          if (longestToZone == 0) continue;
          const int width = 1 + static_cast<int>(random() % ZoneStep::kMaxWidth);
          std::vector<std::string> run(random() % 6);
          for (std::string& item : run)
            item = randomItem(random, std::min<std::size_t>(longestToZone, 18));
          const std::vector<std::string_view> items(run.begin(), run.end());
          std::size_t i = 0;
          while (i < items.size()) {
            // What the common case must take: the items from the first that
            // are short and plain, as long as each has room.
            ByteModel ahead{std::string(), model.column};
            std::size_t expected = 0;
            for (std::size_t k = i; k < items.size(); ++k) {
              const std::string_view item = items[k];
              if (item.size() > 16 || !plain(item) ||
                  item.size() + 16 > buffer.room() - ahead.bytes.size()) {
                break;
              }
              ahead.toZone(item, width);
              ++expected;
            }
            const std::size_t done =
                buffer.appendShortPlainToZone(std::span(items).subspan(i), ZoneStep(width));
            ASSERT_EQ(done, expected) << "step " << step;
            for (std::size_t k = i; k < i + done; ++k) model.toZone(items[k], width);
            ASSERT_EQ(buffer.column(), model.column) << "step " << step;
            i += done;
            if (i == items.size()) break;
            // The one it stopped at goes the other way.
            out.roomFor(items[i].size() + OutputBuffer::kZoneRoom);
            buffer.appendToZone(items[i], ZoneStep(width));
            model.toZone(items[i], width);
            ++i;
          }
          break;
        }
      }
      ASSERT_EQ(buffer.column(), model.column) << "step " << step << ", append " << what;
      ASSERT_LE(buffer.size(), buffer.capacity());
    }
    EXPECT_EQ(out.all(), model.bytes);
  }
}

// A run of bytes appended at once leaves the column that the same bytes
// one at a time leave: control bytes, blanks and high bytes at every place
// of runs up to 40 bytes long, so that each lands in every position of a
// group of eight, and the column wraps at 256 many times over.
TEST(OutputBuffer, ARunOfBytesKeepsTheColumnAsByteByByte) {
  std::mt19937 random(7);
  for (const std::uint32_t capacity : {41u, 4096u}) {  // many write-outs
    Buffered runs(capacity);
    Buffered bytes(capacity);
    for (int run = 0; run < 8000; ++run) {
      const std::string text = randomBytes(random, random() % 41);
      runs.roomFor(text.size());
      runs.buffer().append(text);
      for (const char c : text) {
        bytes.roomFor(1);
        bytes.buffer().appendByte(static_cast<std::uint8_t>(c));
      }
      ASSERT_EQ(runs.buffer().column(), bytes.buffer().column()) << "run " << run;
    }
    EXPECT_EQ(runs.all(), bytes.all());
  }
}

TEST(OutputBuffer, TheColumnCountsBytesOf32AndAboveSinceTheLastCR) {
  struct Case {
    std::string bytes;
    std::uint8_t column;
  };
  const Case cases[] = {
      {"", 0},
      {"AB\tC", 3},                        // a tab does not count
      {"AB\nC", 3},                        // nor does a line feed reset it
      {std::string("A\0\x1f\x1a", 4), 1},  // nor any other byte below 32
      {"xy\r\nabc", 3},                    // a CR does
      {"\x7f\xc8\xff", 3},                 // high bytes count
      {std::string(300, '-'), 300 - 256},  // it wraps at 256
      {std::string(256, '-') + "\r", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    OutputBuffer buffer;
    ASSERT_TRUE(buffer.allocate(512));
    buffer.append(c.bytes);
    EXPECT_EQ(buffer.column(), c.column);
    EXPECT_EQ(buffer.size(), c.bytes.size());
    // Writing the bytes out leaves the column: it is the line's.
    buffer.clear();
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.column(), c.column);
  }
}

// A write cut short takes a prefix; the rest stays held, in order, and
// the next appends follow it.
TEST(OutputBuffer, DroppingWhatWasWrittenKeepsTheRestInOrder) {
  for (const std::size_t done : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{9}}) {
    SCOPED_TRACE(done);
    OutputBuffer buffer;
    ASSERT_TRUE(buffer.allocate(64));
    buffer.append("ABCDEFGHI");
    buffer.dropFront(done);
    buffer.append("\r\nxy");
    const std::string held(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    EXPECT_EQ(held, std::string("ABCDEFGHI\r\nxy").substr(done));
    EXPECT_EQ(buffer.column(), 2);
    EXPECT_EQ(buffer.room(), 64u - held.size());
  }
}

TEST(OutputBuffer, AllocateGivesAnEmptyAlignedBuffer) {
  OutputBuffer buffer;
  EXPECT_EQ(buffer.capacity(), 0u);
  EXPECT_EQ(buffer.room(), 0u);
  for (const std::uint32_t capacity : {1u, 100u, 65536u}) {
    SCOPED_TRACE(capacity);
    ASSERT_TRUE(buffer.allocate(capacity));
    EXPECT_EQ(buffer.capacity(), capacity);
    EXPECT_EQ(buffer.room(), capacity);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.column(), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % OutputBuffer::kAlignment, 0u);
    buffer.append("abc");  // the next allocation starts afresh
  }
}

}  // namespace
}  // namespace folvane
