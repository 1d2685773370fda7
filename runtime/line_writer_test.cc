#include "runtime/line_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system_fake.h"
#include "platform/terminal_fake.h"
#include "runtime/console.h"
#include "runtime/file_channels.h"
#include "runtime/print_output.h"
#include "runtime/run_state.h"
#include "tests/support/memory_files.h"

namespace folvane {
namespace {

// One statement of a report, written either way.
struct Statement {
  enum Kind { line, text, countLine, eachToZone, lineTextLine, lineTextCountLine } kind;
  // text; lead and tail; the items; first, middle and last; first, middle,
  // lead and tail
  std::vector<std::string> texts;
  long long count = 0;
};

// The plain model: the print statements each call stands for.
void printStatement(int n, const Statement& s) {
  switch (s.kind) {
    case Statement::line:
      selectOutput(n);
      printText(s.texts[0], ItemSeparator::endOfLine);
      return;
    case Statement::text:
      selectOutput(n);
      printText(s.texts[0], ItemSeparator::none);
      endStatement();
      return;
    case Statement::countLine:
      selectOutput(n);
      printText(s.texts[0], ItemSeparator::none);
      printCount(s.count, ItemSeparator::none);
      printText(s.texts[1], ItemSeparator::endOfLine);
      return;
    case Statement::eachToZone: {
      const std::vector<std::string_view> items(s.texts.begin(), s.texts.end());
      printEachToZone(n, items);
      return;
    }
    case Statement::lineTextLine:
      printStatement(n, {Statement::line, {s.texts[0]}});
      printStatement(n, {Statement::text, {s.texts[1]}});
      printStatement(n, {Statement::line, {s.texts[2]}});
      return;
    case Statement::lineTextCountLine:
      printStatement(n, {Statement::line, {s.texts[0]}});
      printStatement(n, {Statement::text, {s.texts[1]}});
      printStatement(n, {Statement::countLine, {s.texts[2], s.texts[3]}, s.count});
      return;
  }
}

void writeStatement(LineWriter& writer, const Statement& s) {
  switch (s.kind) {
    case Statement::line:
      writer.line(s.texts[0]);
      return;
    case Statement::text:
      writer.text(s.texts[0]);
      return;
    case Statement::countLine:
      writer.countLine(s.texts[0], s.count, s.texts[1]);
      return;
    case Statement::eachToZone: {
      const std::vector<std::string_view> items(s.texts.begin(), s.texts.end());
      writer.eachToZone(items);
      return;
    }
    case Statement::lineTextLine:
      writer.lineTextLine(s.texts[0], s.texts[1], s.texts[2]);
      return;
    case Statement::lineTextCountLine:
      writer.lineTextCountLine(s.texts[0], s.texts[1], s.texts[2], s.count, s.texts[3]);
      return;
  }
}

// Statements of every kind with texts a report may hold: short names, long
// ones, control bytes (which leave the column, or set it to 0), empty
// texts, lines past 255 columns, counts of every size and sign; enough of
// them for several of the file's writes.
std::vector<Statement> someStatements(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  const auto someText = [&] {
    const std::size_t lengths[] = {0, 1, 5, 12, 13, 14, 16, 17, 31, 32, 33, 90, 300, 70000};
    std::string t(lengths[random() % (random() % 20 == 0 ? 14 : 10)], 'x');
    for (char& c : t) {
      const auto r = static_cast<unsigned>(random() % 40);
      c = r == 0 ? '\r' : r == 1 ? '\0' : r == 2 ? '\t' : static_cast<char>('A' + r % 26);
    }
    return t;
  };
  const long long counts[] = {0,    1,          9,         10,        99,
                              100,  12345,      9999999,   10000000,  -1,
                              -120, 4294967295, LLONG_MAX, LLONG_MIN, 1000000000000};
  std::vector<Statement> out;
  for (std::size_t i = 0; i < n; ++i) {
    Statement s{static_cast<Statement::Kind>(random() % 6), {}, 0};
    switch (s.kind) {
      case Statement::line:
      case Statement::text:
        s.texts = {someText()};
        break;
      case Statement::countLine:
        s.texts = {someText(), someText()};
        s.count = counts[random() % std::size(counts)];
        break;
      case Statement::eachToZone:
        for (auto k = random() % 6; k > 0; --k) s.texts.push_back(someText());
        break;
      case Statement::lineTextLine:
        s.texts = {someText(), someText(), someText()};
        break;
      case Statement::lineTextCountLine:
        s.texts = {someText(), someText(), someText(), someText()};
        s.count = counts[random() % std::size(counts)];
        break;
    }
    out.push_back(std::move(s));
  }
  return out;
}

class LineWriterTest : public testsupport::MemoryFilesTest {
 protected:
  void SetUp() override {
    MemoryFilesTest::SetUp();
    setUpConsole(terminal);
  }

