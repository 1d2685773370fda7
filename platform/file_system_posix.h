// The POSIX file system's one translation of the host's errno values into
// the kinds of failure the file layer reports, and what its waits are
// woken by.
#pragma once

#include "platform/file_system.h"
#include "platform/wake_source_posix.h"

namespace folvane {

// The kind of failure for an errno value; 0 gives none, a value not known
// here gives other.
FileFailure fileFailureOfErrno(int hostError) noexcept;

// What the errno value of a refused lock means: sharingConflict where
// another holder's lock stands against it; none where the file system
// cannot lock at all, and the file is then used without the lock.
FileFailure lockFailureOfErrno(int hostError) noexcept;

// What ends the waits of the host file system (opens, reads and writes of
// FIFOs, pipes, sockets and devices) and cuts a folder listing short, as
// interrupted; none (the start): only the signals themselves do. The host
// environment hands it the signal handling's.
void setHostWakeSource(WakeSource* source) noexcept;

}  // namespace folvane
