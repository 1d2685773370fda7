// The screen device of the Windows console (used by
// platform/terminal_win32.cc only): the console writer
// (platform/console_writer.h) on the console API's calls for one handle.
//
// The header names no Windows type: the console's handle is a void*.
#pragma once

#include "platform/console_writer.h"

namespace folvane {

// The console calls of ConsoleCalls on the screen buffer `out`.
class HandleConsoleCalls final : public ConsoleCalls {
 public:
  void* out = nullptr;

  bool window(ConsoleWindow* window) override;
  void setCursor(ConsoleCoord at) override;
  void write(std::u16string_view text) override;
  void fill(ConsoleCoord at, int count, char16_t c, std::uint16_t attributes) override;
  void scroll(ConsoleRect moved, ConsoleRect clip, ConsoleCoord to,
              std::uint16_t attributes) override;
};

class ConsoleScreen final : public ConsoleWriter {
 public:
  // Takes the screen over from the window of the console `out` as it
  // stands now; again after a resize.
  void attach(void* out) {
    calls_.out = out;
    ConsoleWriter::attach(calls_);
  }

 private:
  HandleConsoleCalls calls_;
};

}  // namespace folvane
