#include "runtime/file_name.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/console.h"

namespace folvane {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Bytes that no name may hold: controls and the DOS name delimiters.
bool isForbidden(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || std::strchr("\"+,:;<=>[]|", c) != nullptr;
}

bool isWildcard(char c) { return c == '*' || c == '?'; }

// Builds one component of a name by the 8.3 rules: at most 8 characters
// before the dot, a dot put in front of a 9th, at most 3 after the dot (the
// rest dropped), a second dot refused, and a dot with nothing after it
// dropped at the end ("UPLOADS." is "UPLOADS").
class ComponentBuilder {
 public:
  // False when the character breaks the rules.
  bool add(char c, std::string* out) {
    if (isForbidden(c)) return false;
    if (isWildcard(c)) hasWildcard_ = true;
    c = upper(c);
    if (c == '.') {
      if (inExtension_) return false;
      inExtension_ = true;
      out->push_back('.');
      return true;
    }
    if (!inExtension_) {
      if (baseLength_ < 8) {
        ++baseLength_;
        out->push_back(c);
        return true;
      }
      inExtension_ = true;
      out->push_back('.');
    }
    if (extensionLength_ < 3) {
      ++extensionLength_;
      out->push_back(c);
    }
    return true;
  }

  // Ends the component: an empty extension goes with its dot. The dot is
  // then one the user typed, since a dot put in always has a character
  // after it.
  void finish(std::string* out) const {
    if (inExtension_ && extensionLength_ == 0) out->pop_back();
  }

  bool hasWildcard() const { return hasWildcard_; }

