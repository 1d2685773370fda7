/*
 * Pairs an aligned, non-throwing allocation with the release that matches it.
 */
#include "runtime/input_buffer.h"

#include <new>

namespace folvane {

// Plain delete[] would not match the aligned new in allocate.
void InputBuffer::Delete::operator()(std::uint8_t* bytes) const noexcept {
  ::operator delete[](bytes, std::align_val_t{kAlignment});
}

bool InputBuffer::allocate(std::uint32_t size) noexcept {
  // The final () zeroes the bytes, padding included: size 100 gets 164.
  bytes_.reset(new (std::align_val_t{kAlignment}, std::nothrow) std::uint8_t[size + kPadding]());
  size_ = bytes_ ? size : 0;
  fill_ = 0;
  position_ = 0;
  blocks_ = 0;
  return bytes_ != nullptr;
}

}  // namespace folvane