  struct Written {
    std::string bytes;
    std::vector<std::size_t> writes;  // the sizes of the file's writes
    int error = 0;                    // the number raised, 0: none
  };

  // The statements on file number 2 opened under `name`, through the
  // writer or through the print statements, then every file closed.
  // `stored`: where the memory file system keeps the file, when not in the
  // working directory.
  Written write(const std::string& name, const std::vector<Statement>& statements, bool byWriter,
                const std::string& stored = "") {
    const std::size_t before = fs_.writeSizes().size();
    Written out;
    try {
      openFile("O", 2, name);
      LineWriter writer(2);
      for (const Statement& s : statements) {
        if (byWriter) {
          writeStatement(writer, s);
        } else {
          printStatement(2, s);
        }
      }
      closeAll();
    } catch (const RunTimeError& error) {
      out.error = error.number();
      resetRunState();
    }
    const std::string* bytes = memory_.file(stored.empty() ? pathOf(name) : stored);
    if (bytes != nullptr) out.bytes = *bytes;
    out.writes.assign(fs_.writeSizes().begin() + static_cast<std::ptrdiff_t>(before),
                      fs_.writeSizes().end());
    return out;
  }

  FakeTerminal terminal;
};

// The model and the writer give the same file, in the same writes, on a
// disk file; and the console is the output again after every statement.
TEST_F(LineWriterTest, GivesThePrintStatementsBytesAndWrites) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    const std::vector<Statement> statements = someStatements(4000, seed);
    const Written model = write("MODEL.TXT", statements, false);
    const Written writer = write("WRITER.TXT", statements, true);
    ASSERT_GT(model.bytes.size(), 3 * kOutputWriteSize) << "seed " << seed;
    EXPECT_TRUE(writer.bytes == model.bytes) << "seed " << seed;
    EXPECT_EQ(writer.writes, model.writes) << "seed " << seed;
    EXPECT_EQ(writer.error, 0);
  }
  printText("console", ItemSeparator::endOfLine);
  EXPECT_EQ(terminal.output, "console\r\n");
}

// Literal texts go as pieces of a fixed size: the same bytes and writes,
// across the file's writes, with the zones after them counted from 0.
TEST_F(LineWriterTest, LiteralsGiveThePrintStatementsBytesAndWrites) {
  const std::vector<std::string_view> files = {"A.ZIP", "B.ARJ"};
  const auto run = [&](const std::string& name, bool byWriter) {
    const std::size_t before = fs_.writeSizes().size();
    openFile("O", 2, name);
    LineWriter writer(2);
    for (long long i = 0; i < 12000; ++i) {
      if (byWriter) {
        writer.line(" ");
        writer.countLine("uploaded the following", i * 37 - 5, "files:");
        writer.line("uploaded this file:");
        writer.eachToZone(files);
      } else {
        printStatement(2, {Statement::line, {" "}});
        printStatement(2, {Statement::countLine, {"uploaded the following", "files:"}, i * 37 - 5});
        printStatement(2, {Statement::line, {"uploaded this file:"}});
        printEachToZone(2, files);
      }
    }
    closeAll();
    return std::make_pair(
        get(name),
        std::vector<std::size_t>(fs_.writeSizes().begin() + static_cast<std::ptrdiff_t>(before),
                                 fs_.writeSizes().end()));
  };
  const auto model = run("MODEL.TXT", false);
  const auto writer = run("WRITER.TXT", true);
  ASSERT_GT(model.first.size(), 10 * kOutputWriteSize);
  EXPECT_TRUE(writer.first == model.first);
  EXPECT_EQ(writer.second, model.second);
}

