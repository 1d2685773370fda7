#include "runtime/text.h"

#include <gtest/gtest.h>

namespace folvane {
namespace {
TEST(Position, Placeholder) { EXPECT_EQ(position("CALLER #12", "CALLER #"), 1); }
}  // namespace
}  // namespace folvane
