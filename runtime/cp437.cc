/*
 * Translates between screen bytes and Unicode code points through two fixed glyph tables, and
 * writes code points as UTF-8. From byte to glyph is a direct index; from glyph to byte is a
 * binary search in a sorted table derived from the same two, so a changed glyph takes effect in
 * both directions. Bytes 32..126 stand in no table, being their own code points.
 */
#include "runtime/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace folvane {

namespace {

// Glyphs of the bytes 0..31 and 127..255; 32..126 are ASCII.
constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0..7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8..15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16..23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24..31
};

constexpr char32_t kHigh[129] = {
    0x2302,                                                          // 127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128..135
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136..143
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144..151
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152..159
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160..167
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168..175
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176..183
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184..191
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192..199
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200..207
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208..215
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216..223
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224..231
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232..239
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240..247
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248..255
};

using ReverseEntry = std::pair<char32_t, unsigned char>;

// The glyphs of 1..31 and 127..255, sorted by code point for the lookup.
std::array<ReverseEntry, 160> makeReverse() {
  // Byte 0 gets no entry: its glyph is the space, which belongs to byte 32. The loops fill all 160
  // places, 31 and then 129.
  std::array<ReverseEntry, 160> table{};
  std::size_t n = 0;
  for (int b = 1; b < 32; ++b) table[n++] = {kLow[b], static_cast<unsigned char>(b)};
  for (int b = 127; b < 256; ++b) table[n++] = {kHigh[b - 127], static_cast<unsigned char>(b)};
  // Pairs compare by code point first, the order the binary search relies on.
  std::sort(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(n));
  return table;
}

// The table is built at the first call and shared by all later ones.
const std::array<ReverseEntry, 160>& reverseTable() {
  static const std::array<ReverseEntry, 160> table = makeReverse();
  return table;
}

// Must agree with the ranges in makeReverse: a smaller count would hide the highest code points
// from the search.
constexpr std::size_t kReverseCount = 31 + 129;

}  // namespace

char32_t cp437ToUnicode(unsigned char byte) noexcept {
  if (byte < 32) return kLow[byte];
  if (byte < 127) return byte;
  // Byte 130 reads kHigh[3], 0x00E9.
  return kHigh[byte - 127];
}

int unicodeToCp437(char32_t codePoint) noexcept {
  // Has to come before the search, since the table holds no entry for 32..126.
  if (codePoint < 128) return static_cast<int>(codePoint);
  const auto& table = reverseTable();
  auto end = table.begin() + kReverseCount;
  auto it = std::lower_bound(table.begin(), end, codePoint,
                             [](const ReverseEntry& e, char32_t c) { return e.first < c; });
  // The search stops at the first entry not below the code point, which may be a different glyph:
  // 0x20AC stops at 0x2190 and gives -1.
  if (it == end || it->first != codePoint) return -1;
  return it->second;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The lead byte takes the bits above the low six: 0x00E9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: 0x2665 becomes E2 99 A5.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace folvane
