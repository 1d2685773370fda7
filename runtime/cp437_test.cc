#include "runtime/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace folvane {
namespace {

TEST(Cp437, KnownGlyphs) {
  struct Case {
    int byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0, U' '},   {1, U'☺'},   {3, U'♥'},        {7, U'•'},   {10, U'◙'},  {13, U'♪'},
      {27, U'←'},  {31, U'▼'},  {32, U' '},       {65, U'A'},  {126, U'~'}, {127, U'⌂'},
      {128, U'Ç'}, {130, U'é'}, {129, U'ü'},      {158, U'₧'}, {176, U'░'}, {179, U'│'},
      {196, U'─'}, {201, U'╔'}, {219, U'█'},      {224, U'α'}, {227, U'π'}, {236, U'∞'},
      {253, U'²'}, {254, U'■'}, {255, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437ToUnicode(static_cast<unsigned char>(c.byte)), c.glyph) << "byte " << c.byte;
  }
}

// No glyph is a control code of a terminal (C0, DEL or C1), so no screen
// byte can start a control sequence.
TEST(Cp437, NoGlyphIsAControlCode) {
  for (int b = 0; b < 256; ++b) {
    const char32_t c = cp437ToUnicode(static_cast<unsigned char>(b));
    EXPECT_GE(c, U' ') << b;
    EXPECT_NE(c, U'\x7F') << b;
    EXPECT_FALSE(c >= 0x80 && c < 0xA0) << b;
  }
}

TEST(Cp437, ReverseLookupFindsEveryByteButTheBlankZero) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const char32_t c = cp437ToUnicode(static_cast<unsigned char>(b));
    EXPECT_TRUE(seen.insert(c).second) << "two bytes share the glyph of " << b;
    EXPECT_EQ(unicodeToCp437(c), b);
  }
  EXPECT_EQ(unicodeToCp437(U' '), 32);
  EXPECT_EQ(unicodeToCp437(U'\x1B'), 27);  // a control code stays itself
  EXPECT_EQ(unicodeToCp437(U'€'), -1);
  EXPECT_EQ(unicodeToCp437(U'\U0001F600'), -1);
}

TEST(Cp437, Utf8Forms) {
  std::string out;
  appendGlyph(out, 'A');
  appendGlyph(out, 130);  // é, two bytes
  appendGlyph(out, 3);    // ♥, three bytes
  appendUtf8(out, U'\U0001F600');
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x99\xA5\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace folvane
