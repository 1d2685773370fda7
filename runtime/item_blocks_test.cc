// Items read across the host's read blocks: where a read ends must never
// change which items a log gives. Each log is read once with the whole file
// in one block and then again with every read handing out at most a few
// bytes, as a pipe or a slow disk does; the items, the end-of-file answers
// and the final "Input past end of file" must be the same.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "runtime/file_channels.h"
#include "runtime/item_reader.h"
#include "runtime/run_time_error.h"
#include "tests/support/memory_files.h"

namespace folvane {
namespace {

using namespace std::string_literals;

// Each log in memory, read through the fault injector.
class ItemBlocks : public testsupport::MemoryFilesTest {
 protected:
  // The items of the log, each followed by the end-of-file answer before
  // the next read, and "#62" for the read that finds none (or "#n" for
  // another error).
  std::vector<std::string> items(const std::string& log, std::size_t chunk) {
    memory_.readChunk = chunk;
    put("LOG.TXT", log);
    openFile("I", 1, "LOG.TXT");
    std::vector<std::string> got;
    for (std::size_t round = 0; round <= log.size() + 1; ++round) {
      got.push_back(endOfFile(1) != 0 ? "<end>" : "<more>");
      try {
        got.push_back(readItem(1));
      } catch (const RunTimeError& error) {
        got.push_back("#" + std::to_string(error.number()));
        break;
      }
    }
    closeAll();
    return got;
  }
};

// A line feed that follows a carriage return and line feed which end a
// block begins the next item; it is not taken as part of the line end.
TEST_F(ItemBlocks, LineFeedAfterALineEndAtTheEndOfABlock) {
  const std::vector<std::string> expected = {"<more>", "A", "<more>", "B", "<end>", "#62"};
  EXPECT_EQ(items("A\r\n\n\rB\r\n", 1 << 20), expected);
  EXPECT_EQ(items("A\r\n\n\rB\r\n", 3), expected);  // "A\r\n" is the first block
  const std::vector<std::string> emptyLast = {"<more>", "A", "<more>", "", "<end>", "#62"};
  EXPECT_EQ(items("A\r\n\n", 1 << 20), emptyLast);
  EXPECT_EQ(items("A\r\n\n", 3), emptyLast);
}

// The same at the program's own block size on an ordinary file: the line
// end of the block's last line ends exactly at its last byte.
TEST_F(ItemBlocks, LineFeedAfterTheLastLineEndOfAFullBlock) {
  std::string log;
  while (log.size() + 20 < kInputBlockSize) log += "CALLER #1 is here\r\n";
  const std::size_t xs = kInputBlockSize - log.size() - 2;
  log += std::string(xs, 'x') + "\r\n";
  ASSERT_EQ(log.size(), kInputBlockSize);
  log += "\n\rNEXT\r\n";
  const std::vector<std::string> got = items(log, 1 << 20);
  ASSERT_GE(got.size(), 5u);
  const std::vector<std::string> tail(got.end() - 5, got.end());
  const std::vector<std::string> expected = {std::string(xs, 'x'), "<more>", "NEXT", "<end>",
                                             "#62"};
  EXPECT_EQ(tail, expected);
}

// Logs whose bytes the item rule treats apart, at every place a block may
// end.
TEST_F(ItemBlocks, BlockBoundariesNeverChangeTheItems) {
  std::vector<std::string> logs = {
      "ALPHA BETA, GAMMA\r\nNEXT\r\n",
      "\r\n   \r\nA,\r\n,\r\n",
      "AB \r\nAB\t\r\n",
      "\"a, b\"x\r\n\"never closed\r\n,more",
      "\"q\"  \r\n\"r\" ,s\r\"t\"\n",
      "a\nb\r\na\rb\r\n\n\n\rc",
      "\n\n\r\n\r\r\n\n",
      "LAST\r\n\x1aNEVER READ",
      "ONE\r\n    ",
      "A\0B\0\r\n\0\"\0q\0\"  ,\r\n"s,
      "\t\"quoted after a tab\" rest\r\n  \n \"x\r\n",
      "x\r\n\r\n\x1a",
      "A\r\n\n\rB\r\nC\r\n\nD\r\n\n",
  };
  std::mt19937 random(99);
  const std::string alphabet(
      "\r\n\r\n,\" \t\0\x1a"
      "ab",
      12);
  for (int i = 0; i < 200; ++i) {
    std::string log;
    for (std::size_t n = random() % 40; n > 0; --n) log += alphabet[random() % alphabet.size()];
    logs.push_back(log);
  }
  for (const std::string& log : logs) {
    const std::vector<std::string> whole = items(log, 1 << 20);
    for (std::size_t chunk : {1, 2, 3, 4, 5, 7, 16}) {
      EXPECT_EQ(items(log, chunk), whole) << "reads of " << chunk << " bytes of '" << log << "'";
    }
  }
}

}  // namespace
}  // namespace folvane
