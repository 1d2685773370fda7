// The one table that turns the file layer's kinds of failure into the
// program's error numbers. The same kind may give a different number at a
// different step: a full disk is a full directory when a file is created
// and a short write later.
#pragma once

#include "platform/file_system.h"

namespace folvane {

// The step at which the file layer failed.
enum class FileStep {
  openInput,   // opening a file for input
  openOutput,  // opening an existing file for output
  create,      // creating a new output file
  read,        // reading a disk file
  write,       // writing a disk file (a cut and a late close included)
  device,      // reading or writing a character device
};

// The error number for a failure at a step; failure is not none.
int fileErrorNumber(FileFailure failure, FileStep step) noexcept;

// The step of a read or a write: device on a character device.
constexpr FileStep readStep(bool onDevice) { return onDevice ? FileStep::device : FileStep::read; }
constexpr FileStep writeStep(bool onDevice) {
  return onDevice ? FileStep::device : FileStep::write;
}

}  // namespace folvane
