#include "runtime/number.h"

#include <gtest/gtest.h>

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
  for (Number x : {32767.5f, 32768.0f, -32769.0f, 1e9f, -1e9f}) {
    try {
      toInteger(x);
      ADD_FAILURE() << x << ": no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), 6) << x;
    }
  }
}

TEST(ToNumber, IsExactForEveryInteger) {
  for (int i = kIntegerMin; i <= kIntegerMax; ++i) ASSERT_EQ(toInteger(toNumber(i)), i);
}

}  // namespace
}  // namespace folvane
