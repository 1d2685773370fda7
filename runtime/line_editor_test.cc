/*
 * Presses keys on a LineEditor and writes each echo to a screen model, so that the edited line and
 * the bytes meant to show it are checked against each other. The table tests turn texts and named
 * keys into key codes and play each case from several prompt positions, including ones where the
 * line wraps or scrolls at once. After the last key the line, cursor, insert flag, outcome and
 * bells are compared, then the screen cells. One test needs only the insert flag and uses a bare
 * editor; the last one presses long runs of pseudo-random keys.
 */
#include "runtime/line_editor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/screen_model.h"

namespace folvane {
namespace {

constexpr KeyCode F(int n) { return kKeyF1 + n - 1; }
// Takes a capital letter and counts from kKeyAltA, so Alt('X') is kKeyAltA + 23.
constexpr KeyCode Alt(char letter) { return kKeyAltA + (letter - 'A'); }

// Keys written as texts (each byte a key) and named keys, in order.
struct KeyPart {
  // Not explicit, so texts and key codes can be mixed in one braced list. A text given this way
  // ends at its first zero byte; key 0 is written as a plain 0, which picks the KeyCode
  // constructor.
  KeyPart(const char* bytes) : text(bytes) {}
  KeyPart(std::string bytes) : text(std::move(bytes)) {}
  KeyPart(KeyCode k) : key(k) {}
  std::string text;
  // Negative means that the part is a text. Key 0 is a real key, so 0 could not serve as the mark.
  KeyCode key = -1;
};

std::vector<KeyCode> keys(std::initializer_list<KeyPart> parts) {
  std::vector<KeyCode> out;
  for (const KeyPart& p : parts) {
    if (p.key >= 0) {
      out.push_back(p.key);
    } else {
      // Without the cast a byte such as 0x80 would become a negative key where char is signed, and
      // the editor would not type it.
      for (char c : p.text) out.push_back(static_cast<unsigned char>(c));
    }
  }
  return out;
}

// The parentheses matter: braces would make a vector of the two values n and key.
std::vector<KeyCode> times(int n, KeyCode key) { return std::vector<KeyCode>(n, key); }

std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class BellCounter final : public ScreenObserver {
 public:
  int bells = 0;
  int scrolls = 0;
  void cellsChanged(int, int, std::string_view) override {}
  // Each scroll moves the start of the line up one row, so the screen check needs the count to
  // find it again.
  void scrolled() override { ++scrolls; }
  void cleared() override {}
  void bell() override { ++bells; }
};

// Where the prompt leaves the cursor before the line is typed.
struct ScreenSetup {
  const char* name;
  // The last row is not part of the text area that the checks read: with 25 rows the line can
  // reach row 24.
  int rows;
  int columns;
  int row;
  int column;
  const char* prompt;
};

// From column 73 the 6 bytes of "Name? " leave two cells, so the third typed byte wraps and
// scrolls. From column 75 the prompt ends exactly in column 80 and the wrap is still pending when
// typing starts.
const ScreenSetup kSetups[] = {
    {"top left", 25, 80, 1, 1, "? "},
    {"bottom row, wraps at once", 25, 80, 24, 73, "Name? "},
    {"prompt fills the bottom row", 25, 80, 24, 75, "Name? "},
    {"narrow screen", 25, 16, 20, 1, "Log file? "},
};

struct EditCase {
  const char* name;
  std::vector<KeyCode> keys;
  std::string line;
  int cursor;
  // A case that gives bells or an outcome has to spell out insert as well, since the fields are
  // filled in order.
  bool insert = false;
  int bells = 0;
  EditOutcome outcome = EditOutcome::editing;
};

// An editor whose echo goes to a screen model, the line starting where the
// prompt of a setup left the cursor.
class EchoedEditor {
 public:
  // The observer is attached before the prompt is written, so a prompt must not scroll the screen:
  // start_ would already include that scroll and the check would subtract it again. The setup is
  // kept by reference and must outlive the editor.
  explicit EchoedEditor(const ScreenSetup& s) : setup_(s), screen_(s.rows, s.columns) {
    screen_.setObserver(&observer_);
    screen_.setCursor(s.row, s.column);
    screen_.write(s.prompt);
    start_ = linearCursor();
  }

