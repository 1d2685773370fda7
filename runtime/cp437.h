// The screen's character set: every byte 0..255 has a glyph of code page
// 437, shown on a terminal as its Unicode character written in UTF-8. No byte
// is ever passed to the terminal as itself, so none can act as a control
// sequence there.
#pragma once

#include <string>

namespace folvane {

// The Unicode code point shown for a screen byte. Byte 0 shows as a blank,
// 1 as ☺, 3 as ♥, 27 as ←, 127 as ⌂, 176 as ░, 255 as a no-break space.
char32_t cp437ToUnicode(unsigned char byte) noexcept;

// The byte whose glyph is the code point, or -1 when none has it. ASCII
// (0..127, control codes included) maps to itself; the glyphs of 1..31 and
// 127 map to their bytes too (☺ gives 1, ← gives 27).
int unicodeToCp437(char32_t codePoint) noexcept;

// Appends the UTF-8 form of a code point (U+0000..U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

// Appends the UTF-8 form of a screen byte's glyph.
inline void appendGlyph(std::string& out, unsigned char byte) {
  appendUtf8(out, cp437ToUnicode(byte));
}

}  // namespace folvane
