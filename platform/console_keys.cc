/*
 * Turns console key events, one at a time, into the bytes a terminal would send. An event with a
 * character becomes UTF-8, one without is looked up by its virtual key in a table of sequences,
 * and the result is appended once per repeat. The state kept between events is a high surrogate
 * waiting for its low half, so one object has to see the events in their order.
 */
#include "platform/console_keys.h"

#include <string_view>

namespace folvane {

namespace {

// Three bytes are the longest form here, enough for c up to 0xFFFF: append passes one UTF-16 unit
// or U+FFFD. U+00E9 takes the second branch, where 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The xterm sequence of a key that sends no character; empty for a key
// that sends nothing.
std::string_view sequenceOfKey(std::uint16_t key, bool ctrl) {
  namespace vk = virtual_key;
  struct Named {
    std::uint16_t key;
    const char* plain;
    const char* withCtrl;
  };
  static constexpr Named kNamed[] = {
      {vk::kEscape, "\x1b", "\x1b"},  // wine gives Esc no character
      {vk::kUp, "\x1b[A", "\x1b[1;5A"},       {vk::kDown, "\x1b[B", "\x1b[1;5B"},
      {vk::kRight, "\x1b[C", "\x1b[1;5C"},    {vk::kLeft, "\x1b[D", "\x1b[1;5D"},
      {vk::kHome, "\x1b[H", "\x1b[1;5H"},     {vk::kEnd, "\x1b[F", "\x1b[1;5F"},
      {vk::kInsert, "\x1b[2~", "\x1b[2~"},    {vk::kDelete, "\x1b[3~", "\x1b[3~"},
      {vk::kPageUp, "\x1b[5~", "\x1b[5;5~"},  {vk::kPageDown, "\x1b[6~", "\x1b[6;5~"},
      {vk::kF1, "\x1bOP", "\x1bOP"},          {vk::kF1 + 1, "\x1bOQ", "\x1bOQ"},
      {vk::kF1 + 2, "\x1bOR", "\x1bOR"},      {vk::kF1 + 3, "\x1bOS", "\x1bOS"},
      {vk::kF1 + 4, "\x1b[15~", "\x1b[15~"},  {vk::kF1 + 5, "\x1b[17~", "\x1b[17~"},
      {vk::kF1 + 6, "\x1b[18~", "\x1b[18~"},  {vk::kF1 + 7, "\x1b[19~", "\x1b[19~"},
      {vk::kF1 + 8, "\x1b[20~", "\x1b[20~"},  {vk::kF1 + 9, "\x1b[21~", "\x1b[21~"},
      {vk::kF1 + 10, "\x1b[23~", "\x1b[23~"}, {vk::kF12, "\x1b[24~", "\x1b[24~"},
  };
  for (const Named& named : kNamed) {
    if (named.key == key) return ctrl ? named.withCtrl : named.plain;
  }
  return {};
}

}  // namespace

void ConsoleKeyBytes::append(std::string& out, const ConsoleKeyEvent& event) {
  if (!event.keyDown) return;
  const char16_t c = event.character;
  const int repeat = event.repeat > 0 ? event.repeat : 1;
  std::string one;
  if (c == 0) {
    one = sequenceOfKey(event.virtualKey, event.ctrl);
    if (one.empty()) return;
  } else if (c >= 0xD800 && c <= 0xDBFF) {
    // The half stays held through other characters and keys until a low half comes; its own repeat
    // count is not used.
    highSurrogate_ = c;
    return;
  } else if (c >= 0xDC00 && c <= 0xDFFF) {
    if (highSurrogate_ == 0) return;
    // Cleared so that one high half lets through one low half, whose repeat count sets how many
    // U+FFFD are sent.
    highSurrogate_ = 0;
    appendUtf8(one, 0xFFFD);
  } else {
    // Alt with a plain character (not AltGr, which is Ctrl and Alt together).
    if (event.alt && !event.ctrl && c < 0x80) one.push_back('\x1b');
    appendUtf8(one, c);
  }
  for (int i = 0; i < repeat; ++i) out += one;
}

}  // namespace folvane
