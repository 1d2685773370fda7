#include "runtime/file_channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system_fake.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_folder.h"

namespace folvane {
namespace {

using namespace std::string_literals;

using testsupport::kOk;

using testsupport::errorOf;

// Markers that the random bytes below hold now and then, one across the
// bytes that a read drops.
constexpr std::string_view kSkipTestMarkers[] = {"ab", "xb", "b\t"};
constexpr MarkerSet kSkipTest(kSkipTestMarkers);

bool holdsSkipTestMarker(std::string_view item) {
  return std::any_of(std::begin(kSkipTestMarkers), std::end(kSkipTestMarkers),
                     [&](std::string_view marker) { return item.find(marker) != item.npos; });
}

// Every test runs in a fresh temporary folder that is the working
// directory, with the host file system behind a fake that can inject a
// fault, and with an empty channel table.
class ChannelTest : public ::testing::Test {
 protected:
  ChannelTest() : fs_(hostFileSystem()) {}

  void SetUp() override {
    resetChannels();
    Environment env;
    env.fileSystem = &fs_;
    setEnvironment(env);
  }

  void TearDown() override {
    resetChannels();
    setEnvironment(Environment{});
  }

  void put(const std::string& name, const std::string& bytes) {
    testsupport::writeFile(folder_ / name, bytes);
  }
  std::string get(const std::string& name) { return testsupport::readFile(folder_ / name); }
  bool exists(const std::string& name) { return std::filesystem::exists(folder_ / name); }

  // How a test reads its items: into a text, as views (checked before the
  // next call on the channel), the two in turn, or as views with the items
  // that hold no marker of kSkipTestMarkers passed over first.
  enum class Reads { intoText, asViews, inTurn, skipping };

  // Reads the bytes as a log to the end and checks every item and every
  // end-of-file answer against the byte-by-byte rule (ModelReader, below).
  void expectItemsOfTheModel(const std::string& bytes, Reads reads);

  // Where the next byte of channel 1 stands in its file, read from the
  // start since the fake had handed out readBefore bytes.
  std::size_t offsetOfChannel1(std::size_t readBefore) const {
    const FileChannel* channel = findChannel(1);
    return fs_.bytesRead() - readBefore - (channel->bufferFill - channel->bufferPos);
  }

