// The bytes a terminal sends for a key, made from a key event of the
// Windows console, so that the key decoder stays the one place where keys
// are decoded: UTF-8 for characters (Alt with a plain character adds ESC
// before it), xterm sequences for the cursor, editing and function keys,
// nothing for a key that sends nothing (Shift, Ctrl, Alt, Caps Lock ...)
// and for a key's release.
//
// Plain values only, so that it is the same on every host: the console
// side copies its KEY_EVENT_RECORD into a ConsoleKeyEvent.
#pragma once

#include <cstdint>
#include <string>

namespace folvane {

// The Windows virtual-key codes of the keys that send a sequence.
namespace virtual_key {
constexpr std::uint16_t kEscape = 0x1B;
constexpr std::uint16_t kPageUp = 0x21;
constexpr std::uint16_t kPageDown = 0x22;
constexpr std::uint16_t kEnd = 0x23;
constexpr std::uint16_t kHome = 0x24;
constexpr std::uint16_t kLeft = 0x25;
constexpr std::uint16_t kUp = 0x26;
constexpr std::uint16_t kRight = 0x27;
constexpr std::uint16_t kDown = 0x28;
constexpr std::uint16_t kInsert = 0x2D;
constexpr std::uint16_t kDelete = 0x2E;
constexpr std::uint16_t kF1 = 0x70;  // F2 .. F12 follow in order
constexpr std::uint16_t kF12 = 0x7B;
}  // namespace virtual_key

struct ConsoleKeyEvent {
  bool keyDown = true;
  std::uint16_t virtualKey = 0;
  char16_t character = 0;  // UTF-16 unit; 0 for a key without one
  bool ctrl = false;       // either Ctrl key held
  bool alt = false;        // either Alt key held
  int repeat = 1;          // below 1 counts as 1
};

// Turns key events into bytes. A character beyond the first plane comes as
// two events (a surrogate pair); no code page 437 glyph is one, so the pair
// becomes U+FFFD.
class ConsoleKeyBytes {
 public:
  // Appends the bytes of `event` to `out`.
  void append(std::string& out, const ConsoleKeyEvent& event);

 private:
  char16_t highSurrogate_ = 0;
};

}  // namespace folvane
