#include "app/uploader_table.h"

namespace folvane {

UploaderTable::UploaderTable() { slots_.emplace_back(); }

void UploaderTable::addUpload(std::string_view name, std::string_view file) {
  if (!firstUploadSeen_) {
    // The first upload names slot 1, which has been in use since the start.
    firstUploadSeen_ = true;
    slots_.front().name = makeText(name);
    slotOfName_.emplace(slots_.front().name, 0);
  }
  auto found = slotOfName_.find(name);
  if (found == slotOfName_.end()) {
    Slot& slot = slots_.emplace_back();
    slot.name = makeText(name);
    found = slotOfName_.emplace(slot.name, slots_.size() - 1).first;
  }
  slots_[found->second].files.push_back(makeText(file));
}

}  // namespace folvane
