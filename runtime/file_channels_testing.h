// What tests and fuzz targets may see of the channel table beyond its
// public operations: the record of an open channel.
#pragma once

#include "runtime/file_channel.h"

namespace folvane {

// The open channel under number, or null.
const FileChannel* findChannel(int number) noexcept;

}  // namespace folvane
