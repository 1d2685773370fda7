#include "runtime/item_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/file_system_fake.h"
#include "runtime/file_channels.h"
#include "runtime/file_channels_testing.h"
#include "tests/support/error_of.h"
#include "tests/support/item_rule_model.h"
#include "tests/support/memory_files.h"

namespace folvane {
namespace {

using namespace std::string_literals;

using testsupport::errorOf;
using testsupport::kOk;

// Markers that the random bytes below hold now and then, one across the
// bytes that a read drops.
constexpr std::string_view kSkipTestMarkers[] = {"ab", "xb", "b\t"};
constexpr MarkerSet kSkipTest(kSkipTestMarkers);

bool holdsSkipTestMarker(std::string_view item) {
  return std::any_of(std::begin(kSkipTestMarkers), std::end(kSkipTestMarkers),
                     [&](std::string_view marker) { return item.find(marker) != item.npos; });
}

// Logs in memory behind the fault injector, and the check of a whole
// reading against the byte-by-byte rule.
class ItemReaderTest : public testsupport::MemoryFilesTest {
 protected:
  // How a test reads its items: into a text, as views (checked before the
  // next call on the channel), the two in turn, as views with the items
  // that hold no marker of kSkipTestMarkers passed over first, or the same
  // with each item that the block's maps can cut read with its markers.
  enum class Reads {
    intoText,
    asViews,
    inTurn,
    skipping,
    marked,
    markedWithNext,
    batched,
    batchedEnding
  };

  // Reads the bytes as a log to the end and checks every item and every
  // end-of-file answer against the byte-by-byte rule
  // (testsupport::ItemRuleModel).
  void expectItemsOfTheModel(const std::string& bytes, Reads reads);

