/*
 * Pins down both conversions by tables of exact examples and by sweeps over whole numbers. The
 * tables sit on the edges where the result changes form: ties, the ends of the integer range, and
 * the switch between plain and E notation.
 */
#include "runtime/number.h"

#include <gtest/gtest.h>

#include <string>

namespace folvane {
namespace {

TEST(ToInteger, RoundsHalfToEven) {
  const struct {
    Number x;
    int expected;
  } cases[] = {
      {20.5f, 20},       {21.5f, 22},         {2.5f, 2},           {-0.5f, 0},
      {-20.5f, -20},     {0.49f, 0},          {-1.5f, -2},         {7.0f, 7},
      {32767.0f, 32767}, {-32768.5f, -32768}, {-32768.0f, -32768}, {32766.5f, 32766},
  };
  for (const auto& c : cases) EXPECT_EQ(toInteger(c.x), c.expected) << c.x;
}

TEST(ToInteger, RaisesOverflowOutsideTheIntegerRange) {
  // 32767.5 is a tie that goes to the even 32768, so it must fail although it lies less than one
  // above the maximum.
  for (Number x : {32767.5f, 32768.0f, -32769.0f, 1e9f, -1e9f}) {
    try {
      toInteger(x);
      // ADD_FAILURE lets the remaining values run, where FAIL would leave the test.
      ADD_FAILURE() << x << ": no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), 6) << x;
    }
  }
}

TEST(ToNumber, IsExactForEveryInteger) {
  // ASSERT stops at the first mismatch instead of reporting up to 65536 of them.
  for (int i = kIntegerMin; i <= kIntegerMax; ++i) ASSERT_EQ(toInteger(toNumber(i)), i);
}

TEST(NumberText, Examples) {
  struct Case {
    Number value;
    const char* item;  // as printNumber writes it
  };
  // 9999999 against 10000000, and .0000001 against 1.2E-07, stand on either side of the change to
  // E notation.
  const Case cases[] = {
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {7.0f, " 7 "},
      {-3.0f, "-3 "},
      {1200.0f, " 1200 "},
      {9999999.0f, " 9999999 "},
      {10000000.0f, " 1E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {1.5f, " 1.5 "},
      {0.5f, " .5 "},
      {0.0000001f, " .0000001 "},
      {0.00000012f, " 1.2E-07 "},
      {-0.25f, "-.25 "},
      {0.1f, " .1 "},
      {1.0f / 3.0f, " .3333333 "},
      {2.0f / 3.0f, " .6666667 "},
      {123.456f, " 123.456 "},
      {9.99999975e-5f, " .0001 "},  // 9.999999747e-05: the rounding carries a decade up
      {0.99999994f, " .9999999 "},
      {1234567.5f, " 1234568 "},
      {0.001f, " .001 "},
      {1e-20f, " 1E-20 "},
      {3.4028235e38f, " 3.402823E+38 "},
      {-1.17549435e-38f, "-1.175494E-38 "},
      {10000001.0f, " 1E+07 "},  // exact, but eight digits round to seven
  };
  // numberText leaves out the trailing blank of a print item, so it is added before comparing.
  for (const Case& c : cases) EXPECT_EQ(numberText(c.value) + " ", c.item) << c.value;
}

TEST(NumberText, WholeNumbersUpTo9999999AreTheirDigits) {
  // Whole numbers up to 9999999 are exact as a float (below 2^24), so the expected text is simply
  // the integer's digits.
  for (int i = 0; i <= 9999999; i += 7919) {
    EXPECT_EQ(numberText(static_cast<Number>(i)), " " + std::to_string(i));
    EXPECT_EQ(numberText(static_cast<Number>(-i)), (i == 0 ? " " : "-") + std::to_string(i));
  }
  // The stride ends at 9993778, so the upper limit is checked separately.
  EXPECT_EQ(numberText(9999999.0f), " 9999999");
}

}  // namespace
}  // namespace folvane
