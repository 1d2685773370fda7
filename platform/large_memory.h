// Memory in large blocks straight from the host, for the tables that grow
// to many megabytes: blocks that start on a large-page boundary where the
// host allows it, and a hint that asks for them to be backed by large pages
// (2 MiB instead of 4 KiB on x86-64: one page fault and one TLB entry where
// there would be 512).
//
// The hint is no more than that. A host without large pages, one that has
// them turned off, or one that has none free gives ordinary pages, and the
// memory works the same; nothing fails for want of them. A page of either
// kind takes host memory only once it is first touched, so a block larger
// than what is used of it costs address space, not memory; a large page,
// though, is taken whole at its first touch.
#pragma once

#include <cstddef>

namespace folvane {

// The size of a large page, and the alignment a block gets where the host
// gives it (at least 64 bytes everywhere).
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// A block of `bytes` bytes (a multiple of kLargePageBytes), all zero, or
// null when the host has no memory for it.
void* allocateLargeBlock(std::size_t bytes) noexcept;
// Gives back a block allocateLargeBlock returned, with the same size.
void freeLargeBlock(void* block, std::size_t bytes) noexcept;
// Asks for [block, block + bytes) of a large block, none of it touched yet,
// to be backed by large pages.
void adviseLargePages(void* block, std::size_t bytes) noexcept;

}  // namespace folvane
