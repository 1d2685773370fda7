// Canonical names and their host lookup on arbitrary names, inside a
// temporary folder that stands for the host's root: the canonical form must
// keep its rules (drive, root, upper case, 8.3 components, at most 129
// characters) and be its own canonical form; the lookup must stay inside the
// folder (drive D: is a folder inside it); opening the name for input and
// for output must raise only the errors of a file name or of an open, and
// leave every file as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/fuzz_support.h"
#include "platform/clock_fake.h"
#include "platform/environment.h"
#include "platform/terminal_fake.h"
#include "runtime/file_channels.h"
#include "runtime/file_name.h"
#include "runtime/run_state.h"
#include "runtime/run_time_error.h"

namespace folvane::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr char kWorkingDirectory[] = "/WORK/DIR";

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

constexpr const char* kWorkFiles[] = {"CALLERS.LOG", "callers.txt",      "Report.Text",
                                      "REPORT.TXT",  "LongFileName.txt", "two.dots.txt",
                                      ".hidden",     "caf\xC3\xA9.txt",  "a b",
                                      "NOEXT",       "report.texas",     "x.y"};

// The folder the names are looked up in: files in both cases, long names and
// their 8.3 forms, names that no DOS name can reach, a subfolder, links that
// lead nowhere or to themselves.
RootedFileSystem& folder() {
  static RootedFileSystem* rooted = [] {
    const fs::path root = makeTemporaryFolder("folvane-names");
    const fs::path work = root / "WORK" / "DIR";
    fs::create_directories(work / "sub" / "deeper");
    fs::create_directories(root / "OTHER");
    writeFile(root / "ROOTFILE.TXT", "root\r\n");
    writeFile(root / "OTHER" / "x.log", "other\r\n");
    for (const char* name : kWorkFiles) {
      writeFile(work / name, name);
    }
    writeFile(work / "sub" / "Inner.dat", "inner");
    writeFile(work / "sub" / "deeper" / "LAST.ONE", "last");
    std::error_code ignored;
    fs::create_symlink("nowhere", work / "gone", ignored);
    fs::create_symlink("loop", work / "loop", ignored);
    fs::create_directory_symlink("sub", work / "SUBLINK", ignored);
    return new RootedFileSystem(root, kWorkingDirectory);
  }();
  return *rooted;
}

void checkFilesUnchanged(const fs::path& root) {
  for (const char* name : kWorkFiles) {
    std::ifstream in(root / "WORK" / "DIR" / name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FUZZ_CHECK(bytes == name, name);
  }
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isSeparator(char c) { return c == '\\' || c == '/'; }
bool isForbidden(char c) {
  return static_cast<unsigned char>(c) < 32 || std::strchr("\"+,:;<=>[]|", c) != nullptr;
}

// A component by the 8.3 rules: at most 8 before one dot, at most 3 after it,
// and a dot only with something after it.
bool isShortName(std::string_view component) {
  if (component.empty()) return true;
  if (component.front() == '.' || component.back() == '.') return false;
  const std::size_t dot = component.find('.');
  if (dot == std::string_view::npos) return component.size() <= 8;
  return dot <= 8 && component.size() - dot - 1 <= 3 &&
         component.find('.', dot + 1) == std::string_view::npos;
}

void checkCanonical(std::string_view name, const CanonicalName& canonical) {
  const Text& text = canonical.text;
  FUZZ_CHECK(text.size() >= 3 && text.size() <= kMaxCanonicalLength, text);
  FUZZ_CHECK(text[1] == ':' && isSeparator(text[2]), text);
  const bool driveGiven = name.size() >= 2 && name[1] == ':';
  FUZZ_CHECK(text[0] == (driveGiven ? upper(name[0]) : kHostDrive), text);
  FUZZ_CHECK(canonical.drive == text[0], text);
  std::size_t start = 3;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !isSeparator(text[end])) ++end;
    const std::string_view component(text.data() + start, end - start);
    for (char c : component) {
      FUZZ_CHECK(!isForbidden(c) && !(c >= 'a' && c <= 'z'), text);
    }
    FUZZ_CHECK(isShortName(component), text);
    start = end + 1;
  }
}

}  // namespace
}  // namespace folvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace folvane;
  using namespace folvane::fuzz;
  if (size > 400) return 0;
  const std::string_view name(reinterpret_cast<const char*>(bytes), size);
  RootedFileSystem& rooted = folder();
  resetRunState();
  FakeTerminal terminal;
  FakeClock clock;
  // D: is a folder inside the one that stands for the host's root.
  setEnvironment(Environment{&rooted, &terminal, &clock, {}, {{'D', "/OTHER"}}});

  (void)isDeviceName(name);
  if (const std::optional<std::string> component = canonicalComponent(name)) {
    FUZZ_CHECK(!component->empty() && isShortName(*component), *component);
    for (char c : *component) {
      FUZZ_CHECK(!isForbidden(c) && !isSeparator(c) && !(c >= 'a' && c <= 'z'), *component);
    }
  }
  if (name.empty() || isDeviceName(name)) return 0;

  CanonicalName canonical;
  try {
    canonical = canonicalName(name, rooted);
  } catch (const RunTimeError& error) {
    FUZZ_CHECK(error.number() == err::badFileName || error.number() == err::deviceUnavailable,
               std::to_string(error.number()));
    return 0;
  }
  checkCanonical(name, canonical);
  // Made canonical again, the canonical form stays as it is.
  try {
    const CanonicalName again = canonicalName(canonical.text, rooted);
    FUZZ_CHECK(again.text == canonical.text, again.text + " | " + canonical.text);
  } catch (const RunTimeError& error) {
    fail("the canonical form is refused", canonical.text);
  }
  if (!driveFolder(canonical.drive, rooted)) return 0;

  const HostPath where = findHostPath(canonical, rooted);
  FUZZ_CHECK(!where.path.empty() && where.path.front() == '/', where.path);
  std::error_code ignored;
  const bool existedBefore =
      fs::symlink_status(rooted.hostPath(where.path), ignored).type() != fs::file_type::not_found;

  // Open for input, then for output: only the failures of a name or an open.
  for (const char* mode : {"I", "O"}) {
    try {
      openFile(mode, 1, name);
      // What the lookup found may still be no file (a name below a file):
      // then the open fails.
      FUZZ_CHECK(existedBefore || mode[0] == 'O', where.path);
    } catch (const RunTimeError& error) {
      switch (error.number()) {
        case err::fileNotFound:
        case err::fileAlreadyOpen:
        case err::tooManyFiles:
        case err::deviceUnavailable:
        case err::permissionDenied:
        case err::pathFileAccessError:
        case err::pathNotFound:
          break;
        default:
          fail("an open raised an unexpected error", std::to_string(error.number()));
      }
    }
    closeAll();
  }
  // A file that the output open created is taken away again; nothing that
  // was there before may have changed (read back now and then).
  if (where.kind == HostPath::Kind::missingFile && !existedBefore) {
    const fs::path created = rooted.hostPath(where.path);
    if (fs::is_regular_file(created, ignored)) {
      FUZZ_CHECK(fs::file_size(created, ignored) == 0, where.path);
      fs::remove(created, ignored);
    }
  }
  static unsigned runs = 0;
  if (++runs % 256 == 0) checkFilesUnchanged(rooted.root());
  resetRunState();
  return 0;
}
