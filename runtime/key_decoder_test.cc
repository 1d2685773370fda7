#include "runtime/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folvane {
namespace {

using namespace std::string_literals;

constexpr KeyCode F(int n) { return kKeyF1 + n - 1; }
constexpr KeyCode Alt(char letter) { return kKeyAltA + (letter - 'A'); }

// Feeds the bytes one at a time, then a timeout when asked for.
std::vector<KeyCode> decode(const std::string& bytes, bool timeoutAtEnd) {
  KeyDecoder decoder;
  std::vector<KeyCode> keys;
  auto take = [&keys](const DecodedKeys& d) {
    for (int i = 0; i < d.count; ++i) keys.push_back(d.keys[static_cast<std::size_t>(i)]);
  };
  for (char c : bytes) take(decoder.feed(static_cast<std::uint8_t>(c)));
  if (timeoutAtEnd) take(decoder.timeout());
  EXPECT_FALSE(decoder.pending()) << "still inside a sequence";
  return keys;
}

struct DecodeCase {
  std::string bytes;
  std::vector<KeyCode> keys;
};

// Complete sequences: no timeout is needed to end them.
TEST(KeyDecoder, DecodesWhatTerminalsSend) {
  const DecodeCase cases[] = {
      // Plain bytes stay themselves; DEL is the Backspace key.
      {"aZ0 ~", {'a', 'Z', '0', ' ', '~'}},
      {"\r\n\t\x03\x08", {kKeyEnter, kKeyLineFeed, kKeyTab, kKeyCtrlC, kKeyBackspace}},
      {"\x7f", {kKeyBackspace}},
      {"\0"s, {0}},
      // Arrows, Home and End: CSI, SS3 (application mode), ~ forms.
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd}},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kKeyInsert, kKeyDelete, kKeyPageUp, kKeyPageDown}},
      // Ctrl (;5), also with Shift (;6); Shift alone (;2) leaves the key.
      {"\x1b[1;5D\x1b[1;5C", {kKeyCtrlLeft, kKeyCtrlRight}},
      {"\x1b[1;5H\x1b[1;5F", {kKeyCtrlHome, kKeyCtrlEnd}},
      {"\x1b[6;5~\x1b[5;5~", {kKeyCtrlPageDown, kKeyCtrlPageUp}},
      {"\x1b[1;6D\x1b[1;2D\x1b[1;2A", {kKeyCtrlLeft, kKeyLeft, kKeyUp}},
      {"\x1b[1;5~\x1b[4;5~", {kKeyCtrlHome, kKeyCtrlEnd}},
      {"\x1bO5D\x1bO5C", {kKeyCtrlLeft, kKeyCtrlRight}},  // old xterm
      // rxvt: Ctrl by '^', Ctrl arrows after SS3, Shift arrows after CSI.
      {"\x1b[7^\x1b[8^\x1b[6^", {kKeyCtrlHome, kKeyCtrlEnd, kKeyCtrlPageDown}},
      {"\x1bOd\x1bOc\x1b[d\x1b[a", {kKeyCtrlLeft, kKeyCtrlRight, kKeyLeft, kKeyUp}},
      {"\x1b[7$", {kKeyHome}},
      // Function keys: SS3 and CSI letters, ~ numbers, the Linux console.
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {F(1), F(2), F(3), F(4)}},
      {"\x1b[1;5P\x1b[1;2S", {F(1), F(4)}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {F(1), F(2), F(3), F(4), F(5)}},
      {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {F(6), F(7), F(8), F(9), F(10)}},
      {"\x1b[23~\x1b[24~\x1b[24;5~", {F(11), F(12), F(12)}},
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {F(1), F(2), F(3), F(4), F(5)}},
      // Alt with a letter, either case.
      {"\x1b"
       "a\x1bz\x1bQ",
       {Alt('A'), Alt('Z'), Alt('Q')}},
      // The keypad in application mode.
      {"\x1bOM\x1bOp\x1bOy\x1bOk", {kKeyEnter, '0', '9', '+'}},
      // UTF-8 as code page 437.
      {"\xc3\xa9", {0x82}},                // e acute
      {"\xc3\x87\xc2\xa0", {0x80, 0xFF}},  // C cedilla, no-break space
      {"\xe2\x96\x91\xe2\x96\xa0", {0xB0, 0xFE}},
      {"\xce\xb1\xe2\x88\x9a", {0xE0, 0xFB}},              // alpha, square root
      {"\xe2\x8c\x82", {0x7F}},                            // the house glyph is byte 127
      {"\xe2\x82\xac", {kKeyBell}},                        // the euro sign is not in the code page
      {"\xf0\x9f\x98\x80x", {kKeyBell, 'x'}},              // nor is an emoji
      {"\xe2\x99\xa5\xe2\x99\xaa", {kKeyBell, kKeyBell}},  // the glyphs of bytes 3 and 13
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decode(c.bytes, false), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, ConsumesUnknownSequencesWhole) {
  const DecodeCase cases[] = {
      {"\x1b[99~x", {'x'}},
      {"\x1b[?1;2cx", {'x'}},          // a device report
      {"\x1b[1;2;3;4Ax", {'x'}},       // too many parameters
      {"\x1b[123456789~x", {'x'}},     // a number too large
      {"\x1b[Zx", {'x'}},              // Shift-Tab
      {"\x1b[Ex\x1b[Gy", {'x', 'y'}},  // keypad 5
      {"\x1b[1;3Dx", {'x'}},           // Alt with Left
      {"\x1b[2;5~\x1b[3;5~x", {'x'}},  // Ctrl with Ins and Del
      {"\x1b[1;5Ax", {'x'}},           // Ctrl with Up
      {"\x1b[ qx", {'x'}},             // an intermediate byte
      {"\x1b[[Zx", {'x'}},
      {"\x1bOZx", {'x'}},
      {"\x1b"
       "5\x1b,\x1b\x7fx",
       {'x'}},  // Alt with a digit, a sign, Backspace
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decode(c.bytes, false), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, TimeoutTellsALoneEscApart) {
  const DecodeCase cases[] = {
      {"\x1b", {kKeyEsc}},
      {"\x1bO", {Alt('O')}},
      {"\x1b[", {}},
      {"\x1b[1;5", {}},
      {"\xc3", {kKeyBell}},
      {"\xe2\x96", {kKeyBell}},
      {"\x1b\x1b", {kKeyEsc, kKeyEsc}},  // Esc twice
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decode(c.bytes, true), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, ByteThatCutsASequenceIsAKeyOfItsOwn) {
  const DecodeCase cases[] = {
      {"\x1b\r", {kKeyEsc, kKeyEnter}},    // Esc, then Enter before the timeout
      {"\x1b\x03", {kKeyEsc, kKeyCtrlC}},  // Esc, then Ctrl-C
      {"\x1b\xc3\xa9", {kKeyEsc, 0x82}},   // Esc, then a character
      {"\x1b[1\r", {kKeyEnter}},           // a cut CSI is dropped, the byte stays
      {"\x1b[1\x1b[D", {kKeyLeft}},        // a new Esc begins anew
      {"\x1bO\x03", {kKeyCtrlC}},
      {"\x1b[[\r", {kKeyEnter}},
      {"\xc3x", {kKeyBell, 'x'}},  // cut UTF-8
      {"\xc3\x1b[C", {kKeyBell, kKeyRight}},
      {"\x80\xbf\xc0\xaf\xff", {kKeyBell, kKeyBell, kKeyBell, kKeyBell, kKeyBell}},
      {"\xe0\x80\xafx", {kKeyBell, 'x'}},  // overlong
      {"\xed\xa0\x80", {kKeyBell}},        // a surrogate
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decode(c.bytes, false), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, PendingOnlyInsideASequence) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.pending());
  decoder.feed('a');
  EXPECT_FALSE(decoder.pending());
  decoder.feed(27);
  EXPECT_TRUE(decoder.pending());
  decoder.feed('[');
  EXPECT_TRUE(decoder.pending());
  const DecodedKeys keys = decoder.feed('C');
  EXPECT_FALSE(decoder.pending());
  ASSERT_EQ(keys.count, 1);
  EXPECT_EQ(keys.keys[0], kKeyRight);
  EXPECT_EQ(decoder.timeout().count, 0);  // a timeout outside a sequence does nothing
}

TEST(KeyDecoder, AnyBytesGiveKnownKeys) {
  // Random bytes, rich in the bytes that begin and shape sequences.
  const std::uint8_t interesting[] = {27, '[', 'O', ';', '1', '5', '~', 'A', 'D', 0xC3, 0xE2, 0x80};
  std::uint32_t seed = 99;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  KeyDecoder decoder;
  for (int i = 0; i < 100000; ++i) {
    const std::uint8_t byte = next(2) == 0 ? interesting[next(std::size(interesting))]
                                           : static_cast<std::uint8_t>(next(256));
    const DecodedKeys keys = next(20) == 0 ? decoder.timeout() : decoder.feed(byte);
    ASSERT_LE(keys.count, 2);
    for (int k = 0; k < keys.count; ++k) {
      const KeyCode key = keys.keys[static_cast<std::size_t>(k)];
      ASSERT_TRUE(key >= 0 && key <= kKeyBell) << key;
    }
  }
  decoder.timeout();
  EXPECT_FALSE(decoder.pending());
}

}  // namespace
}  // namespace folvane
