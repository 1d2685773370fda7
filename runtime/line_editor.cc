#include "runtime/line_editor.h"

#include <algorithm>

namespace folvane {
namespace {

constexpr char kBell = 7;
// Moves the cursor one place left. Moves to the right rewrite the characters
// passed over instead: byte 28 stops at a full row's deferred wrap.
constexpr char kCursorLeft = 29;

// Words, for Ctrl-Left and Ctrl-Right, are runs of ASCII letters and digits.
bool isWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool LineEditor::type(char byte) {
  const auto at = static_cast<std::size_t>(cursor_);
  if (!insert_ && at < line_.size()) {
    line_[at] = byte;
  } else if (line_.size() >= static_cast<std::size_t>(kMaxLength)) {
    return false;
  } else {
    line_.insert(at, 1, byte);
  }
  ++cursor_;
  return true;
}

void LineEditor::wordLeft() {
  int i = cursor_ - 1;
  while (i >= 0 && !isWordByte(line_[static_cast<std::size_t>(i)])) --i;
  if (i < 0) return;  // no word begins before the cursor: it stays
  while (i > 0 && isWordByte(line_[static_cast<std::size_t>(i - 1)])) --i;
  cursor_ = i;
}

void LineEditor::wordRight() {
  const int n = static_cast<int>(line_.size());
  while (cursor_ < n && isWordByte(line_[static_cast<std::size_t>(cursor_)])) ++cursor_;
  while (cursor_ < n && !isWordByte(line_[static_cast<std::size_t>(cursor_)])) ++cursor_;
}

EditOutcome LineEditor::applyKey(KeyCode key, std::string& echo) {
  EditOutcome outcome = EditOutcome::editing;
  bool bell = false;
  const int length = static_cast<int>(line_.size());

  switch (key) {
    case kKeyEnter:
      insert_ = false;
      cursor_ = length;
      outcome = EditOutcome::entered;
      break;
    case kKeyCtrlC:
      insert_ = false;
      cursor_ = length;
      outcome = EditOutcome::breakKey;
      break;
    case kKeyLineFeed:
      insert_ = false;
      break;

    case kKeyBackspace:  // at the start it takes the byte under the cursor
      if (cursor_ > 0) {
        --cursor_;
        line_.erase(static_cast<std::size_t>(cursor_), 1);
      } else if (length > 0) {
        line_.erase(0, 1);
      }
      break;
    case kKeyDelete:
      if (cursor_ < length) line_.erase(static_cast<std::size_t>(cursor_), 1);
      break;

    case kKeyLeft:
    case kKeyCursorLeftByte:
      insert_ = false;
      if (cursor_ > 0) --cursor_;
      break;
    case kKeyRight:
    case kKeyCursorRightByte:
      insert_ = false;
      if (cursor_ < length) {
        ++cursor_;
      } else {
        bell = !type(' ');
      }
      break;
    case kKeyHome:
    case ctrlKey('K'):
      insert_ = false;
      cursor_ = 0;
      break;
    case kKeyEnd:
    case ctrlKey('N'):
      insert_ = false;
      cursor_ = length;
      break;
    case kKeyCtrlLeft:
    case ctrlKey('B'):
      insert_ = false;
      wordLeft();
      break;
    case kKeyCtrlRight:
    case ctrlKey('F'):
      insert_ = false;
      wordRight();
      break;
    case kKeyCtrlEnd:
    case ctrlKey('E'):
      insert_ = false;
      line_.erase(static_cast<std::size_t>(cursor_));
      break;
    case kKeyEsc:
    case ctrlKey('U'):
      insert_ = false;
      line_.clear();
      cursor_ = 0;
      break;

    case kKeyInsert:
    case ctrlKey('R'):
      insert_ = !insert_;
      break;
    case kKeyTab: {  // blanks up to the next multiple of 8
      const int blanks = 8 - cursor_ % 8;
      for (int i = 0; i < blanks && !bell; ++i) bell = !type(' ');
      break;
    }

    case kKeyUp:
    case kKeyDown:
    case kKeyCtrlHome:
    case kKeyCtrlPageDown:
    case ctrlKey('G'):
    case ctrlKey('L'):
    case kKeyCursorUpByte:
    case kKeyCursorDownByte:
    case kKeyBell:
      bell = true;
      break;

    case ctrlKey('A'):  // these control bytes are typed into the line
    case ctrlKey('D'):
    case ctrlKey('O'):
    case ctrlKey('P'):
    case ctrlKey('Q'):
    case ctrlKey('S'):
    case ctrlKey('V'):
    case ctrlKey('W'):
    case ctrlKey('X'):
    case ctrlKey('Y'):
    case ctrlKey('Z'):
      bell = !type(static_cast<char>(key));
      break;

    default:
      if (key >= kKeyAltA && key <= kKeyAltZ) {
        bell = true;
      } else if (key >= 32 && key <= 255) {
        bell = !type(static_cast<char>(key));
      }
      // Anything else (Ctrl-T, byte 0, F1..F12, PgUp, PgDn, ...) is ignored.
      break;
  }

  show(echo);
  if (bell) echo += kBell;
  return outcome;
}

void LineEditor::moveScreenCursor(int to, std::string& echo) {
  if (to < screenCursor_) {
    echo.append(static_cast<std::size_t>(screenCursor_ - to), kCursorLeft);
  } else if (to > screenCursor_) {
    // Rightwards the shown bytes are written again rather than stepped over:
    // that also takes the cursor onto a row's deferred wrap and through the
    // bottom row, where a console right move cannot go.
    echo.append(shown_, static_cast<std::size_t>(screenCursor_),
                static_cast<std::size_t>(to - screenCursor_));
  }
  screenCursor_ = to;
}

void LineEditor::show(std::string& echo) {
  const std::size_t common = static_cast<std::size_t>(
      std::mismatch(
          shown_.begin(),
          shown_.begin() + static_cast<std::ptrdiff_t>(std::min(shown_.size(), line_.size())),
          line_.begin())
          .first -
      shown_.begin());
  if (common < std::max(shown_.size(), line_.size())) {
    moveScreenCursor(static_cast<int>(common), echo);
    echo.append(line_, common);
    if (shown_.size() > line_.size()) echo.append(shown_.size() - line_.size(), ' ');
    screenCursor_ = static_cast<int>(std::max(shown_.size(), line_.size()));
    shown_ = line_;
  }
  moveScreenCursor(cursor_, echo);
}

}  // namespace folvane