// A failed write, at the first block or a later one, full or short: the same
// error, and the same prefix of the report left behind.
TEST_F(LineWriterTest, AFailedWriteLeavesWhatThePrintStatementsLeave) {
  const std::vector<Statement> statements = someStatements(3000, 7);
  struct Fault {
    int nth;
    FileFailure failure;
    std::size_t stored;
  };
  for (const Fault fault : {Fault{1, FileFailure::noSpace, 0}, Fault{2, FileFailure::none, 100},
                            Fault{3, FileFailure::deviceError, 5}}) {
    fs_.injectFault(FileOperation::write, fault.nth, fault.failure, fault.stored);
    const Written model = write("MODEL.TXT", statements, false);
    fs_.injectFault(FileOperation::write, fault.nth, fault.failure, fault.stored);
    const Written writer = write("WRITER.TXT", statements, true);
    EXPECT_NE(model.error, 0) << "write " << fault.nth;
    EXPECT_EQ(writer.error, model.error) << "write " << fault.nth;
    EXPECT_TRUE(writer.bytes == model.bytes) << "write " << fault.nth;
    EXPECT_EQ(writer.writes, model.writes) << "write " << fault.nth;
  }
}

// Where the writer cannot append (a device, which is flushed at every
// statement's end; a file not open; a file open for input) it gives what
// the print statements give, errors included.
TEST_F(LineWriterTest, AnyOtherChannelGetsThePrintStatements) {
  const std::string device = kHostHasDriveLetters ? "C:/dev/null" : "/dev/null";
  memory_.addDevice(device);
  const std::vector<Statement> statements = someStatements(300, 11);
  const Written model = write("C:\\DEV\\NULL", statements, false, device);
  const int modelWrites = fs_.calls(FileOperation::write);
  const Written writer = write("C:\\DEV\\NULL", statements, true, device);
  EXPECT_EQ(fs_.calls(FileOperation::write) - modelWrites, modelWrites);
  ASSERT_GT(model.bytes.size(), 1000u);
  EXPECT_TRUE(writer.bytes == model.bytes + model.bytes);  // the device keeps what it got
  EXPECT_EQ(writer.error, model.error);

  LineWriter notOpen(5);
  try {
    notOpen.line(" ");
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), err::badFileNameOrNumber);
  }
  abandonOutputStatement();
  put("LOG.TXT", "x");
  openFile("I", 4, "LOG.TXT");
  LineWriter input(4);
  try {
    input.countLine("a", 1, "b");
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), err::badFileMode);
  }
  abandonOutputStatement();
}

TEST(CountItemText, IsPrintCountsItem) {
  const long long counts[] = {0,         1,
                              7,         9,
                              10,        11,
                              99,        100,
                              101,       999,
                              1000,      65535,
                              9999999,   10000000,
                              123456789, 4294967295,
                              -1,        -10,
                              -99999,    LLONG_MAX,
                              LLONG_MIN, 1000000000000000000};
  for (const long long count : counts) {
    std::array<char, 24> buf;
    const std::string digits = count == LLONG_MIN ? "9223372036854775808"
                               : count < 0        ? std::to_string(-count)
                                                  : std::to_string(count);
    EXPECT_EQ(countItemText(count, buf), (count < 0 ? "-" : " ") + digits + " ") << count;
  }
}

}  // namespace
}  // namespace folvane
