#include "runtime/input_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace folvane {
namespace {

// The plain model: a stream of bytes handed out one at a time, in blocks.
struct ByteModel {
  std::string block;
  std::size_t next = 0;
  std::uint64_t blocks = 0;
};

void expectSame(const InputBuffer& buffer, const ByteModel& model) {
  ASSERT_EQ(buffer.fill(), model.block.size());
  ASSERT_EQ(buffer.position(), model.next);
  ASSERT_EQ(buffer.left(), model.block.size() - model.next);
  ASSERT_EQ(buffer.exhausted(), model.next == model.block.size());
  ASSERT_EQ(buffer.blocks(), model.blocks);
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(buffer.next()), buffer.left()),
            model.block.substr(model.next));
}

TEST(InputBuffer, EveryStepAgreesWithTheByteModel) {
  for (const std::uint32_t size : {1u, 7u, 64u, 1000u}) {
    InputBuffer buffer;
    ASSERT_TRUE(buffer.allocate(size));
    ByteModel model;
    std::mt19937 random(size);
    for (int step = 0; step < 4000; ++step) {
      const unsigned what = random() % 8;
      if (what == 0 || buffer.exhausted()) {
        // A block read, of any length up to the size (0 at the end).
        const std::uint32_t got = static_cast<std::uint32_t>(random() % (size + 1));
        model.block.clear();
        for (std::uint32_t i = 0; i < got; ++i) {
          model.block += static_cast<char>(random() % 256);
        }
        std::memcpy(buffer.storage(), model.block.data(), got);
        buffer.filled(got);
        model.next = 0;
        ++model.blocks;
      } else if (what <= 3) {
        ASSERT_EQ(static_cast<char>(buffer.take()), model.block[model.next]);
        ++model.next;
        if (what == 3) {
          buffer.untake();
          --model.next;
        }
      } else if (what <= 5) {
        const auto count = static_cast<std::uint32_t>(random() % (buffer.left() + 1));
        buffer.skip(count);
        model.next += count;
      } else {
        const auto at = static_cast<std::uint32_t>(random() % (buffer.fill() + 1));
        buffer.moveTo(at);
        model.next = at;
      }
      expectSame(buffer, model);
    }
  }
}

TEST(InputBuffer, ThePaddingAfterTheSizeIsReadableAndStartsAtZero) {
  // A search may read kPadding bytes past the last byte read; under the
  // address sanitizer a read past the padding would be caught here.
  for (const std::uint32_t size : {1u, 100u, 65536u}) {
    InputBuffer buffer;
    ASSERT_TRUE(buffer.allocate(size));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % InputBuffer::kAlignment, 0u);
    EXPECT_EQ(buffer.size(), size);
    EXPECT_TRUE(buffer.exhausted());
    EXPECT_EQ(buffer.blocks(), 0u);
    unsigned sum = 0;
    for (std::uint32_t i = 0; i < size + InputBuffer::kPadding; ++i) sum += buffer.data()[i];
    EXPECT_EQ(sum, 0u);
  }
}

}  // namespace
}  // namespace folvane
