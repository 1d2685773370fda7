#include <windows.h>

#include "platform/large_memory.h"

namespace folvane {

// VirtualAlloc gives zeroed pages on a 64 KiB boundary. Windows has large
// pages only for a process holding the lock-pages privilege, and then only
// committed at once and never paged out: the hint is not taken up here.

void* allocateLargeBlock(std::size_t bytes) noexcept {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freeLargeBlock(void* block, std::size_t bytes) noexcept {
  static_cast<void>(bytes);
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

void adviseLargePages(void* block, std::size_t bytes) noexcept {
  static_cast<void>(block);
  static_cast<void>(bytes);
}

}  // namespace folvane
