/*
 * Plays keys through a fake terminal into enterText and checks the value returned, what the
 * terminal received and the break or error thrown. A test calls start to choose which standard
 * streams are terminals and to set up the console, queues its keys, then makes the call. With
 * output redirected the checks read the fake's output bytes; with a screen they read rows of the
 * console's screen model and its cursor. Where the state between keys matters, a forwarding
 * terminal stands in front of the fake and takes a sample at each read.
 */
#include "runtime/keyboard_entry.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/terminal_fake.h"
#include "runtime/console.h"
#include "runtime/screen_model.h"
#include "tests/support/run_state.h"

namespace folvane {
namespace {

using namespace std::string_literals;

// Standard input and output as a test wants them, the console set up on a
// fake terminal of 25 x 80.
class KeyboardEntryTest : public testsupport::RunStateTest {
 protected:
  // May run several times in one test, so it empties both queues and sets up the console anew.
  // Without that, the "rest\r" left unread after a Ctrl-C would become the input of the next
  // entry.
  void start(bool inputIsTerminal, bool outputIsTerminal) {
    fake_.inputIsTerminal = inputIsTerminal;
    fake_.outputIsTerminal = outputIsTerminal;
    fake_.terminalSize = {25, 80};
    fake_.input.clear();
    fake_.output.clear();
    environment().terminal = &fake_;
    setUpConsole(fake_);
  }

  // A screen row without its trailing blanks.
  std::string row(int r) const {
    std::string bytes(consoleScreen()->rowBytes(r));
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
    // erased and the row reads as "".
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    return bytes;
  }

