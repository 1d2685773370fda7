/*
 * Allocates the buffer's storage and does the appends that the inline paths hand over: long texts
 * and those with control bytes. Bytes are stored first and the column is then counted from the
 * stored copy, in groups of eight that may run into the padding.
 */
#include "runtime/output_buffer.h"

#include <algorithm>
#include <new>

namespace folvane {

namespace {

// Every width's step against the division it stands for, at every column.
constexpr bool zoneStepsExact() {
  for (int width = 1; width <= ZoneStep::kMaxWidth; ++width) {
    const ZoneStep step(width);
    for (int column = 0; column < 256; ++column) {
      const auto c = static_cast<std::uint8_t>(column);
      // A column already on a zone start must give a full width, not 0: width 14 at column 14
      // gives 14.
      if (step.blanksFrom(c) != static_cast<std::uint32_t>(width - column % width)) return false;
    }
  }
  return true;
}
static_assert(zoneStepsExact());

}  // namespace

// Memory from the aligned new has to be released with the same alignment.
void OutputBuffer::Delete::operator()(std::uint8_t* bytes) const noexcept {
  ::operator delete[](bytes, std::align_val_t{kAlignment});
}

bool OutputBuffer::allocate(std::uint32_t capacity) noexcept {
  bytes_.reset(new (std::align_val_t{kAlignment}, std::nothrow)
                   std::uint8_t[capacity + kPadding]());
  // On failure the capacity is 0, so room() reports 0 as well.
  capacity_ = bytes_ ? capacity : 0;
  size_ = 0;
  column_ = 0;
  return bytes_ != nullptr;
}

std::uint8_t OutputBuffer::columnAfterStored(std::uint8_t column, const std::uint8_t* stored,
                                             std::size_t n) noexcept {
  const std::uint8_t* p = stored;
  // Subtracting the smaller of n and 8 keeps the unsigned n from wrapping below 0 on the last
  // group.
  for (; n > 0; p += 8, n -= std::min<std::size_t>(n, 8)) {
    std::uint64_t group;
    std::memcpy(&group, p, 8);
    const std::size_t count = std::min<std::size_t>(n, 8);
    if (count < 8) {
      // For n = 3 the mask is 0xFFFFFF. Leftover bytes past n could otherwise look like control
      // bytes and force the byte loop needlessly.
      const std::uint64_t kept = (std::uint64_t{1} << (8 * count)) - 1;
      group = (group & kept) | (kEightBlanks & ~kept);
    }
    if (controlBytesIn(group) == 0) {
      column = static_cast<std::uint8_t>(column + count);
    } else {
      // Order matters once a CR is present: from column 10, "ab\rcd" ends at 2.
      for (std::size_t i = 0; i < count; ++i) column = columnAfter(column, p[i]);
    }
  }
  return column;
}

// append has already advanced size_, so the start of the copy must be passed in.
void OutputBuffer::appendAtLength(std::uint8_t* at, std::string_view bytes) noexcept {
  std::memcpy(at, bytes.data(), bytes.size());
  column_ = columnAfterStored(column_, at, bytes.size());
}

void OutputBuffer::appendLongLine(std::string_view bytes) noexcept {
  std::uint8_t* const at = bytes_.get() + size_;
  std::memcpy(at, bytes.data(), bytes.size());
  at[bytes.size()] = '\r';
  at[bytes.size() + 1] = '\n';
  size_ += static_cast<std::uint32_t>(bytes.size() + 2);
  column_ = 0;
}

}  // namespace folvane
