#include <sys/mman.h>

#include <cstdint>

#include "platform/large_memory.h"

namespace folvane {

void* allocateLargeBlock(std::size_t bytes) noexcept {
  // One large page more than asked for, and the ends cut off around the
  // aligned block: mmap itself promises only a 4 KiB boundary.
  const std::size_t mapped = bytes + kLargePageBytes;
  void* const map =
      mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t aligned = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  if (const std::size_t head = aligned - start; head > 0) munmap(map, head);
  if (const std::size_t tail = start + mapped - (aligned + bytes); tail > 0) {
    munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  }
  return reinterpret_cast<void*>(aligned);
}

void freeLargeBlock(void* block, std::size_t bytes) noexcept {
  if (block != nullptr) munmap(block, bytes);
}

void adviseLargePages(void* block, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  // Refused where the kernel has no transparent huge pages: the block keeps
  // its ordinary pages.
  madvise(block, bytes, MADV_HUGEPAGE);
#else
  static_cast<void>(block);
  static_cast<void>(bytes);
#endif
}

}  // namespace folvane