  EditOutcome press(KeyCode key) {
    // applyKey appends to its echo, so each key gets a fresh string; otherwise earlier echoes
    // would be written twice.
    std::string echo;
    const EditOutcome outcome = editor_.applyKey(key, echo);
    screen_.write(echo);
    longest_ = std::max(longest_, editor_.line().size());
    return outcome;
  }

  const LineEditor& editor() const { return editor_; }
  int bells() const { return observer_.bells; }

  // The screen shows the prompt, then the line, blanks where a longer line
  // stood, and the cursor where the editor has it.
  void expectScreenMatches() const {
    const int w = setup_.columns;
    // The line begins where the prompt ended, scrolled up with the text area.
    const int lineStart = start_ - observer_.scrolls * w;
    // The start of the line must still be on the screen. On the narrow screen the line starts at
    // 19 * 16 + 10 = 314; a full line of 255 bytes scrolls 12 rows, which leaves 314 - 192 = 122.
    ASSERT_GE(lineStart, 0);
    std::string onScreen;
    // Reads as far as the longest line so far, to find remains of erased text, and three cells
    // more, to find anything written past it.
    for (std::size_t i = 0; i < longest_ + 3; ++i) {
      const int at = lineStart + static_cast<int>(i);
      if (at >= (setup_.rows - 1) * w) break;
      onScreen += static_cast<char>(screen_.cell(at / w + 1, at % w + 1));
    }
    std::string expected = editor_.line();
    // Pads with blanks up to the cells read. When a pending wrap puts the start just past the text
    // area, no cell is read and both texts are empty.
    expected.resize(onScreen.size(), ' ');
    EXPECT_EQ(onScreen, expected);
    EXPECT_EQ(linearCursor() - lineStart, editor_.cursor());
    const int promptLength = static_cast<int>(std::string_view(setup_.prompt).size());
    // The prompt lies directly before the line, perhaps on the row above, and no editing key may
    // have touched it.
    for (int i = 0; i < promptLength; ++i) {
      const int at = lineStart - promptLength + i;
      EXPECT_EQ(screen_.cell(at / w + 1, at % w + 1), static_cast<unsigned char>(setup_.prompt[i]));
    }
  }

 private:
  // Counts cells from 0 at the top left. With a wrap pending the cursor is still in the last
  // column although the next byte belongs to the following row, hence the extra 1: row 24, column
  // 80 gives 23 * 80 + 79 + 1 = 1920.
  int linearCursor() const {
    return (screen_.cursorRow() - 1) * setup_.columns + screen_.cursorColumn() - 1 +
           (screen_.wrapPending() ? 1 : 0);
  }

