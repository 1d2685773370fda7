// The uploaders of the whole log, in the order each first uploaded, with
// their files in upload order. Names are compared byte for byte: case and
// blanks count, and the same file uploaded twice is kept twice.
#pragma once

#include <cstddef>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/text.h"

namespace folvane {

class UploaderTable {
 public:
  // Slot 1 is in use, with the empty name and no file, from the start.
  UploaderTable();

  void addUpload(std::string_view name, std::string_view file);

  // Slots in use, 1 before the first upload.
  std::size_t uploaderCount() const noexcept { return slots_.size(); }
  // 1 once slot 1 has been given the name of the first upload.
  bool firstUploadSeen() const noexcept { return firstUploadSeen_; }
  // Uploaders that really uploaded: uploaderCount(), or 0 with no upload.
  std::size_t reportedUploaderCount() const noexcept {
    return firstUploadSeen_ ? slots_.size() : 0;
  }

  // Slot i from 1 to uploaderCount(); file j from 1 to count(i).
  std::string_view name(std::size_t i) const { return slots_[i - 1].name; }
  std::size_t count(std::size_t i) const { return slots_[i - 1].files.size(); }
  std::string_view file(std::size_t i, std::size_t j) const { return slots_[i - 1].files[j - 1]; }

 private:
  struct Slot {
    Text name;
    std::vector<Text> files;
  };

  // A deque keeps every slot's name where it is, so the index can view it.
  std::deque<Slot> slots_;
  std::unordered_map<std::string_view, std::size_t> slotOfName_;  // 0-based
  bool firstUploadSeen_ = false;
};

}  // namespace folvane
