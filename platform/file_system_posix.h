// The POSIX file system's one translation of the host's errno values into
// the kinds of failure the file layer reports.
#pragma once

#include "platform/file_system.h"

namespace folvane {

// The kind of failure for an errno value; 0 gives none, a value not known
// here gives other.
FileFailure fileFailureOfErrno(int hostError) noexcept;

// What the errno value of a refused lock means: sharingConflict where
// another holder's lock stands against it; none where the file system
// cannot lock at all, and the file is then used without the lock.
FileFailure lockFailureOfErrno(int hostError) noexcept;

}  // namespace folvane
