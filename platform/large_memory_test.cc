#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace folvane {
namespace {

// A block is zero, writable to its last byte and aligned for a record,
// with or without the hint, and goes back to the host whole.
TEST(LargeMemory, BlocksAreZeroWritableAndAligned) {
  for (const bool advised : {false, true}) {
    const std::size_t bytes = 2 * kLargePageBytes;
    auto* const block = static_cast<unsigned char*>(allocateLargeBlock(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
    if (advised) adviseLargePages(block, bytes);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[bytes - 1], 0);
    std::memset(block, 0xA5, bytes);
    EXPECT_EQ(block[kLargePageBytes + 17], 0xA5);
    freeLargeBlock(block, bytes);
  }
  freeLargeBlock(nullptr, kLargePageBytes);  // nothing to give back
}

}  // namespace
}  // namespace folvane