 private:
  int baseLength_ = 0;
  int extensionLength_ = 0;
  bool inExtension_ = false;
  bool hasWildcard_ = false;
};

std::string joinHost(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

struct EntryMatch {
  enum class Kind { none, one, several, noFreeHandle };
  Kind kind = Kind::none;
  std::string name;  // the host entry's own name, for Kind::one
};

using EntryTest = std::function<bool(const std::string&)>;

// The entries of a listing that `matches` accepts: none, one or several.
EntryMatch matchEntries(const std::vector<std::string>& entries, const EntryTest& matches) {
  EntryMatch match;
  for (const std::string& entry : entries) {
    if (!matches(entry)) continue;
    if (match.kind != EntryMatch::Kind::none) return {EntryMatch::Kind::several, {}};
    match = {EntryMatch::Kind::one, entry};
  }
  return match;
}

// What the host says of the entry of exactly this name in `directory`.
FileFailure entryStatus(FileSystem& fs, const std::string& directory, const std::string& name) {
  FileStatus status;
  return fs.statusOfPath(joinHost(directory, name), &status);
}

// The host entry in `directory` that a component denotes: the five lookups
// in turn (the name as typed, exactly and ignoring case; the canonical
// name, exactly and ignoring case; the 8.3 alias), the first that finds
// anything deciding.
EntryMatch findEntry(FileSystem& fs, const std::string& directory, const NameComponent& component,
                     const CallSite& site) {
  const std::string& typed = component.typed.empty() ? component.name : component.typed;
  const std::string& name = component.name;
  // The common case, a name typed as it stands on the disk, needs no
  // listing. Any answer but "no such entry" or a path that cannot be
  // followed (a name too long for the host, a looping link, which the
  // listing still finds) means it is there, or that the host will say why
  // not when it is opened.
  const FileFailure typedStatus = entryStatus(fs, directory, typed);
  if (typedStatus != FileFailure::notFound && typedStatus != FileFailure::noSuchFolder) {
    return {EntryMatch::Kind::one, typed};
  }
  std::vector<std::string> entries;
  FileFailure listed = FileFailure::none;
  // A listing cut short by a request: a break is raised, anything else
  // (a redraw) is carried out and the folder listed again.
  while ((listed = fs.listDirectory(directory, &entries)) == FileFailure::interrupted) {
    checkTerminalRequests(site);
  }
  if (listed != FileFailure::none) {
    // Out of file handles the listing says nothing of the entry; no lookup
    // may take that for a missing file.
    if (listed == FileFailure::tooManyOpenFiles) return {EntryMatch::Kind::noFreeHandle, {}};
    // Without a listing only the canonical name can be tried; a directory
    // that is no directory is then left for the open to report.
    if (entryStatus(fs, directory, name) != FileFailure::notFound) {
      return {EntryMatch::Kind::one, name};
    }
    return {};
  }
  const EntryTest lookups[] = {
      // Exactly as typed, found here when stat cannot follow it (a
      // dangling symbolic link).
      [&](const std::string& entry) { return entry == typed; },
      [&](const std::string& entry) { return equalIgnoringCase(entry, typed); },
      [&](const std::string& entry) { return entry == name; },
      [&](const std::string& entry) { return equalIgnoringCase(entry, name); },
      [&](const std::string& entry) {
        const std::optional<std::string> alias = canonicalComponent(entry);
        return alias && *alias == name;
      },
  };
  for (const EntryTest& lookup : lookups) {
    EntryMatch match = matchEntries(entries, lookup);
    if (match.kind != EntryMatch::Kind::none) return match;
  }
  return {};
}

// The host's names of the drive's current directory below its root. Raises
// 68 "Device unavailable" when the drive does not exist or its current
// directory cannot be had.
std::vector<std::string> currentComponents(char drive, std::optional<CurrentDirectory>& current,
                                           FileSystem& fs, const CallSite& site) {
  if (!current) current = currentDirectory(fs);
  if (current->drive == drive) {
    if (!current->known) raiseError(err::deviceUnavailable, site);
    return current->components;
  }
  // A drive that is not the current one stands at its root.
  if (!driveFolder(drive, fs)) raiseError(err::deviceUnavailable, site);
  return {};
}

}  // namespace

bool isDeviceName(std::string_view name) noexcept {
  static constexpr std::string_view kDevices[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                  "LPT1", "LPT2", "LPT3", "PIPE"};
  if (name.size() < 5 || name[4] != ':') return false;
  for (std::string_view device : kDevices) {
    if (equalIgnoringCase(name.substr(0, 4), device)) return true;
  }
  return false;
}

CanonicalName canonicalName(std::string_view name, FileSystem& fs, CallSite site) {
  CanonicalName result;
  Text& text = result.text;
  std::string_view rest = name;

  // The drive: given, or the current one.
  std::optional<CurrentDirectory> current;
  if (name.size() >= 2 && name[1] == ':') {
    result.drive = upper(name[0]);
    rest = name.substr(2);
  } else {
    current = currentDirectory(fs);
    result.drive = current->drive;
  }
  text.push_back(result.drive);
  text.push_back(':');

  // The root: given, or the drive's current directory.
  if (!rest.empty() && isSeparator(rest.front())) {
    text.push_back(rest.front());
    rest.remove_prefix(1);
  } else {
    text.push_back('\\');
    for (const std::string& component : currentComponents(result.drive, current, fs, site)) {
      result.components.push_back({component, true, text.size(), {}});
      text.append(component);
      text.push_back('\\');
    }
  }

  // The components the user typed, each ended by a separator or the end.
  while (true) {
    const std::size_t end = std::min(rest.size(), rest.find_first_of("\\/"));
    const std::string_view typed = rest.substr(0, end);
    const bool last = end == rest.size();
    const std::size_t start = text.size();
    if (!typed.empty() && typed.front() == '.') {
      if (typed == ".") {
        // Dropped, and so is the separator after it.
      } else if (typed == "..") {
        if (result.components.empty()) raiseError(err::badFileName, site);
        text.resize(result.components.back().textStart);
        result.components.pop_back();
      } else {
        raiseError(err::badFileName, site);
      }
      if (last) {
        // The name ends in the directory that is left: it names that one.
        result.components.push_back({std::string(), false, text.size(), {}});
        break;
      }
    } else {
      ComponentBuilder builder;
      std::string component;
      for (char c : typed) {
        if (!builder.add(c, &component)) raiseError(err::badFileName, site);
      }
      if (last && builder.hasWildcard()) raiseError(err::badFileName, site);
      builder.finish(&component);
      text.append(component);
      // An empty component between two separators stands for nothing.
      if (!component.empty() || last) {
        // The lookups by the name as typed go without the dot as well.
        const std::string_view typedName =
            typed.ends_with('.') ? typed.substr(0, typed.size() - 1) : typed;
        result.components.push_back({std::move(component), false, start, std::string(typedName)});
      }
      if (last) break;
      text.push_back(rest[end]);
    }
    if (text.size() > kMaxCanonicalLength) raiseError(err::badFileName, site);
    rest.remove_prefix(end + 1);
  }
  if (text.size() > kMaxCanonicalLength) raiseError(err::badFileName, site);
  return result;
}

std::optional<std::string> canonicalComponent(std::string_view hostName) {
  if (hostName.empty() || hostName.front() == '.') return std::nullopt;
  ComponentBuilder builder;
  std::string component;
  for (char c : hostName) {
    if (isSeparator(c) || !builder.add(c, &component)) return std::nullopt;
  }
  if (builder.hasWildcard()) return std::nullopt;
  builder.finish(&component);
  return component;
}

HostPath findHostPath(const CanonicalName& name, FileSystem& fs, CallSite site) {
  HostPath result;
  const std::optional<std::string> root = driveFolder(name.drive, fs);
  if (!root) {
    result.kind = HostPath::Kind::missingPath;
    return result;
  }
  std::string directory = *root;
  const std::size_t count = name.components.size();
  for (std::size_t i = 0; i < count; ++i) {
    const NameComponent& component = name.components[i];
    const bool last = i + 1 == count;
    if (component.fromHost) {
      directory = joinHost(directory, component.name);
      continue;
    }
    if (component.name.empty()) break;  // the directory itself
    // Wildcards in a directory's name find nothing.
    const bool wild = std::any_of(component.name.begin(), component.name.end(), isWildcard);
    EntryMatch entry;
    if (!wild) entry = findEntry(fs, directory, component, site);
    if (entry.kind != EntryMatch::Kind::one) {
      result.kind = entry.kind == EntryMatch::Kind::several        ? HostPath::Kind::ambiguous
                    : entry.kind == EntryMatch::Kind::noFreeHandle ? HostPath::Kind::noFreeHandle
                    : last                                         ? HostPath::Kind::missingFile
                                                                   : HostPath::Kind::missingPath;
      result.path = joinHost(directory, component.name);
      return result;
    }
    directory = joinHost(directory, entry.name);
  }
  result.kind = HostPath::Kind::found;
  result.path = std::move(directory);
  return result;
}

}  // namespace folvane
