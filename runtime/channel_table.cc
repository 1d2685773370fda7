/*
 * Owns each open channel in the slot of its number; the searches by name and by file pass over
 * empty slots and devices.
 */
#include "runtime/channel_table.h"

#include <utility>

#include "runtime/file_channel.h"

namespace folvane {

bool ChannelTable::holdsName(const Text& name) const noexcept {
  for (const auto& open : slots_) {
    if (open && !open->isDevice && open->name == name) return true;
  }
  return false;
}

bool ChannelTable::holdsFile(const FileStatus& status) const noexcept {
  if (status.isCharDevice) return false;
  for (const auto& open : slots_) {
    if (open && !open->isDevice && open->device == status.device && open->inode == status.inode) {
      return true;
    }
  }
  return false;
}

void ChannelTable::add(std::unique_ptr<FileChannel> channel) noexcept {
  const std::size_t number = channel->number;
  // A channel still in this slot would be destroyed here, its file not closed by the table.
  slots_[number] = std::move(channel);
}

std::unique_ptr<FileChannel> ChannelTable::take(int number) noexcept {
  return std::move(slots_[static_cast<std::size_t>(number)]);
}

void ChannelTable::closeWithoutWriting() noexcept {
  for (auto& channel : slots_) {
    // The handle is in the channel, so the close comes before the reset.
    if (channel) channel->fileSystem->close(channel->handle);
    channel.reset();
  }
}

}  // namespace folvane
