// The line being typed at a keyboard prompt: at most 255 bytes, a cursor
// and an insert flag, edited key by key. Each key yields the console bytes
// that bring the screen up to date (shown characters, bell, and the
// console's cursor moves 28 right and 29 left), so the echo stays right when
// the line wraps over rows. No I/O of its own.
#pragma once

#include <string>

#include "runtime/key_decoder.h"
#include "runtime/text.h"

namespace folvane {

enum class EditOutcome {
  editing,   // the line goes on
  entered,   // Enter: the line is complete
  breakKey,  // Ctrl-C: the cursor stands at the end of the text
};

class LineEditor {
 public:
  static constexpr int kMaxLength = 255;

  // Acts on one key; appends the echo for the console to `echo`. After
  // entered or breakKey the screen cursor stands at the end of the text.
  EditOutcome applyKey(KeyCode key, std::string& echo);

  const Text& line() const noexcept { return line_; }
  // 0..length of the line.
  int cursor() const noexcept { return cursor_; }
  bool insertMode() const noexcept { return insert_; }

 private:
  // Puts a byte at the cursor; false (and nothing changed) when the line
  // would grow past kMaxLength.
  bool type(char byte);
  void wordLeft();
  void wordRight();
  // Brings the screen from shown_ to line_ and the screen cursor to cursor_.
  void show(std::string& echo);
  void moveScreenCursor(int to, std::string& echo);

  Text line_;
  int cursor_ = 0;
  bool insert_ = false;

  // What the screen holds from the start of the line, and where the screen
  // cursor stands, as an index into it. Cells past shown_ that an earlier,
  // longer line used have been blanked.
  Text shown_;
  int screenCursor_ = 0;
};

}  // namespace folvane