  FakeFileSystem fs_;
  testsupport::TempFolder temp_{"folvane-channels-"};
  const std::filesystem::path folder_ = temp_.path();
  testsupport::WorkingDirectory workingDirectory_{folder_};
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

TEST_F(ChannelTest, ReadsItemsByTheItemRule) {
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

TEST_F(ChannelTest, PassesOverOnlyItemsWithoutAMarker) {
  for (const ItemCase& c : kItemCases) {
    SCOPED_TRACE(c.what);
    expectItemsOfTheModel(c.bytes, Reads::skipping);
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
    if (HasFatalFailure()) return;
  }
}

TEST_F(ChannelTest, ATooLongItemIsNotPassedOver) {
  put("LONG.LOG", "first\r\nshort\r\n" + std::string(40000, 'x') + "\r\n");
  openFile("I", 1, "LONG.LOG");
  EXPECT_EQ(readItem(1), "first");  // a skip sees only what was read
  EXPECT_TRUE(skipItemsWithout(1, kSkipTest));
  EXPECT_FALSE(skipItemsWithout(1, kSkipTest));
  EXPECT_EQ(errorOf([] { readItem(1); }), 5);
}

TEST_F(ChannelTest, JoinsLongItemsUpTo32766Bytes) {
  const std::string longest(32766, 'x');
  put("LONG.LOG", std::string(300, 'a') + "\r\n" + longest + "\r\n" + longest + "y\r\n");
  openFile("I", 1, "LONG.LOG");
  EXPECT_EQ(readItem(1), std::string(300, 'a'));
  EXPECT_EQ(readItem(1), longest);
  EXPECT_EQ(errorOf([] { readItem(1); }), 5);
}

TEST_F(ChannelTest, CountsTheOpeningQuoteTowardsTheLimit) {
  put("LONG.LOG", "\"" + std::string(32765, 'q') + "\"\r\n\"" + std::string(32766, 'q') + "\"");
  openFile("I", 1, "LONG.LOG");
  EXPECT_EQ(readItem(1).size(), 32765u);
  EXPECT_EQ(errorOf([] { readItem(1); }), 5);
}

// The item rule byte by byte, straight from its description, to check the
// block-wise reader against on random bytes across many buffer refills.
class ModelReader {
 public:
  explicit ModelReader(std::string bytes) : bytes_(std::move(bytes)) {}

  std::size_t position() const { return pos_; }

  bool atEnd() {
    const int b = take();
    if (b < 0) return true;
    --pos_;
    return false;
  }

  // The item, or nothing for "Input past end of file".
  std::optional<std::string> read() {
    int b;
    do b = take();
    while (b == ' ');
    if (b < 0) return std::nullopt;
    std::string collected;
    if (b == '"') {
      collected += '"';
      while ((b = take()) >= 0 && b != '"') {
        if (b != 0) collected += static_cast<char>(b);
      }
      do b = take();
      while (b == ' ');
      if (b == '\r') {
        afterReturn();
      } else if (b >= 0 && b != ',') {
        --pos_;
      }
    } else {
      for (;; b = take()) {
        if (b < 0 || b == ',') break;
        if (b == '\r') {
          afterReturn();
          break;
        }
        if (b == '\n') {
          while ((b = take()) == '\n') {
          }
          if (b >= 0 && b != '\r') --pos_;
          continue;
        }
        if (b != 0) collected += static_cast<char>(b);
      }
    }
    return itemValue(collected);
  }

 private:
  int take() {
    if (ended_ || pos_ == bytes_.size()) {
      ended_ = true;
      return -1;
    }
    const auto b = static_cast<unsigned char>(bytes_[pos_++]);
    if (b == 26) {
      --pos_;
      ended_ = true;
      return -1;
    }
    return b;
  }
  void afterReturn() {
    const int b = take();
    if (b >= 0 && b != '\n') --pos_;
  }

  std::string bytes_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

void ChannelTest::expectItemsOfTheModel(const std::string& bytes, Reads reads) {
  put("MODEL.LOG", bytes);
  openFile("I", 1, "MODEL.LOG");
  const std::size_t readBefore = fs_.bytesRead();
  ModelReader model(bytes);
  Text item;
  for (int n = 0;; ++n) {
    if (reads == Reads::skipping) {
      // The items passed are the model's next ones, none holds a marker,
      // and the end test after each but the last gives 0 (the last one's is
      // checked below).
      const std::size_t from = offsetOfChannel1(readBefore);
      if (skipItemsWithout(1, kSkipTest)) {
        const std::size_t to = offsetOfChannel1(readBefore);
        ASSERT_GT(to, from) << "item " << n;
        for (;;) {
          const std::optional<std::string> passed = model.read();
          ASSERT_TRUE(passed) << "item " << n;
          ASSERT_FALSE(holdsSkipTestMarker(*passed))
              << "passed " << testing::PrintToString(*passed);
          ASSERT_LE(model.position(), to) << "item " << n;
          if (model.position() == to) break;
          ASSERT_FALSE(model.atEnd()) << "item " << n;
        }
      } else {
        ASSERT_EQ(offsetOfChannel1(readBefore), from) << "item " << n;
      }
    }
    ASSERT_EQ(endOfFile(1), model.atEnd() ? -1 : 0) << "before item " << n;
    const std::optional<std::string> expected = model.read();
    const bool asView = reads == Reads::asViews || reads == Reads::skipping ||
                        (reads == Reads::inTurn && n % 2 == 0);
    if (!expected) {
      ASSERT_EQ(errorOf([&] {
                  if (asView) {
                    readItemView(1, item);
                  } else {
                    readItem(1, item);
                  }
                }),
                62);
      break;
    }
    if (asView) {
      ASSERT_EQ(readItemView(1, item), *expected) << "item " << n << " as a view";
    } else {
      readItem(1, item);
      ASSERT_EQ(item, *expected) << "item " << n;
    }
  }
  closeAll();
}

TEST_F(ChannelTest, AgreesWithTheByteByByteRuleOnRandomBytes) {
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
    if (HasFatalFailure()) return;
  }
}

// The fast path for items inside the buffer hands over to the byte rule at
// the end of a block: every item ending (carriage return, line feed, comma,
// blanks, a quote) placed on each side of the boundary between two blocks.
TEST_F(ChannelTest, ItemsAcrossTheEndOfABlockFollowTheRule) {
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
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(ChannelTest, ReadsInLargeBlocksNotPerItem) {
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

TEST_F(ChannelTest, TheValueRuleForATypedLine) {
  struct Case {
    std::string line;
    std::string value;
    bool alone;
  };
  const Case cases[] = {
      {"  my.log ", "my.log", true},
      {"a,b", "a", false},
      {"\"a,b\"", "a,b", true},
      {"", "", true},
      {"\"", "", true},
      {"\"a\" x", "a", false},
      {"\"a\"  \t\n", "a", true},
      {"a\t", "a\t", true},
      {"\t x", "x", true},
      {"a,", "a", false},
      {"\"a\",", "a", false},
      {"  \"a b\" ", "a b", true},
      {"a \"b\"", "a \"b\"", true},
      {"\t\n\"q", "q", true},
      {",", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(itemValue(c.line), c.value) << c.line;
    EXPECT_EQ(onlyBlanksFollowValue(c.line), c.alone) << c.line;
  }
}

// ---------------------------------------------------------------------------
// Opening.

struct OpenCase {
  const char* mode;
  int number;
  std::string name;
  int error;
};

TEST_F(ChannelTest, OpeningChecksInTheirOrder) {
  put("CALLERS.LOG", "x\r\n");
  std::filesystem::create_directory(folder_ / "logs");
  const OpenCase cases[] = {
      {"", 1, "CALLERS.LOG", 54},
      {"X", 1, "CALLERS.LOG", 54},
      {"X", 0, "", 54},  // the mode comes first
      {"i", 1, "callers.log", kOk},
      {"Input", 1, "callers.log", kOk},
      {"R", 1, "", 52},  // a mode the program never uses passes the first check
      {"R", 1, "CALLERS.LOG", 54},
      {"A", 1, "A+B", 64},
      {"I", 1, "", 52},
      {"I", 1, "KYBD:", 68},
      {"O", 1, "scrn:", 68},
      {"I", 1, "CONS:", 68},
      {"O", 1, "COM1:", 68},
      {"O", 1, "COM2:", 68},
      {"O", 1, "LPT1:", 68},
      {"O", 1, "lpt2:", 68},
      {"O", 1, "LPT3:x", 68},
      {"I", 1, "PIPE:", 68},
      {"I", 0, "KYBD:", 68},  // the device word comes before the number
      {"I", 0, "A+B", 64},    // and so does the canonical name
      {"I", 0, "CALLERS.LOG", 52},
      {"I", 256, "CALLERS.LOG", 52},
      {"I", -1, "CALLERS.LOG", 52},
      {"I", 255, "CALLERS.LOG", kOk},
      {"I", 1, "D:\\CALLERS.LOG", 68},
      {"I", 1, "D:CALLERS.LOG", 68},
      {"I", 1, "MISSING.LOG", 53},
      {"I", 1, "NOWHERE\\CALLERS.LOG", 76},
      {"O", 1, "NOWHERE\\REPORT.TXT", 76},
      {"I", 1, "CALLERS.LOG\\X", 76},  // a file where a folder should be
      {"I", 1, "LOGS", 75},            // a folder given as the log
      {"O", 1, "LOGS", 75},            // and as the report
      {"O", 1, "LOGS\\", 75},
      {"I", 1, "\\", 75},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.number) + " " + c.name);
    EXPECT_EQ(errorOf([&] { openFile(c.mode, c.number, c.name); }), c.error);
    if (c.error != kOk) {
      EXPECT_EQ(findChannel(c.number), nullptr);
    }
    resetChannels();
  }
  EXPECT_FALSE(exists("REPORT.TXT"));
}

TEST_F(ChannelTest, ANumberHasOneChannel) {
  put("CALLERS.LOG", "x");
  openFile("I", 1, "CALLERS.LOG");
  EXPECT_EQ(errorOf([] { openFile("O", 1, "REPORT.TXT"); }), 55);
  EXPECT_EQ(errorOf([] { openFile("I", 2, "CALLERS.LOG"); }), kOk);  // input twice is fine
  closeAll();
  EXPECT_EQ(errorOf([] { openFile("O", 1, "REPORT.TXT"); }), kOk);  // free again
}

TEST_F(ChannelTest, TheReportCannotBeTheLog) {
  put("callers.log", "CALLER #1\r\n");
  std::filesystem::create_hard_link(folder_ / "callers.log", folder_ / "HARD.TXT");
  std::filesystem::create_symlink(folder_ / "callers.log", folder_ / "soft.txt");
  std::filesystem::create_directory(folder_ / "sub");
  std::filesystem::create_symlink("../callers.log", folder_ / "sub" / "UP.TXT");
  openFile("I", 1, "callers.log");
  for (const char* report : {"CALLERS.LOG", "Callers.Log", ".\\callers.log", "sub\\..\\callers.log",
                             "hard.txt", "soft.txt", "sub/up.txt"}) {
    EXPECT_EQ(errorOf([&] { openFile("O", 2, report); }), 55) << report;
  }
  // The same holds with the log opened through a link.
  closeAll();
  openFile("I", 1, "soft.txt");
  EXPECT_EQ(errorOf([] { openFile("O", 2, "callers.log"); }), 55);
  closeAll();
  EXPECT_EQ(get("callers.log"), "CALLER #1\r\n");
}

TEST_F(ChannelTest, ANewReportGetsItsCanonicalName) {
  openFile("O", 2, "report.text");
  writeBytes(2, "R");
  closeAll();
  EXPECT_EQ(get("REPORT.TEX"), "R");
  EXPECT_FALSE(exists("report.text"));
  // An existing lower-case file is written, not a second one made.
  put("upload.lst", "OLD");
  openFile("O", 2, "UPLOAD.LST");
  writeBytes(2, "NEW");
  closeAll();
  EXPECT_EQ(get("upload.lst"), "NEW");
  EXPECT_FALSE(exists("UPLOAD.LST"));
}

struct HostFaultCase {
  const char* what;
  FileOperation operation;
  int hostError;
  const char* mode;
  std::string name;
  int error;
};

TEST_F(ChannelTest, HostRefusalsAtOpenKeepTheirNumbers) {
  put("CALLERS.LOG", "x");
  put("REPORT.TXT", "OLD");
  const HostFaultCase cases[] = {
      {"input permission", FileOperation::openForReading, EACCES, "I", "CALLERS.LOG", 75},
      {"input lock", FileOperation::openForReading, ETXTBSY, "I", "CALLERS.LOG", 70},
      {"input no handle", FileOperation::openForReading, EMFILE, "I", "CALLERS.LOG", 53},
      {"input I/O error", FileOperation::openForReading, EIO, "I", "CALLERS.LOG", 75},
      {"input no unit", FileOperation::openForReading, ENXIO, "I", "CALLERS.LOG", 68},
      {"input no medium", FileOperation::openForReading, ENOMEDIUM, "I", "CALLERS.LOG", 71},
      {"input other", FileOperation::openForReading, EOVERFLOW, "I", "CALLERS.LOG", 53},
      {"read-only report", FileOperation::openExisting, EACCES, "O", "REPORT.TXT", 75},
      {"report locked", FileOperation::openExisting, ETXTBSY, "O", "REPORT.TXT", 70},
      {"read-only medium", FileOperation::openExisting, EROFS, "O", "REPORT.TXT", 70},
      {"no free handle", FileOperation::openExisting, EMFILE, "O", "REPORT.TXT", 67},
      {"output other", FileOperation::openExisting, EOVERFLOW, "O", "REPORT.TXT", 67},
      {"full directory", FileOperation::create, ENOSPC, "O", "NEW.TXT", 67},
      {"creation refused", FileOperation::create, EACCES, "O", "NEW.TXT", 75},
      {"create on read-only medium", FileOperation::create, EROFS, "O", "NEW.TXT", 70},
      {"create other", FileOperation::create, EOVERFLOW, "O", "NEW.TXT", 75},
      {"status fails", FileOperation::status, EIO, "I", "CALLERS.LOG", 75},
  };
  for (const HostFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs_.injectFault(c.operation, 1, c.hostError);
    EXPECT_EQ(errorOf([&] { openFile(c.mode, 2, c.name); }), c.error);
    EXPECT_EQ(findChannel(2), nullptr);
    resetChannels();
  }
  EXPECT_EQ(get("REPORT.TXT"), "OLD");
}

TEST_F(ChannelTest, AReadOnlyReportIsRefusedAndKept) {
  put("REPORT.TXT", "OLD");
  std::filesystem::permissions(folder_ / "REPORT.TXT", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read);
  // A privileged user may write it all the same; then the host's refusal is
  // played by the fake.
  if (std::ofstream(folder_ / "REPORT.TXT", std::ios::app).is_open()) {
    fs_.injectFault(FileOperation::openExisting, 1, EACCES);
  }
  EXPECT_EQ(errorOf([] { openFile("O", 2, "report.txt"); }), 75);
  EXPECT_EQ(get("REPORT.TXT"), "OLD");
}

// ---------------------------------------------------------------------------
// Reading failures and modes.

TEST_F(ChannelTest, AFailedReadKeepsItsNumber) {
  put("CALLERS.LOG", "A\r\n");
  const std::pair<int, int> cases[] = {{EIO, 75}, {EAGAIN, 70}, {EACCES, 75}};
  for (const auto& [hostError, error] : cases) {
    openFile("I", 1, "CALLERS.LOG");
    fs_.injectFault(FileOperation::read, 1, hostError);
    EXPECT_EQ(errorOf([] { readItem(1); }), error);
    closeAll();
  }
  openFile("I", 1, "CALLERS.LOG");
  fs_.injectFault(FileOperation::read, 1, EIO);
  EXPECT_EQ(errorOf([] { endOfFile(1); }), 75);
}

TEST_F(ChannelTest, ChannelsAnswerOnlyTheirOwnMode) {
  put("CALLERS.LOG", "A\r\n");
  openFile("I", 1, "CALLERS.LOG");
  openFile("O", 2, "REPORT.TXT");
  EXPECT_EQ(errorOf([] { readItem(3); }), 52);
  EXPECT_EQ(errorOf([] { readItem(0); }), 52);
  EXPECT_EQ(errorOf([] { endOfFile(256); }), 52);
  EXPECT_EQ(errorOf([] { writeByte(3, 'x'); }), 52);
  EXPECT_EQ(errorOf([] { readItem(2); }), 54);
  EXPECT_EQ(errorOf([] { endOfFile(2); }), 54);
  EXPECT_EQ(errorOf([] { writeByte(1, 'x'); }), 54);
  EXPECT_EQ(errorOf([] { writeBytes(1, "x"); }), 54);
}

// ---------------------------------------------------------------------------
// Writing.

TEST_F(ChannelTest, WritesWholeBlocksOfFiveHundredTwelveBytes) {
  openFile("O", 2, "REPORT.TXT");
  std::string sent;
  for (int i = 0; i < 1500; ++i) sent += static_cast<char>('A' + i % 26);
  for (int i = 0; i < 512; ++i) writeByte(2, static_cast<std::uint8_t>(sent[i]));
  EXPECT_TRUE(fs_.writeSizes().empty());  // a full block waits for one more byte
  writeByte(2, static_cast<std::uint8_t>(sent[512]));
  writeBytes(2, std::string_view(sent).substr(513));
  EXPECT_EQ(fs_.writeSizes(), (std::vector<std::size_t>{512, 512}));
  closeAll();
  EXPECT_EQ(fs_.writeSizes(), (std::vector<std::size_t>{512, 512, 476}));
  EXPECT_EQ(get("REPORT.TXT"), sent);
}

TEST_F(ChannelTest, BlanksAndBytesShareTheBlocksAndTheColumn) {
  openFile("O", 2, "REPORT.TXT");
  EXPECT_EQ(writeBytes(2, std::string(500, 'x')), 500 - 256);  // the column wraps
  EXPECT_EQ(writeBlanks(2, 12), (500 + 12) % 256);             // the block is exactly full
  EXPECT_TRUE(fs_.writeSizes().empty());
  EXPECT_EQ(writeBlanks(2, 0), (500 + 12) % 256);
  EXPECT_TRUE(fs_.writeSizes().empty());  // no byte: no flush
  EXPECT_EQ(writeBytes(2, "ab\r\ncd"), 2);
  EXPECT_EQ(writeBlanks(2, 1100), (2 + 1100) % 256);  // across two more blocks
  EXPECT_EQ(fs_.writeSizes(), (std::vector<std::size_t>{512, 512, 512}));
  EXPECT_EQ(writeBytes(2, ""), (2 + 1100) % 256);
  closeAll();
  EXPECT_EQ(get("REPORT.TXT"),
            std::string(500, 'x') + std::string(12, ' ') + "ab\r\ncd" + std::string(1100, ' '));
  EXPECT_EQ(errorOf([] { writeBlanks(2, 1); }), 52);
}

TEST_F(ChannelTest, ARunOfBytesKeepsTheColumnAsByteByByte) {
  // Control bytes, blanks and high bytes at every place of runs of up to
  // 40 bytes, so that each lands in every position of a group of eight.
  const std::string kinds = std::string(
                                "\r\n\t\x1f \x7f\xc8"
                                "a") +
                            '\0';
  openFile("O", 2, "RUNS.TXT");
  openFile("O", 3, "BYTES.TXT");
  std::mt19937 random(7);
  for (int run = 0; run < 2000; ++run) {
    std::string bytes(random() % 41, 'a');
    for (char& c : bytes) c = kinds[random() % kinds.size()];
    const std::uint8_t column = writeBytes(2, bytes);
    for (const char c : bytes) writeByte(3, static_cast<std::uint8_t>(c));
    ASSERT_EQ(column, findChannel(3)->column) << "run " << run;
    ASSERT_EQ(findChannel(2)->column, column);
  }
}

TEST_F(ChannelTest, BlanksOnADeviceGoOutOneByOne) {
  openFile("O", 2, "/dev/null");
  EXPECT_EQ(writeBlanks(2, 3), 3);
  EXPECT_EQ(fs_.writeSizes(), (std::vector<std::size_t>{1, 1}));  // the third is held
}

TEST_F(ChannelTest, KeepsTheColumnOfTheLine) {
  openFile("O", 2, "REPORT.TXT");
  ChannelInfo info{};
  ASSERT_TRUE(channelInfo(2, &info));
  EXPECT_EQ(info.mode, FileMode::output);
  EXPECT_FALSE(info.isDevice);
  EXPECT_EQ(info.column, 0);
  EXPECT_EQ(info.width, 255);
  writeBytes(2, "AB\tC");  // the tab does not count
  ASSERT_TRUE(channelInfo(2, &info));
  EXPECT_EQ(info.column, 3);
  writeByte(2, '\n');  // nor does a line feed reset it
  writeByte(2, 'D');
  ASSERT_TRUE(channelInfo(2, &info));
  EXPECT_EQ(info.column, 4);
  writeBytes(2, "xy\r\nabc");
  ASSERT_TRUE(channelInfo(2, &info));
  EXPECT_EQ(info.column, 3);
  writeByte(2, '\r');
  ASSERT_TRUE(channelInfo(2, &info));
  EXPECT_EQ(info.column, 0);
  writeBytes(2, std::string(300, '-'));  // wraps at 256
  ASSERT_TRUE(channelInfo(2, &info));
  EXPECT_EQ(info.column, 300 - 256);
  EXPECT_FALSE(channelInfo(3, &info));
}

TEST_F(ChannelTest, AGoodRunReplacesTheReportWhole) {
  put("REPORT.TXT", std::string(5000, 'o'));
  openFile("O", 2, "REPORT.TXT");
  writeBytes(2, "NEW REPORT\r\n");
  EXPECT_EQ(get("REPORT.TXT").size(), 5000u);  // untouched before the first block
  closeAll();
  EXPECT_EQ(get("REPORT.TXT"), "NEW REPORT\r\n");  // no byte 26, nothing of the old
}

TEST_F(ChannelTest, AFailedRunKeepsTheReportItNeverWrote) {
  put("CALLERS.LOG", "A\r\n");
  put("REPORT.TXT", "LAST WEEK'S REPORT\r\n");
  openFile("I", 1, "CALLERS.LOG");
  openFile("O", 2, "REPORT.TXT");
  readItem(1);
  EXPECT_EQ(errorOf([] { readItem(1); }), 62);
  closeAll();
  EXPECT_EQ(get("REPORT.TXT"), "LAST WEEK'S REPORT\r\n");
  EXPECT_EQ(fs_.calls(FileOperation::truncate), 0);
}

TEST_F(ChannelTest, ANewReportThatGotNothingIsEmpty) {
  openFile("O", 2, "REPORT.TXT");
  closeAll();
  EXPECT_TRUE(exists("REPORT.TXT"));
  EXPECT_EQ(get("REPORT.TXT"), "");
}

TEST_F(ChannelTest, AShortWriteClosesTheChannelAndKeepsWhatWasStored) {
  put("REPORT.TXT", "OLD OLD OLD");
  openFile("O", 2, "REPORT.TXT");
  const std::string sent(600, 'r');
  fs_.injectFault(FileOperation::write, 1, 0, 100);
  EXPECT_EQ(errorOf([&] { writeBytes(2, sent); }), 61);
  EXPECT_EQ(findChannel(2), nullptr);
  EXPECT_EQ(errorOf([] { writeByte(2, 'x'); }), 52);
  closeAll();
  EXPECT_EQ(get("REPORT.TXT"), std::string(100, 'r'));
}

struct WriteFaultCase {
  const char* what;
  FileOperation operation;
  int nth;
  int hostError;
  std::size_t stored;
  int error;
  std::string left;  // the file afterwards
};

TEST_F(ChannelTest, AFailedWriteClosesTheChannelAndLosesNothingWritten) {
  std::string sent;
  for (int i = 0; i < 1100; ++i) sent += static_cast<char>('a' + i % 26);
  const std::string firstBlock = sent.substr(0, 512);
  const WriteFaultCase cases[] = {
      {"disk full", FileOperation::write, 2, ENOSPC, 0, 61, firstBlock},
      {"quota", FileOperation::write, 2, EDQUOT, 10, 61, sent.substr(0, 522)},
      {"too large", FileOperation::write, 2, EFBIG, 0, 61, firstBlock},
      {"I/O error", FileOperation::write, 2, EIO, 0, 75, firstBlock},
      {"locked", FileOperation::write, 2, EAGAIN, 0, 70, firstBlock},
      {"first block short", FileOperation::write, 1, 0, 511, 61, sent.substr(0, 511)},
      {"truncate refused", FileOperation::truncate, 1, EIO, 0, 75, "OLD"},
  };
  for (const WriteFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    put("REPORT.TXT", "OLD");
    openFile("O", 2, "REPORT.TXT");
    fs_.injectFault(c.operation, c.nth, c.hostError, c.stored);
    EXPECT_EQ(errorOf([&] { writeBytes(2, sent); }), c.error);
    EXPECT_EQ(findChannel(2), nullptr);
    EXPECT_EQ(errorOf([] { closeAll(); }), kOk);
    EXPECT_EQ(get("REPORT.TXT"), c.left);
  }
}

TEST_F(ChannelTest, AFailedLastBlockIsReportedByCloseAll) {
  put("CALLERS.LOG", "A\r\n");
  openFile("O", 2, "REPORT.TXT");
  openFile("I", 3, "CALLERS.LOG");
  writeBytes(2, "last line");
  fs_.injectFault(FileOperation::write, 1, ENOSPC);
  EXPECT_EQ(errorOf([] { closeAll(); }), 61);
  EXPECT_EQ(findChannel(2), nullptr);
  EXPECT_NE(findChannel(3), nullptr);  // left for the next closeAll
  EXPECT_EQ(errorOf([] { closeAll(); }), kOk);
  EXPECT_EQ(findChannel(3), nullptr);
  EXPECT_EQ(fs_.calls(FileOperation::write), 1);  // the failed block is not written again
}

TEST_F(ChannelTest, AFailedCloseOfTheReportIsReported) {
  openFile("O", 2, "REPORT.TXT");
  writeBytes(2, "x");
  fs_.injectFault(FileOperation::close, 1, EIO);
  EXPECT_EQ(errorOf([] { closeAll(); }), 75);
  EXPECT_EQ(findChannel(2), nullptr);
}

// ---------------------------------------------------------------------------
// Character devices.

TEST_F(ChannelTest, ACharacterDeviceGetsAOneByteBuffer) {
  openFile("O", 2, "/dev/null");
  const FileChannel* channel = findChannel(2);
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->isDevice);
  EXPECT_EQ(channel->bufferSize, 1u);
  EXPECT_FALSE(channel->truncatePending);
  writeBytes(2, "AB");
  EXPECT_EQ(fs_.calls(FileOperation::write), 1);  // A out, B held
  writeByte(2, 26);                               // dropped
  EXPECT_EQ(fs_.calls(FileOperation::write), 1);
  endOutputStatement(2);
  EXPECT_EQ(fs_.calls(FileOperation::write), 2);
  endOutputStatement(2);  // nothing held
  EXPECT_EQ(fs_.calls(FileOperation::write), 2);
  writeByte(2, 'C');
  closeAll();
  EXPECT_EQ(fs_.calls(FileOperation::write), 3);
  EXPECT_EQ(fs_.writeSizes(), (std::vector<std::size_t>{1, 1, 1}));
}

TEST_F(ChannelTest, ADeviceWriteFailureIsADeviceError) {
  openFile("O", 2, "/dev/null");
  writeByte(2, 'A');
  fs_.injectFault(FileOperation::write, 1, ENOSPC);
  EXPECT_EQ(errorOf([] { endOutputStatement(2); }), 57);
  EXPECT_EQ(findChannel(2), nullptr);
  openFile("O", 2, "/dev/null");
  writeByte(2, 'A');
  fs_.injectFault(FileOperation::write, 1, 0, 0);
  EXPECT_EQ(errorOf([] { writeByte(2, 'B'); }), 57);
}

TEST_F(ChannelTest, ADeviceAsTheLogReadsAsEmptyAndMayBeOpenedTwice) {
  openFile("I", 1, "/dev/null");
  EXPECT_TRUE(findChannel(1)->isDevice);
  EXPECT_EQ(endOfFile(1), -1);
  EXPECT_EQ(errorOf([] { readItem(1); }), 62);
  // Neither the name test nor the same-file test concerns devices.
  EXPECT_EQ(errorOf([] { openFile("O", 2, "/dev/null"); }), kOk);
  closeAll();
  openFile("I", 1, "/dev/null");
  fs_.injectFault(FileOperation::read, 1, EIO);
  EXPECT_EQ(errorOf([] { endOfFile(1); }), 57);
}

TEST_F(ChannelTest, CloseAllWithNothingOpenDoesNothing) {
  EXPECT_EQ(errorOf([] { closeAll(); }), kOk);
  EXPECT_EQ(fs_.calls(FileOperation::close), 0);
}

}  // namespace
}  // namespace folvane
