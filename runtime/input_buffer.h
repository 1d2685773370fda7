// The block of an input channel read last, and the next byte of it to hand
// out. The item reader takes its bytes one at a time or in runs; the block
// scan over it (runtime/block_scan.h) reads whole groups of bytes and may
// run past the bytes read.
//
// What holds at every step:
// - Bytes [0, fill()) are the block read last, fill() <= size(), and
//   position() <= fill() is the next byte to hand out; position() == fill()
//   means that the next take reads a block.
// - kPadding readable bytes follow the size() bytes, so that a search may
//   read up to kPadding bytes past fill() (the block scan reads the rest of
//   its last group of 64 bytes and the byte after it: kBlockScanReadAhead).
//   What stands past fill() is never taken: it may be a byte of an earlier
//   block or the 0 set at the allocation.
// - The storage starts on a kAlignment boundary: the host copies a block
//   into an aligned address several times faster than into an unaligned one.
// - blocks() counts the blocks read into it, so that what was found in one
//   block is known to be of the block that is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace folvane {

class InputBuffer {
 public:
  static constexpr std::uint32_t kPadding = 64;
  static constexpr std::size_t kAlignment = 64;

  // No storage: size 0, until allocate.
  InputBuffer() noexcept = default;

  // Storage for size bytes and the padding, all set to 0, nothing read.
  // False, and no storage, when the host has no memory for it.
  [[nodiscard]] bool allocate(std::uint32_t size) noexcept;

  std::uint32_t size() const noexcept { return size_; }
  std::uint32_t fill() const noexcept { return fill_; }
  std::uint32_t position() const noexcept { return position_; }
  // The bytes not yet handed out: fill() - position().
  std::uint32_t left() const noexcept { return fill_ - position_; }
  bool exhausted() const noexcept { return position_ == fill_; }
  std::uint64_t blocks() const noexcept { return blocks_; }

  // The block read last: fill() bytes, and the padding after the size().
  const std::uint8_t* data() const noexcept { return bytes_.get(); }
  // The next byte to hand out, and the ones after it.
  const std::uint8_t* next() const noexcept { return bytes_.get() + position_; }
  // Where the host puts a block: size() bytes.
  std::uint8_t* storage() noexcept { return bytes_.get(); }

  // A block of got (<= size()) bytes was read into storage(): they are
  // the ones to hand out, from the first.
  void filled(std::uint32_t got) noexcept {
    fill_ = got;
    position_ = 0;
    ++blocks_;
  }

  // Hands out the next byte; !exhausted().
  std::uint8_t take() noexcept { return bytes_[position_++]; }
  // Leaves the byte handed out last unread again.
  void untake() noexcept { --position_; }
  // Hands out count (<= left()) bytes at once.
  void skip(std::uint32_t count) noexcept { position_ += count; }
  // The next byte is at (<= fill()).
  void moveTo(std::uint32_t at) noexcept { position_ = at; }

 private:
  struct Delete {
    void operator()(std::uint8_t* bytes) const noexcept;
  };
  std::unique_ptr<std::uint8_t[], Delete> bytes_;
  std::uint32_t size_ = 0;
  std::uint32_t fill_ = 0;
  std::uint32_t position_ = 0;
  std::uint64_t blocks_ = 0;
};

}  // namespace folvane