  FakeTerminal fake_;
};

struct EntryCase {
  const char* name;
  std::string input;
  std::string value;
  std::string output;  // what the redirected standard output receives
};

TEST_F(KeyboardEntryTest, TakesTheLinesValueOrAsksAgain) {
  // A refused line needs a second line in its input, or the repeated prompt would find the input
  // exhausted. In the piped editing case two moves left put the cursor at 1, X overwrites b,
  // Ctrl-N goes to the end and Backspace takes c, leaving aX. The tab after a stands at 1 and
  // types 8 - 1 = 7 blanks.
  const EntryCase cases[] = {
      {"blanks around", "  my.log \r", "my.log", "Name?   my.log \r\n"},
      {"case kept", "My.Log\r", "My.Log", "Name? My.Log\r\n"},
      {"Enter alone", "\r", "", "Name? \r\n"},
      {"blanks only", "   \r", "", "Name?    \r\n"},
      {"a comma", "a,b\rx\r", "x", "Name? a,b\r\n\r\nRedo from start\r\nName? x\r\n"},
      {"a trailing comma", "a,\rx\r", "x", "Name? a,\r\n\r\nRedo from start\r\nName? x\r\n"},
      {"quoted", "\"a,b\"\r", "a,b", "Name? \"a,b\"\r\n"},
      {"quoted with blanks", "  \" a \"  \r", " a ", "Name?   \" a \"  \r\n"},
      {"only a quote", "\"\r", "", "Name? \"\r\n"},
      {"an open quote", "\"ab, c\r", "ab, c", "Name? \"ab, c\r\n"},
      {"text after the quote", "\"a\"b\r\r", "",
       "Name? \"a\"b\r\n\r\nRedo from start\r\nName? \r\n"},
      {"line feeds ignored", "\nmy\n.log\r\n", "my.log", "Name? my.log\r\n"},
      {"keys edit piped lines too", "abc\x1d\x1dX\x0e\x08\r", "aX", "Name? aX\r\n"},
      {"a tab types blanks", "a\tb\r", "a       b", "Name? a       b\r\n"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    start(false, false);
    fake_.queueInput(c.input);
    EXPECT_EQ(enterText("Name"), c.value);
    EXPECT_EQ(fake_.output, c.output);
    EXPECT_FALSE(fake_.interruptIsBreak);
  }
}

// The break or error an entry ends with, and what it wrote.
struct Ending {
  // Stays empty when the entry returns normally. An empty optional equals no ErrorKind, so a break
  // that fails to come fails the comparison.
  std::optional<ErrorKind> kind;
  int number = 0;
  int line = 0;
  std::string output;
};

Ending endingOf(FakeTerminal& fake) {
  Ending e;
  try {
    enterText("Name");
  } catch (const RunTimeError& error) {
    e.kind = error.kind();
    e.number = error.number();
    e.line = static_cast<int>(error.site().line());
  }
  // Copied after the catch, so it holds what was written up to the throw.
  e.output = fake.output;
  return e;
}

// The line feed in the third input ends no line, so that input runs out just as "abc" alone does.
TEST_F(KeyboardEntryTest, ExhaustedInputRaises62AtTheCall) {
  for (const std::string& input : {""s, "abc"s, "abc\n"s}) {
    SCOPED_TRACE(input);
    start(false, false);
    fake_.queueInput(input);
    int number = 0;
    int line = 0;
    // The call stands two lines below this one, and its default CallSite argument takes the
    // caller's line. Keep that distance, or change the 2 with it.
    const int callLine = __LINE__ + 2;
    try {
      enterText("Name");
    } catch (const RunTimeError& error) {
      number = error.number();
      line = static_cast<int>(error.site().line());
    }
    EXPECT_EQ(number, err::inputPastEnd);
    EXPECT_EQ(line, callLine);
    EXPECT_FALSE(fake_.interruptIsBreak);
  }
}

TEST_F(KeyboardEntryTest, CtrlCAndInterruptBreakAfterTheText) {
  start(false, false);
  fake_.queueInput("ab\x03rest\r");
  Ending e = endingOf(fake_);
  EXPECT_EQ(e.kind, ErrorKind::breakKey);
  // The piped text is written at the break although its line was never finished, and no line end
  // follows it.
  EXPECT_EQ(e.output, "Name? ab");
  EXPECT_FALSE(fake_.interruptIsBreak);

  start(true, false);
  fake_.queueInput("xy");
  // kInterrupted is a result of a read and not a typed byte, so it goes into the queue directly,
  // behind the bytes.
  fake_.input.push_back(Terminal::kInterrupted);
  e = endingOf(fake_);
  EXPECT_EQ(e.kind, ErrorKind::breakKey);
  EXPECT_EQ(e.output, "Name? xy");
  EXPECT_FALSE(fake_.interruptIsBreak);
}

// Passes every call on to the fake, and calls onRead before each read of a
// key: what the entry has left by then is what a user sees while typing.
class ReadWatchingTerminal final : public Terminal {
 public:
  // Keeps inner by reference, so the fake must outlive the wrapper, as must whatever the callback
  // captures by reference.
  ReadWatchingTerminal(FakeTerminal& inner, std::function<void()> onRead)
      : inner_(inner), onRead_(std::move(onRead)) {}

  bool stdinIsTerminal() override { return inner_.stdinIsTerminal(); }
  bool stdoutIsTerminal() override { return inner_.stdoutIsTerminal(); }
  bool stdoutIsScreen() override { return inner_.stdoutIsScreen(); }
  bool inBackground() override { return inner_.inBackground(); }
  TerminalSize size() override { return inner_.size(); }
  void writeOutput(std::string_view bytes) override { inner_.writeOutput(bytes); }
  ScreenDevice& screenDevice() override { return inner_.screenDevice(); }
  void enterRawMode() override { inner_.enterRawMode(); }
  void leaveRawMode() override { inner_.leaveRawMode(); }
  int readInputByte(int timeoutMs) override {
    // Comes before the read is passed on, so the callback sees the effect of the keys taken so far
    // and not of the next one.
    onRead_();
    return inner_.readInputByte(timeoutMs);
  }
  void discardInput() override { inner_.discardInput(); }
  void setInterruptIsBreak(bool on) override { inner_.setInterruptIsBreak(on); }
  void setBreakRequests(bool on) override { inner_.setBreakRequests(on); }
  bool takeBreakRequest() override { return inner_.takeBreakRequest(); }
  bool takeRedrawRequest() override { return inner_.takeRedrawRequest(); }
  bool queryCursor(int* row, int* column) override { return inner_.queryCursor(row, column); }

 private:
  FakeTerminal& inner_;
  std::function<void()> onRead_;
};

TEST_F(KeyboardEntryTest, InterruptIsABreakOnlyDuringTheEntry) {
  start(false, false);
  std::vector<bool> breakAtRead;
  ReadWatchingTerminal watching(fake_, [&] { breakAtRead.push_back(fake_.interruptIsBreak); });
  // Has to follow start, which points the environment at the fake itself.
  environment().terminal = &watching;
  fake_.queueInput("ok\r");
  EXPECT_EQ(enterText("Name"), "ok");
  // One read each for o, k and CR makes three samples, each with the flag on.
  EXPECT_EQ(breakAtRead, std::vector<bool>(3, true));
  EXPECT_FALSE(fake_.interruptIsBreak);
}

TEST_F(KeyboardEntryTest, DecodesTheTerminalsKeys) {
  struct TerminalCase {
    const char* name;
    std::vector<int> input;
    std::string value;
  };
  auto bytes = [](std::string_view s, std::vector<int> tail = {}) {
    std::vector<int> v(s.begin(), s.end());
    // Goes through unsigned char because 0xc3 would be -61 where char is signed, not the byte
    // value 195.
    for (int& b : v) b = static_cast<unsigned char>(b);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  const int timeout = Terminal::kTimeout;
  // In the Ctrl-Left case the inserted "one " gives "one two three"; End switches insert off,
  // Ctrl-Left goes to 8, and X overwrites the t. Esc followed by a timeout erases the line, while
  // Esc with x right behind it is Alt-X, which changes nothing.
  const TerminalCase cases[] = {
      {"arrows", bytes("abc\x1b[D\x1b[DX\r"), "aXc"},
      {"Home, insert, Ctrl-Left", bytes("two three\x1b[H\x1b[2~one \x1b[F\x1b[1;5DX\r"),
       "one two Xhree"},
      {"DEL is Backspace", bytes("abc\x7f\r"), "ab"},
      {"a lone Esc after the timeout", bytes("abc\x1b", {timeout, 'x', 13}), "x"},
      {"Esc and a letter at once are Alt", bytes("abc\x1bx\r"), "abc"},
      {"UTF-8 as code page 437", bytes("caf\xc3\xa9\r"), "caf\x82"},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.name);
    start(true, true);
    // Assigned as ints, since a case may hold kTimeout between its bytes.
    fake_.input.assign(c.input.begin(), c.input.end());
    EXPECT_EQ(enterText("Name"), c.value);
    EXPECT_EQ(row(1), "Name? " + c.value);
  }
}

// Typed at the keyboard with standard output redirected (a pipe to tee),
// each key's echo reaches standard output before the next key is read; a
// line typed without editing gives the bytes of the finished line, an
// edited one the editing moves too. From a file or pipe, only the finished
// line.
TEST_F(KeyboardEntryTest, TypingReachesARedirectedOutputKeyByKey) {
  struct EchoCase {
    const char* name;
    bool inputIsTerminal;
    std::string input;
    std::string value;
    std::vector<std::string> outputAtRead;  // before each read of a key
    std::string output;
  };
  // The Backspace in the edited case echoes a move left, a blank over the b and another move left.
  // The read that fetches CR is sampled too, so two typed letters make three samples.
  const EchoCase cases[] = {
      {"typed", true, "ab\r", "ab", {"Name? ", "Name? a", "Name? ab"}, "Name? ab\r\n"},
      {"typed and edited",
       true,
       "ab\x7f\r",
       "a",
       {"Name? ", "Name? a", "Name? ab", "Name? ab\x1d \x1d"},
       "Name? ab\x1d \x1d\r\n"},
      {"from a pipe", false, "ab\r", "ab", {"Name? ", "Name? ", "Name? "}, "Name? ab\r\n"},
  };
  for (const EchoCase& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.inputIsTerminal, false);
    std::vector<std::string> outputAtRead;
    ReadWatchingTerminal watching(fake_, [&] { outputAtRead.push_back(fake_.output); });
    environment().terminal = &watching;
    fake_.queueInput(c.input);
    EXPECT_EQ(enterText("Name"), c.value);
    EXPECT_EQ(outputAtRead, c.outputAtRead);
    EXPECT_EQ(fake_.output, c.output);
    // The watcher is destroyed at the end of this round, so the environment must let go of it
    // first.
    environment().terminal = &fake_;
  }
}

TEST_F(KeyboardEntryTest, ScreenShowsPromptEchoAndRedo) {
  start(false, true);
  fake_.queueInput("a,b\rhello\x1d\x1d\x1dX\r");
  EXPECT_EQ(enterText(" Enter Output File Name "), "heXlo");
  EXPECT_EQ(row(1), " Enter Output File Name ? a,b");
  // The refused line's end and one more line end leave this row empty before the message.
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(row(3), "Redo from start");
  EXPECT_EQ(row(4), " Enter Output File Name ? heXlo");
  EXPECT_EQ(consoleScreen()->cursorRow(), 5);
  EXPECT_EQ(consolePosition(), 0);
}

TEST_F(KeyboardEntryTest, BreakLeavesTheCursorAfterTheText) {
  start(true, true);
  fake_.queueInput("abcd\x1b[D\x1b[D\x1b[D\x03");
  const Ending e = endingOf(fake_);
  EXPECT_EQ(e.kind, ErrorKind::breakKey);
  EXPECT_EQ(row(1), "Name? abcd");
  // The moves left had put the cursor at 1 in the text; the break takes it to the end, 6 places of
  // prompt plus 4 typed.
  EXPECT_EQ(consolePosition(), 10);
  EXPECT_FALSE(fake_.interruptIsBreak);
}

// Resumed after a suspension (or resized), the entry draws the screen anew
// with the line typed so far and goes on editing it; Ctrl-Z is a key.
TEST_F(KeyboardEntryTest, ARedrawKeepsTheTypedLine) {
  start(true, true);
  fake_.queueInput("ab");
  fake_.input.push_back(Terminal::kRedraw);
  // Two literals, because in "\x1ac" the c would be read as a further hex digit of the escape.
  fake_.queueInput(
      "\x1a"
      "c\x1b[DX\r");
  EXPECT_EQ(enterText("Name"), "ab\x1aX");
  const std::string shown = fake_.screen.log();
  // The row alone would look the same without a redraw; the log proves that the screen was cleared
  // and the prompt and text drawn again.
  EXPECT_NE(shown.find("ab[clear]Name? ab"), std::string::npos) << shown;
  EXPECT_EQ(row(1), "Name? ab\x1aX");
  EXPECT_EQ(consoleScreen()->cursorRow(), 2);
}

TEST_F(KeyboardEntryTest, LongLineWrapsAndEndsOnTheRowAfterIt) {
  start(false, true);
  fake_.queueInput(std::string(100, 'x') + "\r");
  EXPECT_EQ(enterText("Name"), std::string(100, 'x'));
  // The prompt takes 6 of 80 columns, which leaves 74 for the first row and 26 of the 100 for the
  // second.
  EXPECT_EQ(row(1), "Name? " + std::string(74, 'x'));
  EXPECT_EQ(row(2), std::string(26, 'x'));
  EXPECT_EQ(consoleScreen()->cursorRow(), 3);
}

}  // namespace
}  // namespace folvane
