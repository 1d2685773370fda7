/*
 * Checks the bytes that key events become, comparing whole output strings. Small builders make
 * events with either a character or a virtual key, and bytesOf runs a list of them through one
 * fresh converter. The cases cover UTF-8 characters, the table of xterm sequences, releases and
 * repeats, and surrogate halves in and out of order.
 */
#include "platform/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folvane {
namespace {

namespace vk = virtual_key;

// Leaves virtualKey at 0, which append does not look at when there is a character.
ConsoleKeyEvent character(char16_t c, bool ctrl = false, bool alt = false) {
  ConsoleKeyEvent event;
  event.character = c;
  event.ctrl = ctrl;
  event.alt = alt;
  return event;
}

// Leaves the character at 0, which is what sends append to its table of sequences.
ConsoleKeyEvent key(std::uint16_t virtualKey, bool ctrl = false) {
  ConsoleKeyEvent event;
  event.virtualKey = virtualKey;
  event.ctrl = ctrl;
  return event;
}

// A new converter for each call keeps a high surrogate held at the end of one case from reaching
// the next, while the events within one list share it.
std::string bytesOf(const std::vector<ConsoleKeyEvent>& events) {
  ConsoleKeyBytes keys;
  std::string out;
  for (const ConsoleKeyEvent& event : events) keys.append(out, event);
  return out;
}

TEST(ConsoleKeys, CharactersBecomeUtf8) {
  struct Case {
    ConsoleKeyEvent event;
    std::string bytes;
  };
  // The characters cover one, two and three byte forms; U+FFFF is the highest value a single
  // UTF-16 unit can hold and still fits in three bytes.
  const Case cases[] = {
      {character(u'a'), "a"},
      {character(u'\r'), "\r"},
      {character(u'\x08'), "\x08"},
      {character(u'\x03', true), "\x03"},  // Ctrl-C as a key
      {character(u'é'), "\xC3\xA9"},
      {character(u'░'), "\xE2\x96\x91"},
      {character(u'\uFFFF'), "\xEF\xBF\xBF"},
      // Alt with a plain character sends ESC first; AltGr (Ctrl and Alt)
      // and Alt with a character beyond ASCII do not.
      {character(u'x', false, true), "\x1bx"},
      {character(u'@', true, true), "@"},
      {character(u'é', false, true), "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    // The character is printed as a number, since a control character such as 0x08 would not be
    // readable in a failure message.
    EXPECT_EQ(bytesOf({c.event}), c.bytes) << static_cast<int>(c.event.character);
  }
}

TEST(ConsoleKeys, KeysWithoutACharacterBecomeXtermSequences) {
  struct Case {
    std::uint16_t key;
    const char* plain;
    const char* withCtrl;
  };
  // A copy of the expected sequences rather than a use of the converter's table, so a change to
  // one entry there has to be made here too. Where the last two columns are equal, Ctrl makes no
  // difference.
  const Case cases[] = {
      {vk::kEscape, "\x1b", "\x1b"},
      {vk::kUp, "\x1b[A", "\x1b[1;5A"},
      {vk::kDown, "\x1b[B", "\x1b[1;5B"},
      {vk::kRight, "\x1b[C", "\x1b[1;5C"},
      {vk::kLeft, "\x1b[D", "\x1b[1;5D"},
      {vk::kHome, "\x1b[H", "\x1b[1;5H"},
      {vk::kEnd, "\x1b[F", "\x1b[1;5F"},
      {vk::kInsert, "\x1b[2~", "\x1b[2~"},
      {vk::kDelete, "\x1b[3~", "\x1b[3~"},
      {vk::kPageUp, "\x1b[5~", "\x1b[5;5~"},
      {vk::kPageDown, "\x1b[6~", "\x1b[6;5~"},
      {vk::kF1, "\x1bOP", "\x1bOP"},
      {vk::kF1 + 1, "\x1bOQ", "\x1bOQ"},
      {vk::kF1 + 2, "\x1bOR", "\x1bOR"},
      {vk::kF1 + 3, "\x1bOS", "\x1bOS"},
      {vk::kF1 + 4, "\x1b[15~", "\x1b[15~"},
      {vk::kF1 + 5, "\x1b[17~", "\x1b[17~"},
      {vk::kF1 + 9, "\x1b[21~", "\x1b[21~"},
      {vk::kF1 + 10, "\x1b[23~", "\x1b[23~"},
      {vk::kF12, "\x1b[24~", "\x1b[24~"},
      // Shift, Ctrl, Alt, Caps Lock and a key unknown here send nothing.
      {0x10, "", ""},
      {0x11, "", ""},
      {0x12, "", ""},
      {0x14, "", ""},
      {0x7C, "", ""},  // F13
  };
  // Each key is sent twice, without and with Ctrl, by separate converters; an empty string stands
  // for a key that adds nothing to the output.
  for (const Case& c : cases) {
    EXPECT_EQ(bytesOf({key(c.key)}), c.plain) << "key " << c.key;
    EXPECT_EQ(bytesOf({key(c.key, true)}), c.withCtrl) << "Ctrl with key " << c.key;
  }
}

TEST(ConsoleKeys, ReleasesSendNothingAndRepeatsRepeat) {
  ConsoleKeyEvent released = character(u'a');
  released.keyDown = false;
  ConsoleKeyEvent releasedUp = key(vk::kUp);
  releasedUp.keyDown = false;
  EXPECT_EQ(bytesOf({released, releasedUp}), "");

  // A character of two bytes shows that the whole UTF-8 form is repeated, C3 A9 three times, and
  // not each byte by itself.
  ConsoleKeyEvent three = character(u'é');
  three.repeat = 3;
  ConsoleKeyEvent twoUp = key(vk::kUp);
  twoUp.repeat = 2;
  ConsoleKeyEvent none = character(u'z');
  none.repeat = 0;  // counts once
  // One list for all three events also shows that the output is appended to in order: three
  // characters, two Up sequences, then a single z for the count of 0.
  EXPECT_EQ(bytesOf({three, twoUp, none}), "\xC3\xA9\xC3\xA9\xC3\xA9\x1b[A\x1b[Az");
}

TEST(ConsoleKeys, ASurrogatePairIsOneReplacementCharacter) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::vector<ConsoleKeyEvent> events;
    std::string bytes;
  };
  // In the last case the 'a' between the halves is sent at once and leaves the high half held, so
  // the replacement comes after it.
  const Case cases[] = {
      {{character(0xD83D), character(0xDE00)}, replacement},
      {{character(u'a'), character(0xD83D), character(0xDE00), character(u'b')},
       "a" + replacement + "b"},
      // A low half without its high half is dropped; so is a pair's second
      // low half.
      {{character(0xDE00)}, ""},
      {{character(0xD83D), character(0xDE00), character(0xDE01)}, replacement},
      // A high half alone sends nothing until its low half comes.
      {{character(0xD83D)}, ""},
      {{character(0xD83D), character(u'a'), character(0xDE00)}, "a" + replacement},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytesOf(c.events), c.bytes) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace folvane
