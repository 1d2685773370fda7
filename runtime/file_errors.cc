#include "runtime/file_errors.h"

#include <array>
#include <cstddef>

#include "runtime/run_time_error.h"

namespace folvane {

namespace {

constexpr std::size_t kKinds = static_cast<std::size_t>(FileFailure::other) + 1;
constexpr std::size_t kSteps = static_cast<std::size_t>(FileStep::device) + 1;

struct Row {
  FileFailure failure;
  std::array<int, kSteps> numbers;  // in the order of FileStep
};

// Columns: open for input, open for output, create, read, write, device.
constexpr Row kRows[] = {
    // A missing file is found out by the name lookup before the open; a
    // missing entry at the open means the path went away under it.
    {FileFailure::notFound, {53, 76, 76, 75, 75, 57}},
    {FileFailure::noSuchFolder, {76, 76, 76, 75, 75, 57}},
    // Refused permission, a folder, a read-only file.
    {FileFailure::isFolder, {75, 75, 75, 75, 75, 57}},
    {FileFailure::accessRefused, {75, 75, 75, 75, 75, 57}},
    // Another holder's lock or use, and a write-protected medium.
    {FileFailure::sharingConflict, {70, 70, 70, 70, 70, 57}},
    {FileFailure::writeProtected, {70, 70, 70, 70, 70, 57}},
    // A full disk: a full directory when creating, a short write later.
    {FileFailure::noSpace, {53, 67, 67, 75, 61, 57}},
    // No free handle, at whatever step: a missing handle is no missing file.
    {FileFailure::tooManyOpenFiles, {67, 67, 67, 67, 67, 67}},
    {FileFailure::outOfMemory, {7, 7, 7, 75, 75, 57}},
    // A unit that no driver serves.
    {FileFailure::noDevice, {68, 68, 68, 57, 57, 57}},
    {FileFailure::noMedium, {71, 71, 71, 71, 71, 71}},
    {FileFailure::mediaError, {72, 72, 72, 72, 72, 72}},
    {FileFailure::deviceError, {75, 75, 75, 75, 75, 57}},
    // Made again by the channels; only a step that never waits meets it.
    {FileFailure::interrupted, {53, 67, 75, 75, 75, 57}},
    {FileFailure::other, {53, 67, 75, 75, 75, 57}},
};

// The rows in the order of the kinds, so that a kind is its row's index.
constexpr std::array<std::array<int, kSteps>, kKinds> byKind() {
  std::array<std::array<int, kSteps>, kKinds> table{};
  for (const Row& row : kRows) table[static_cast<std::size_t>(row.failure)] = row.numbers;
  return table;
}
constexpr auto kTable = byKind();

constexpr bool everyKindHasARow() {
  for (std::size_t kind = 1; kind < kKinds; ++kind) {
    if (kTable[kind][0] == 0) return false;
  }
  return std::size(kRows) == kKinds - 1;
}
static_assert(everyKindHasARow(), "one row for every kind of failure but none");

}  // namespace

int fileErrorNumber(FileFailure failure, FileStep step) noexcept {
  const auto kind = static_cast<std::size_t>(failure);
  if (failure == FileFailure::none || kind >= kKinds) return err::deviceIoError;
  return kTable[kind][static_cast<std::size_t>(step)];
}

}  // namespace folvane