  const ScreenSetup& setup_;
  ScreenModel screen_;
  BellCounter observer_;
  LineEditor editor_;
  int start_ = 0;
  std::size_t longest_ = 0;
};

// Runs the keys, then checks the editor's state and the screen.
void runCase(const EditCase& c, const ScreenSetup& s) {
  SCOPED_TRACE(std::string(c.name) + " / " + s.name);
  EchoedEditor e(s);
  EditOutcome outcome = EditOutcome::editing;
  // Keeps the outcome of the last key only.
  for (KeyCode k : c.keys) outcome = e.press(k);
  EXPECT_EQ(e.editor().line(), c.line);
  EXPECT_EQ(e.editor().cursor(), c.cursor);
  EXPECT_EQ(e.editor().insertMode(), c.insert);
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_EQ(e.bells(), c.bells);
  e.expectScreenMatches();
}

void runCases(const std::vector<EditCase>& cases) {
  for (const ScreenSetup& s : kSetups) {
    for (const EditCase& c : cases) runCase(c, s);
  }
}

// Home switches insert off, so Ins or Ctrl-R has to come after it in these keys. Byte 0x7f is an
// ordinary character to the editor, unlike the DEL that a terminal sends for Backspace.
TEST(LineEditor, TypesOverwritesAndInserts) {
  runCases({
      {"typed", keys({"abc"}), "abc", 3},
      {"overwrite by default", keys({"abc", kKeyHome, "X"}), "Xbc", 1},
      {"insert with Ins", keys({"abc", kKeyHome, kKeyInsert, "XY"}), "XYabc", 2, true},
      {"insert with Ctrl-R", keys({"abc\x0b\x12X"}), "Xabc", 1, true},
      {"Ins again switches it off", keys({"abc", kKeyHome, kKeyInsert, kKeyInsert, "X"}), "Xbc", 1},
      {"typed control codes", keys({"\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a"}),
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 11},
      {"high bytes", keys({"\x80\xfe\xff\x7f"}), "\x80\xfe\xff\x7f", 4},
  });
}

// Left also ends insert mode, which is why Ins follows it in the case for Del. Three moves left
// from 6 put the cursor at 3, so Ctrl-End keeps "abc".
TEST(LineEditor, DeletesAndErases) {
  runCases({
      {"Backspace", keys({"abc", kKeyBackspace}), "ab", 2},
      {"Backspace inside", keys({"abc", kKeyLeft, kKeyBackspace}), "ac", 1},
      {"Backspace at the start deletes under the cursor", keys({"abc", kKeyHome, kKeyBackspace}),
       "bc", 0},
      {"Backspace on an empty line", keys({kKeyBackspace}), "", 0},
      {"Backspace keeps insert", keys({"abc", kKeyInsert, kKeyBackspace}), "ab", 2, true},
      {"Del", keys({"abc", kKeyHome, kKeyDelete}), "bc", 0},
      {"Del at the end", keys({"abc", kKeyDelete}), "abc", 3},
      {"Del keeps insert", keys({"abc", kKeyLeft, kKeyInsert, kKeyDelete}), "ab", 2, true},
      {"Ctrl-End", keys({"abcdef", kKeyLeft, kKeyLeft, kKeyLeft, kKeyCtrlEnd}), "abc", 3},
      {"Ctrl-E", keys({"abcdef", kKeyHome, kKeyRight, ctrlKey('E')}), "a", 1},
      {"Esc", keys({"abc", kKeyLeft, kKeyEsc}), "", 0},
      {"Ctrl-U", keys({"abc", ctrlKey('U'), "x"}), "x", 1},
  });
}

// Ctrl-Left skips what is not a letter or digit, then goes to the start of the word: in "one two3
// four" from 13 to 9, then to 4. Ctrl-Right leaves the word first and then skips the signs after
// it, so in "one, two" it goes from 0 over 3 to 5.
TEST(LineEditor, MovesTheCursor) {
  runCases({
      {"Left stops at the start", keys({"abc"}) + times(5, kKeyLeft), "abc", 0},
      {"code 29 is Left", keys({"abc", kKeyCursorLeftByte}), "abc", 2},
      {"Right", keys({"abc", kKeyHome, kKeyRight}), "abc", 1},
      {"Right at the end types a blank", keys({"ab", kKeyRight, kKeyRight}), "ab  ", 4},
      {"code 28 is Right", keys({"ab", kKeyCursorRightByte}), "ab ", 3},
      {"Home and End", keys({"abc", kKeyHome, "x", kKeyEnd, "y"}), "xbcy", 4},
      {"Ctrl-K and Ctrl-N", keys({"abc\x0bx\x0ey"}), "xbcy", 4},
      {"Ctrl-Left to the start of the word before", keys({"one two3 four", kKeyCtrlLeft}),
       "one two3 four", 9},
      {"Ctrl-Left twice", keys({"one two3 four", kKeyCtrlLeft, kKeyCtrlLeft}), "one two3 four", 4},
      {"Ctrl-Left to the start of the line", keys({"one two"}) + times(2, kKeyCtrlLeft), "one two",
       0},
      {"Ctrl-Left at the start of the line stays", keys({"one two"}) + times(3, kKeyCtrlLeft),
       "one two", 0},
      {"Ctrl-Left from inside a word", keys({"ab  cdef", kKeyLeft, kKeyLeft, kKeyCtrlLeft}),
       "ab  cdef", 4},
      {"Ctrl-Left over signs", keys({"ab.cd", ctrlKey('B')}), "ab.cd", 3},
      {"Ctrl-Left with no word before stays", keys({"  ab", kKeyHome, kKeyRight, kKeyCtrlLeft}),
       "  ab", 1},
      {"Ctrl-Right", keys({"one, two", kKeyHome, kKeyCtrlRight}), "one, two", 5},
      {"Ctrl-Right to the end", keys({"one two", kKeyHome, ctrlKey('F'), ctrlKey('F')}), "one two",
       7},
      {"Ctrl-Right from inside a word", keys({"one two", kKeyHome, kKeyRight, kKeyCtrlRight}),
       "one two", 4},
  });
}

// The count is 8 - cursor % 8: six blanks from 2, and a full eight from 0 or 8. The blanks are
// typed like other bytes, so they replace text in overwrite mode and push it right in insert mode.
TEST(LineEditor, TabTypesBlanksToTheNextMultipleOfEight) {
  runCases({
      {"from 2", keys({"ab\t"}), "ab      ", 8},
      {"from 0", keys({"\t"}), "        ", 8},
      {"from 8", keys({"abcdefgh\t"}), "abcdefgh        ", 16},
      {"overwrites", keys({"abcdefghij", kKeyHome, "\t"}), "        ij", 8},
      {"inserts", keys({"abc", kKeyHome, kKeyInsert, "\t"}), "        abc", 8, true},
  });
}

// Ignored keys leave no bell and no change, so c lands right behind ab. The second case has eleven
// keys and expects one bell for each.
TEST(LineEditor, IgnoredKeysAndBellKeys) {
  runCases({
      {"ignored",
       keys({"ab", kKeyLineFeed, F(1), F(12), ctrlKey('T'), kKeyPageUp, kKeyPageDown, 0, "c"}),
       "abc", 3},
      {"bell keys",
       keys({"ab", kKeyUp, kKeyDown, kKeyCtrlHome, kKeyCtrlPageDown, ctrlKey('G'), ctrlKey('L'),
             kKeyCursorUpByte, kKeyCursorDownByte, Alt('A'), Alt('Z'), kKeyBell}),
       "ab", 2, false, 11},
      {"bell keys keep insert", keys({"ab", kKeyInsert, kKeyUp, Alt('X'), "c"}), "abc", 3, true, 2},
      {"F keys keep insert", keys({"ab", kKeyInsert, F(3)}), "ab", 2, true},
  });
}

TEST(LineEditor, WhichKeysSwitchInsertOff) {
  const KeyCode offKeys[] = {kKeyLeft,      kKeyRight,   kKeyHome, kKeyEnd,     kKeyCtrlLeft,
                             kKeyCtrlRight, kKeyCtrlEnd, kKeyEsc,  kKeyLineFeed};
  for (KeyCode k : offKeys) {
    LineEditor editor;
    std::string echo;
    // Left comes before Ins because it would switch the flag off again. The key under test then
    // meets insert mode with a byte under the cursor, so Del has something to delete.
    for (KeyCode key : keys({"ab", kKeyLeft, kKeyInsert, k})) editor.applyKey(key, echo);
    EXPECT_FALSE(editor.insertMode()) << k;
  }
  const KeyCode keepKeys[] = {'x', kKeyBackspace, kKeyDelete, kKeyTab};
  for (KeyCode k : keepKeys) {
    LineEditor editor;
    std::string echo;
    for (KeyCode key : keys({"ab", kKeyLeft, kKeyInsert, k})) editor.applyKey(key, echo);
    EXPECT_TRUE(editor.insertMode()) << k;
  }
}

// The cursor has to end behind the text wherever it stood, so that whatever the caller writes next
// does not run over the line.
TEST(LineEditor, EnterAndCtrlCLeaveTheCursorAtTheEnd) {
  runCases({
      {"Enter", keys({"abc", kKeyHome, kKeyInsert, kKeyEnter}), "abc", 3, false, 0,
       EditOutcome::entered},
      {"Ctrl-C", keys({"ab", kKeyLeft, kKeyCtrlC}), "ab", 2, false, 0, EditOutcome::breakKey},
      {"Enter on an empty line", keys({kKeyEnter}), "", 0, false, 0, EditOutcome::entered},
  });
}

// Overwriting a full line is allowed because it does not grow. Tab at 250 wants 8 - 250 % 8 = 6
// blanks; five fit, the sixth is refused and rings the bell once.
TEST(LineEditor, LineHoldsAtMost255Bytes) {
  const std::string full(255, 'x');
  runCases({
      {"the 256th byte rings the bell", keys({full, "yz"}), full, 255, false, 2},
      {"overwriting a full line", keys({full, kKeyHome, "y"}), "y" + full.substr(1), 1},
      {"inserting into a full line", keys({full, kKeyHome, kKeyInsert, "y"}), full, 0, true, 1},
      {"Right at the end of a full line", keys({full, kKeyRight}), full, 255, false, 1},
      {"Tab stops at 255", keys({std::string(250, 'x'), "\t"}), std::string(250, 'x') + "     ",
       255, false, 1},
      {"room again after Backspace", keys({full, kKeyBackspace, "q"}), full.substr(1) + "q", 255},
      {"long line edited across rows",
       keys({std::string(100, 'a'), kKeyHome, kKeyInsert, "bb", kKeyEnd, kKeyBackspace, kKeyHome,
             kKeyDelete}),
       "b" + std::string(99, 'a'), 0},
      {"long line erased", keys({std::string(200, 'a'), kKeyHome, kKeyRight, kKeyEsc, "z"}), "z",
       1},
  });
}

TEST(LineEditor, AnyKeysKeepLineAndScreenInStep) {
  // Long runs of random keys, biased towards typing so that lines grow long
  // and wrap, with every editing key mixed in.
  const KeyCode named[] = {kKeyUp,       kKeyDown,      kKeyLeft,     kKeyRight,   kKeyHome,
                           kKeyEnd,      kKeyInsert,    kKeyDelete,   kKeyPageUp,  kKeyPageDown,
                           kKeyCtrlLeft, kKeyCtrlRight, kKeyCtrlHome, kKeyCtrlEnd, kKeyCtrlPageDown,
                           F(5),         Alt('K'),      kKeyBell};
  // A fixed seed makes each run press the same keys. It is not reset between setups, so each of
  // them gets a different stretch of the sequence.
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // Takes the upper 16 bits, since the low bits of such a generator repeat after short cycles.
    return (seed >> 16) % n;
  };
  for (const ScreenSetup& s : kSetups) {
    SCOPED_TRACE(s.name);
    EchoedEditor e(s);
    std::size_t maxLen = 0;
    for (int i = 0; i < 3000; ++i) {
      // Out of ten picks, five type a letter, two give any byte value and three press a named key.
      const std::uint32_t pick = next(10);
      KeyCode key;
      if (pick < 5) {
        key = static_cast<KeyCode>('a' + next(26));
      } else if (pick < 7) {
        key = static_cast<KeyCode>(next(256));
        // Esc and Ctrl-U would empty the line and keep it short, so both become a blank; Ctrl-End
        // and Ctrl-E still erase from the cursor on.
        if (key == 27 || key == 21) key = ' ';  // erasing keys come from the named pool rarely
      } else {
        key = named[next(std::size(named))];
      }
      // The outcome is dropped: a random byte may be Enter or Ctrl-C, after which the editor goes
      // on with the same line.
      e.press(key);
      ASSERT_LE(e.editor().line().size(), 255u);
      ASSERT_LE(e.editor().cursor(), static_cast<int>(e.editor().line().size()));
      if (i % 100 == 0) e.expectScreenMatches();
      maxLen = std::max(maxLen, e.editor().line().size());
    }
    // Guards the test itself: with short lines the comparisons would pass without having tried a
    // wrap.
    EXPECT_GT(maxLen, 150u);  // the lines did wrap over rows
    e.expectScreenMatches();
  }
}

}  // namespace
}  // namespace folvane