  // Where the next byte of channel 1 stands in its file, read from the
  // start since the fault injector had handed out readBefore bytes.
  std::size_t offsetOfChannel1(std::size_t readBefore) const {
    const FileChannel* channel = findChannel(1);
    return fs_.bytesRead() - readBefore - channel->input.left();
  }
};

// ---------------------------------------------------------------------------
// The item rule.

struct Read {
  std::string item;
  int endOfFileAfter;
};

struct ItemCase {
  const char* what;
  std::string bytes;
  int endOfFileFirst;
  std::vector<Read> reads;  // after them, a read raises 62
};

const ItemCase kItemCases[] = {
    {"comma splits a line",
     "ALPHA BETA, GAMMA\r\nNEXT\r\n",
     0,
     {{"ALPHA BETA", 0}, {"GAMMA", 0}, {"NEXT", -1}}},
    {"empty line", "\r\n", 0, {{"", -1}}},
    {"line of blanks", "    \r\n", 0, {{"", -1}}},
    {"comma at line end", "A,\r\n", 0, {{"A", 0}, {"", -1}}},
    {"single comma", ",\r\n", 0, {{"", 0}, {"", -1}}},
    {"trailing blanks removed", "AB  \r\n", 0, {{"AB", -1}}},
    {"trailing tab stays", "AB\t\r\n", 0, {{"AB\t", -1}}},
    {"leading tab and blanks dropped", "\t  X Y\r\n", 0, {{"X Y", -1}}},
    {"quoted item keeps comma and blank", "\"a, b\"\r\n", 0, {{"a, b", -1}}},
    {"byte after closing quote begins next item", "\"a, b\"x\r\n", 0, {{"a, b", 0}, {"x", -1}}},
    {"unclosed quote runs to the end", "\"a, b\r\nc,d\r\n", 0, {{"a, b\r\nc,d\r\n", -1}}},
    {"blanks and comma after closing quote", "\"a\"  ,b\r\n", 0, {{"a", 0}, {"b", -1}}},
    {"blanks inside quotes stay", "   \" a \"\r\n", 0, {{" a ", -1}}},
    {"quote inside a plain item", "ab\"cd\" \r\n", 0, {{"ab\"cd\"", -1}}},
    {"tab then quote takes the quoted part", "\t\"ab\"cd\r\n", 0, {{"ab", -1}}},
    {"line feed alone does not end an item", "a\nb\r\n", 0, {{"ab", -1}}},
    {"carriage return alone ends one", "a\rb\r\n", 0, {{"a", 0}, {"b", -1}}},
    {"two carriage returns", "A\r\rB", 0, {{"A", 0}, {"", 0}, {"B", -1}}},
    {"line feeds and one carriage return passed over", "A\n\n\rB\r\n", 0, {{"AB", -1}}},
    {"only one carriage return after line feeds", "A\n\r\rB", 0, {{"A", 0}, {"B", -1}}},
    {"line feeds first", "\n\nX\r\n", 0, {{"X", -1}}},
    {"NUL dropped", "A\0B\r\n"s, 0, {{"AB", -1}}},
    {"tab and other control bytes inside an item stay",
     "A\tB\x01C\x1b\r\n",
     0,
     {{"A\tB\x01C\x1b", -1}}},
    {"blanks then a tab", "  \tX\r\n", 0, {{"X", -1}}},
    {"Ctrl-Z right after a carriage return",
     "A\r\x1a"
     "B\r\n",
     0,
     {{"A", -1}}},
    {"comma right after a carriage return", "A\r,B\r\n", 0, {{"A", 0}, {"", 0}, {"B", -1}}},
    {"NUL before a quote", "\0\"ab\"cd\r\n"s, 0, {{"ab", -1}}},
    {"NUL before blanks", "\0  x \r\n"s, 0, {{"x", -1}}},
    {"line feed before a blank and a quote", "\n \"q\" r\r\n", 0, {{"q", -1}}},
    {"NUL dropped inside quotes", "\"A\0B\"\r\n"s, 0, {{"AB", -1}}},
    {"last line without line end", "A\r\nLAST", 0, {{"A", 0}, {"LAST", -1}}},
    {"carriage return at the very end", "A\r", 0, {{"A", -1}}},
    {"Ctrl-Z after the last line end", "A\r\n\x1a", 0, {{"A", -1}}},
    {"nothing after Ctrl-Z is read",
     "A\r\n\x1a"
     "B\r\n",
     0,
     {{"A", -1}}},
    {"Ctrl-Z inside an item",
     "AB\x1a"
     "CD\r\n",
     0,
     {{"AB", -1}}},
    {"Ctrl-Z inside quotes",
     "\"AB\x1a"
     "CD\"\r\n",
     0,
     {{"AB", -1}}},
    {"file ending with an empty line", "A\r\n\r\n", 0, {{"A", 0}, {"", -1}}},
    {"only blanks left", "A\r\n   ", 0, {{"A", 0}}},
    {"empty file", "", -1, {}},
    {"only blanks", "   ", 0, {}},
    {"only Ctrl-Z", "\x1a", -1, {}},
};

TEST_F(ItemReaderTest, ReadsItemsByTheItemRule) {
  for (const ItemCase& c : kItemCases) {
    SCOPED_TRACE(c.what);
    put("CALLERS.LOG", c.bytes);
    openFile("I", 1, "CALLERS.LOG");
    EXPECT_EQ(endOfFile(1), c.endOfFileFirst);
    for (const Read& read : c.reads) {
      EXPECT_EQ(readItem(1), read.item);
      EXPECT_EQ(endOfFile(1), read.endOfFileAfter);
    }
    EXPECT_EQ(errorOf([] { readItem(1); }), 62);
    EXPECT_EQ(endOfFile(1), -1);
    EXPECT_EQ(errorOf([] { readItem(1); }), 62);
    closeAll();
  }
}

TEST_F(ItemReaderTest, PassesOverOnlyItemsWithoutAMarker) {
  for (const ItemCase& c : kItemCases) {
    SCOPED_TRACE(c.what);
    expectItemsOfTheModel(c.bytes, Reads::skipping);
    expectItemsOfTheModel(c.bytes, Reads::marked);
    expectItemsOfTheModel(c.bytes, Reads::markedWithNext);
    expectItemsOfTheModel(c.bytes, Reads::batched);
    expectItemsOfTheModel(c.bytes, Reads::batchedEnding);
    if (HasFatalFailure()) return;
  }
  // A marker the bytes hold only once a read drops what stands inside it
  // (a line feed, a byte 0), or only inside quotes, or that begins an item
  // or the file; items that only a second look at the buffer reaches.
  const std::string logs[] = {
      "one\r\ntwo\r\na\nb\r\nthree\r\n",
      "one\r\na\0b\r\nthree\r\n"s,
      "one,\"xab\",three\r\n",
      "ab\r\none\r\n",
      "one\r\n\n\rab\r\n",
      "one\r\nb\t\r\n",
      std::string(5000, 'x') + "\r\n" + std::string(3000, 'y') + ",ab\r\n" +
          std::string(10000, 'z') + "\r\nlast\r\n",
      std::string(8192, ',') + "\r\n",
  };
  for (const std::string& log : logs) {
    SCOPED_TRACE(testing::PrintToString(log.substr(0, 40)));
    expectItemsOfTheModel(log, Reads::skipping);
    expectItemsOfTheModel(log, Reads::marked);
    expectItemsOfTheModel(log, Reads::markedWithNext);
    expectItemsOfTheModel(log, Reads::batched);
    expectItemsOfTheModel(log, Reads::batchedEnding);
    if (HasFatalFailure()) return;
  }
}

// Markers that begin with the same two bytes: a place where one does not
// stand may still hold the other, and a marked read finds each at its
// position.
TEST_F(ItemReaderTest, AMarkedReadTellsApartMarkersThatBeginAlike) {
  constexpr std::string_view kAlike[] = {"ab1", "ab2", "xy"};
  constexpr MarkerSet kAlikeSet(kAlike);
  static_assert(!kAlikeSet.pairsDistinct());
  static_assert(kSkipTest.pairsDistinct());
  struct Case {
    std::string_view line;
    unsigned held;
    std::array<int, 3> at;
  };
  const Case cases[] = {
      {"ab2 ab1", 0b011, {5, 1, 0}},
      {"ab1 ab2", 0b011, {1, 5, 0}},
      {"ab3 ab2 xy", 0b110, {0, 5, 9}},
      {"ab ab1", 0b001, {4, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    put("ALIKE.LOG", "first\r\n" + std::string(c.line) + "\r\nlast\r\n");
    openFile("I", 1, "ALIKE.LOG");
    EXPECT_EQ(readItem(1), "first");
    MarkedItem marked;
    ASSERT_TRUE(readMarkedItem(1, kAlikeSet, marked));
    EXPECT_EQ(marked.value, c.line);
    EXPECT_EQ(marked.held, c.held);
    for (std::size_t k = 0; k < 3; ++k) {
      if ((c.held & (1u << k)) != 0) {
        EXPECT_EQ(marked.at[k], c.at[k]) << k;
      }
    }
    closeAll();
  }
}

TEST_F(ItemReaderTest, ATooLongItemIsNotPassedOver) {
  put("LONG.LOG", "first\r\nshort\r\n" + std::string(40000, 'x') + "\r\n");
  openFile("I", 1, "LONG.LOG");
  EXPECT_EQ(readItem(1), "first");  // a skip sees only what was read
  EXPECT_TRUE(skipItemsWithout(1, kSkipTest));
  EXPECT_FALSE(skipItemsWithout(1, kSkipTest));
  EXPECT_EQ(errorOf([] { readItem(1); }), 5);
}

TEST_F(ItemReaderTest, JoinsLongItemsUpTo32766Bytes) {
  const std::string longest(32766, 'x');
  put("LONG.LOG", std::string(300, 'a') + "\r\n" + longest + "\r\n" + longest + "y\r\n");
  openFile("I", 1, "LONG.LOG");
  EXPECT_EQ(readItem(1), std::string(300, 'a'));
  EXPECT_EQ(readItem(1), longest);
  EXPECT_EQ(errorOf([] { readItem(1); }), 5);
}

TEST_F(ItemReaderTest, CountsTheOpeningQuoteTowardsTheLimit) {
  put("LONG.LOG", "\"" + std::string(32765, 'q') + "\"\r\n\"" + std::string(32766, 'q') + "\"");
  openFile("I", 1, "LONG.LOG");
  EXPECT_EQ(readItem(1).size(), 32765u);
  EXPECT_EQ(errorOf([] { readItem(1); }), 5);
}

void ItemReaderTest::expectItemsOfTheModel(const std::string& bytes, Reads reads) {
  put("MODEL.LOG", bytes);
  openFile("I", 1, "MODEL.LOG");
  const std::size_t readBefore = fs_.bytesRead();
  testsupport::ItemRuleModel model(bytes);
  Text item;
  for (int n = 0;; ++n) {
    if (reads == Reads::batched || reads == Reads::batchedEnding) {
      // Each item of a batch is what a marked read would give in its turn:
      // the model's items passed before it hold no marker, and the item
      // after one that holds the first marker comes with it or ends the
      // batch.
      const std::size_t from = offsetOfChannel1(readBefore);
      MarkedItems batch;
      const unsigned needsNext = kSkipTest.bit(0);
      if (readMarkedItems(1, kSkipTest, batch, needsNext, reads == Reads::batched)) {
        const std::size_t to = offsetOfChannel1(readBefore);
        ASSERT_GT(batch.count, 0u);
        for (std::size_t b = 0; b < batch.count; ++b) {
          const MarkedItem& marked = *batch.take();
          testsupport::ItemRuleModel::Result read;
          for (;;) {
            read = model.read();
            ASSERT_EQ(read.error, kOk) << "item " << n << ", " << b;
            if (holdsSkipTestMarker(read.item)) break;
            ASSERT_EQ(model.endOfFile(), 0) << "item " << n << ", " << b;
          }
          ASSERT_EQ(marked.value, read.item) << "item " << n << ", " << b;
          for (std::size_t k = 0; k < std::size(kSkipTestMarkers); ++k) {
            const int at = position(read.item, kSkipTestMarkers[k]);
            ASSERT_EQ((marked.held & kSkipTest.bit(k)) != 0, at > 0) << "item " << n << ", " << k;
            if (at > 0) {
              ASSERT_EQ(marked.at[k], at) << "item " << n << ", " << k;
            }
          }
          const bool last = b + 1 == batch.count;
          if (marked.nextCut) {
            ASSERT_TRUE(reads == Reads::batched && (marked.held & needsNext) != 0);
            ASSERT_EQ(model.endOfFile(), 0) << "item " << n << ", " << b;
            const testsupport::ItemRuleModel::Result next = model.read();
            ASSERT_EQ(next.error, kOk) << "item " << n << ", " << b;
            ASSERT_EQ(marked.next, next.item) << "item after " << n << ", " << b;
          } else if ((marked.held & needsNext) != 0) {
            ASSERT_TRUE(last) << "item " << n << ", " << b;
          }
          if (marked.moreFollows) {
            ASSERT_EQ(model.endOfFile(), 0) << "after item " << n << ", " << b;
          } else {
            ASSERT_TRUE(last) << "item " << n << ", " << b;
          }
        }
        ASSERT_EQ(batch.take(), nullptr);
        ASSERT_EQ(model.position(), to) << "item " << n;
        ASSERT_EQ(endOfFile(1), model.endOfFile()) << "after item " << n;
        continue;
      }
      ASSERT_EQ(offsetOfChannel1(readBefore), from) << "item " << n;
    }
    if (reads == Reads::marked || reads == Reads::markedWithNext) {
      // The items passed hold no marker, the one read after them is the
      // model's next, and the markers it holds, and where, are the model's.
      // Asked to, the read cuts the item after one that holds a marker as
      // well: the model's item after it.
      const std::size_t from = offsetOfChannel1(readBefore);
      MarkedItem marked;
      const unsigned takesNext = reads == Reads::markedWithNext ? ~0u : 0u;
      if (readMarkedItem(1, kSkipTest, marked, takesNext)) {
        const std::size_t to = offsetOfChannel1(readBefore);
        ASSERT_TRUE(!marked.nextCut || marked.held != 0) << "item " << n;
        testsupport::ItemRuleModel::Result read;
        for (;;) {
          read = model.read();
          ASSERT_EQ(read.error, kOk) << "item " << n;
          ASSERT_LE(model.position(), to) << "item " << n;
          if (marked.nextCut) {
            testsupport::ItemRuleModel after = model;
            if (after.read().error == kOk && after.position() == to) break;
          }
          if (model.position() == to) break;
          ASSERT_FALSE(holdsSkipTestMarker(read.item))
              << "passed " << testing::PrintToString(read.item);
          ASSERT_EQ(model.endOfFile(), 0) << "item " << n;
        }
        ASSERT_EQ(marked.value, read.item) << "item " << n;
        for (std::size_t k = 0; k < std::size(kSkipTestMarkers); ++k) {
          const int at = position(read.item, kSkipTestMarkers[k]);
          ASSERT_EQ((marked.held & kSkipTest.bit(k)) != 0, at > 0) << "item " << n << ", " << k;
          if (at > 0) {
            ASSERT_EQ(marked.at[k], at) << "item " << n << ", " << k;
          }
        }
        if (marked.nextCut) {
          ASSERT_EQ(model.endOfFile(), 0) << "item " << n;
          const testsupport::ItemRuleModel::Result next = model.read();
          ASSERT_EQ(next.error, kOk) << "item " << n;
          ASSERT_EQ(model.position(), to) << "item " << n;
          ASSERT_EQ(marked.next, next.item) << "item after " << n;
        }
        if (marked.moreFollows) {
          ASSERT_EQ(model.endOfFile(), 0) << "after item " << n;
        }
        ASSERT_EQ(endOfFile(1), model.endOfFile()) << "after item " << n;
        continue;
      }
      ASSERT_EQ(offsetOfChannel1(readBefore), from) << "item " << n;
    }
    if (reads == Reads::skipping || reads == Reads::marked || reads == Reads::markedWithNext ||
        reads == Reads::batched || reads == Reads::batchedEnding) {
      // The items passed are the model's next ones, none holds a marker,
      // and the end test after each but the last gives 0 (the last one's is
      // checked below).
      const std::size_t from = offsetOfChannel1(readBefore);
      if (skipItemsWithout(1, kSkipTest)) {
        const std::size_t to = offsetOfChannel1(readBefore);
        ASSERT_GT(to, from) << "item " << n;
        for (;;) {
          const testsupport::ItemRuleModel::Result passed = model.read();
          ASSERT_EQ(passed.error, kOk) << "item " << n;
          ASSERT_FALSE(holdsSkipTestMarker(passed.item))
              << "passed " << testing::PrintToString(passed.item);
          ASSERT_LE(model.position(), to) << "item " << n;
          if (model.position() == to) break;
          ASSERT_EQ(model.endOfFile(), 0) << "item " << n;
        }
      } else {
        ASSERT_EQ(offsetOfChannel1(readBefore), from) << "item " << n;
      }
    }
    ASSERT_EQ(endOfFile(1), model.endOfFile()) << "before item " << n;
    const testsupport::ItemRuleModel::Result expected = model.read();
    const bool asView = reads == Reads::asViews || reads == Reads::skipping ||
                        reads == Reads::marked || reads == Reads::markedWithNext ||
                        reads == Reads::batched || reads == Reads::batchedEnding ||
                        (reads == Reads::inTurn && n % 2 == 0);
    if (expected.error != kOk) {
      ASSERT_EQ(errorOf([&] {
                  if (asView) {
                    readItemView(1, item);
                  } else {
                    readItem(1, item);
                  }
                }),
                expected.error);
      break;
    }
    if (asView) {
      ASSERT_EQ(readItemView(1, item), expected.item) << "item " << n << " as a view";
    } else {
      readItem(1, item);
      ASSERT_EQ(item, expected.item) << "item " << n;
    }
  }
  closeAll();
}

TEST_F(ItemReaderTest, AgreesWithTheByteByByteRuleOnRandomBytes) {
  std::mt19937 random(1994);
  const std::string alphabet = "  ab\t\r\n,\"\0"s;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string bytes;
    const std::size_t size = kInputBlockSize * 2 + random() % 1000;
    while (bytes.size() < size) {
      const auto pick = random() % 100;
      if (pick < 70) {
        bytes += std::string(random() % 40, 'x');  // long runs for the fast scan
      } else {
        bytes += alphabet[random() % alphabet.size()];
      }
    }
    if (round % 4 == 3) bytes[bytes.size() - 5] = '\x1a';
    expectItemsOfTheModel(bytes, Reads::inTurn);
    expectItemsOfTheModel(bytes, Reads::skipping);
    expectItemsOfTheModel(bytes, Reads::marked);
    expectItemsOfTheModel(bytes, Reads::markedWithNext);
    if (HasFatalFailure()) return;
  }
}

// The fast path for items inside the buffer hands over to the byte rule at
// the end of a block: every item ending (carriage return, line feed, comma,
// blanks, a quote) placed on each side of the boundary between two blocks.
TEST_F(ItemReaderTest, ItemsAcrossTheEndOfABlockFollowTheRule) {
  const std::string endings[] = {"\r\n",     "\r",     "\rX",          ",",    ", ",       "  \r\n",
                                 "\r\n\r\n", "\r\n  ", "\r\n\"q, r\"", "\n\r", "\r\n\x1a", "\t\r\n",
                                 "\r\n\n\rX"};
  for (const std::string& ending : endings) {
    for (std::size_t before = 0; before <= ending.size() + 1; ++before) {
      SCOPED_TRACE(testing::PrintToString(ending) + " at " + std::to_string(before));
      std::string bytes(kInputBlockSize - before, 'x');
      for (std::size_t i = 40; i < bytes.size(); i += 40) bytes[i] = ',';
      bytes += ending + "LAST\r\n";
      expectItemsOfTheModel(bytes, Reads::intoText);
      expectItemsOfTheModel(bytes, Reads::asViews);
      expectItemsOfTheModel(bytes, Reads::skipping);
      expectItemsOfTheModel(bytes, Reads::marked);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(ItemReaderTest, ReadsInLargeBlocksNotPerItem) {
  std::string log;
  for (int i = 0; i < 20000; ++i) log += "CALLER #" + std::to_string(i) + ", X\r\n";
  put("CALLERS.LOG", log);
  openFile("I", 1, "CALLERS.LOG");
  int items = 0;
  while (endOfFile(1) == 0) {
    readItem(1);
    ++items;
  }
  EXPECT_EQ(items, 40000);
  // One read per block and one that finds the end.
  EXPECT_EQ(fs_.calls(FileOperation::read), static_cast<int>(log.size() / kInputBlockSize) + 2);
}

// ---------------------------------------------------------------------------
// Reading failures.

TEST_F(ItemReaderTest, AFailedReadKeepsItsNumber) {
  put("CALLERS.LOG", "A\r\n");
  const std::pair<FileFailure, int> cases[] = {{FileFailure::deviceError, 75},
                                               {FileFailure::sharingConflict, 70},
                                               {FileFailure::accessRefused, 75}};
  for (const auto& [failure, error] : cases) {
    openFile("I", 1, "CALLERS.LOG");
    fs_.injectFault(FileOperation::read, 1, failure);
    EXPECT_EQ(errorOf([] { readItem(1); }), error);
    closeAll();
  }
  openFile("I", 1, "CALLERS.LOG");
  fs_.injectFault(FileOperation::read, 1, FileFailure::deviceError);
  EXPECT_EQ(errorOf([] { endOfFile(1); }), 75);
}

// ---------------------------------------------------------------------------
// A break while the log is read.

using ItemReaderBreakTest = testsupport::MemoryFilesBreakTest;

// Each block read is a point where a requested break is raised. A read
// that waits (a FIFO) and is cut short by a signal is made again, or raises
// the break requested meanwhile.
TEST_F(ItemReaderBreakTest, ABreakIsRaisedAtTheNextBlockRead) {
  put("CALLERS.LOG", "A\r\nB\r\n");
  openFile("I", 1, "CALLERS.LOG");
  terminal_.breakRequested = true;
  EXPECT_TRUE(breaks([] { readItem(1); }));
  EXPECT_EQ(fs_.calls(FileOperation::read), 0);
  EXPECT_EQ(readItem(1), "A");  // the request was taken once
  closeAll();

  openFile("I", 1, "CALLERS.LOG");
  fs_.injectFault(FileOperation::read, 1, FileFailure::interrupted);
  EXPECT_EQ(readItem(1), "A");
  EXPECT_EQ(fs_.calls(FileOperation::read), 3);
  closeAll();

  openFile("I", 1, "CALLERS.LOG");
  fs_.injectFault(FileOperation::read, 1, FileFailure::interrupted);
  terminal_.breakAtLook = terminal_.breakLooks + 2;  // the look after the cut
  EXPECT_TRUE(breaks([] { readItem(1); }));
  EXPECT_EQ(fs_.calls(FileOperation::read), 4);
}

}  // namespace
}  // namespace folvane
