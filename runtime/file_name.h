// File names: the name a user typed made canonical by the DOS rules (drive,
// root, upper case, 8.3 components), and where that name lies on the host's
// disk.
//
// The drives and their roots on the host are those of the drive map
// (runtime/drive_map.h); the rules apply to the names below a drive's root
// only. A component that the user typed is looked up in its host directory
// by five lookups in turn: an entry named exactly as typed, one equal to
// that ignoring ASCII case, one named exactly as the canonical component,
// one equal to that ignoring case, one whose own name made canonical (its
// 8.3 alias) is the canonical component. The first lookup that finds
// anything decides; when it finds more than one entry the name is
// ambiguous and names no file at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "runtime/drive_map.h"
#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace folvane {

inline constexpr std::size_t kMaxCanonicalLength = 129;

struct NameComponent {
  std::string name;
  // A component of the host's working directory: the host's own name, used
  // as it is; otherwise a canonical component that the user typed.
  bool fromHost = false;
  std::size_t textStart = 0;  // where it begins in CanonicalName::text
  // The component as the user typed it, before the 8.3 cut and the upper
  // case, without a dot that ends it ("uploads." is "uploads"); empty for a
  // host component and for the directory itself.
  std::string typed;
};

struct CanonicalName {
  Text text;  // e.g. "C:\home\sysop\CALLERS.LOG"
  char drive = kHostDrive;
  // The components below the root. The last one is empty when the name
  // ends with a separator (it then names the directory itself).
  std::vector<NameComponent> components;
};

// Whether the name is one of the device words followed by a colon
// ("KYBD:", "SCRN:", "CONS:", "COM1:", "COM2:", "LPT1:".."LPT3:", "PIPE:"),
// in any case, with or without more after the colon.
bool isDeviceName(std::string_view name) noexcept;

// The canonical form of a non-empty name. Raises 64 "Bad file name" for a
// name that breaks the rules and 68 "Device unavailable" when the current
// directory of the drive cannot be had (a drive that does not exist, or a
// host working directory that lies in no drive or cannot be reported). A
// drive that does not exist given with a root passes here; opening it
// fails.
CanonicalName canonicalName(std::string_view name, FileSystem& fs,
                            CallSite site = CallSite::current());

// One host entry's name made canonical by the same rules (upper case, 8.3,
// a dot at the end dropped);
// nothing when the rules refuse it (a second dot, a leading dot, a byte
// that no typed name may hold).
std::optional<std::string> canonicalComponent(std::string_view hostName);

struct HostPath {
  enum class Kind {
    found,         // path: the host path of the existing entry
    missingFile,   // the last component is missing; path: where to create it
    missingPath,   // a directory on the path is missing
    ambiguous,     // a component matches several entries; path: where it was looked up
    noFreeHandle,  // the host had no free file handle to list a directory on the way
  };
  Kind kind = Kind::found;
  std::string path;
};

// Looks the components of a name up on the host, below its drive's folder.
// A drive that does not exist gives missingPath with an empty path.
HostPath findHostPath(const CanonicalName& name, FileSystem& fs,
                      CallSite site = CallSite::current());

}  // namespace folvane
