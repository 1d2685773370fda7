// The drive map on folders of a temporary folder: which drive and directory
// are current, where each drive's root lies, and the canonical names that
// follow from them. The whole program's runs with mapped drives are in
// app/program_run_test.cc.
#include "runtime/drive_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system_fake.h"
#include "runtime/file_name.h"
#include "tests/support/error_of.h"
#include "tests/support/host_paths.h"
#include "tests/support/temp_folder.h"

namespace folvane {
namespace {

namespace fs = std::filesystem;

class DriveMapTest : public ::testing::Test {
 protected:
  DriveMapTest() : files_(hostFileSystem()) {
    fs::create_directories(root_ / "dos" / "drive_c" / "SF" / "deep");
    fs::create_directories(root_ / "other");
  }
  ~DriveMapTest() override { setEnvironment(Environment{}); }

  // Maps the drives ("@" stands for the temporary folder) and makes `below`
  // the working directory the file system reports.
  void setUp(const std::map<char, std::string>& drives, const std::string& below) {
    Environment env;
    env.fileSystem = &files_;
    for (const auto& [letter, folder] : drives) {
      env.driveVariables[letter] = folder == "@" || folder.starts_with("@/")
                                       ? testsupport::hostPath(root_) + folder.substr(1)
                                       : folder;
    }
    setEnvironment(env);
    files_.setCurrentDirectory(below.empty() ? testsupport::hostPath(root_)
                                             : testsupport::hostPath(root_ / below));
  }

  testsupport::TempFolder folder_{"folvane-drives-"};
  const fs::path root_ = folder_.path();
  FaultInjectingFileSystem files_;
};

TEST_F(DriveMapTest, CurrentDriveAndDirectory) {
  const struct {
    const char* name;
    std::map<char, std::string> drives;
    std::string below;  // the working directory below the temporary folder
    char drive;
    bool known;
    std::vector<std::string> components;
  } cases[] = {
      {"inside C:", {{'C', "@/dos/drive_c"}}, "dos/drive_c/SF/deep", 'C', true, {"SF", "deep"}},
      {"at C:'s root", {{'C', "@/dos/drive_c"}}, "dos/drive_c", 'C', true, {}},
      {"a trailing slash", {{'C', "@/dos/drive_c//"}}, "dos/drive_c/SF", 'C', true, {"SF"}},
      {"the deepest folder wins",
       {{'C', "@"}, {'D', "@/dos/drive_c/SF"}},
       "dos/drive_c/SF/deep",
       'D',
       true,
       {"deep"}},
      {"one folder, two letters: the first",
       {{'E', "@/other"}, {'F', "@/other"}},
       "other",
       'E',
       true,
       {}},
      {"outside every folder", {{'C', "@/dos/drive_c"}, {'D', "@/other"}}, "dos", 'C', false, {}},
  };
  for (const auto& c : cases) {
    setUp(c.drives, c.below);
    const CurrentDirectory current = currentDirectory(files_);
    EXPECT_EQ(current.drive, c.drive) << c.name;
    EXPECT_EQ(current.known, c.known) << c.name;
    EXPECT_EQ(current.components, c.components) << c.name;
  }
}

TEST_F(DriveMapTest, RootsOfTheDrives) {
  setUp({{'D', "@/other/"}}, "");
  // C: unmapped: the host's "/", or its own drive C: where it has letters.
  EXPECT_EQ(driveFolder('C', files_),
            std::optional<std::string>(kHostHasDriveLetters ? "C:/" : "/"));
  EXPECT_EQ(driveFolder('d', files_),
            std::optional<std::string>(testsupport::hostPath(root_ / "other")));
  EXPECT_EQ(driveFolder('E', files_), std::nullopt);
  setUp({{'C', "@/dos/drive_c"}}, "");
  EXPECT_EQ(driveFolder('C', files_),
            std::optional<std::string>(testsupport::hostPath(root_ / "dos" / "drive_c")));
  EXPECT_EQ(driveVariableProblem(files_), "");
  // Without variables C: is "/" and holds every working directory.
  setUp({}, "dos/drive_c");
  const CurrentDirectory current = currentDirectory(files_);
  EXPECT_TRUE(current.known);
  EXPECT_EQ(current.components.back(), "drive_c");
}

// A bad variable is named by the first letter, with its value as it was
// set where the host took it in another form; control bytes show as '?'.
TEST_F(DriveMapTest, ABadVariableIsQuotedAsItWasSet) {
  setUp({{'C', "@/dos/drive_c"}, {'E', "relative/folder"}, {'F', "@/nowhere"}}, "");
  EXPECT_EQ(driveVariableProblem(files_),
            "folvane: FOLVANE_DRIVE_E=\"relative/folder\" does not name an existing folder by "
            "its absolute path\n");
  Environment env = environment();
  env.driveVariables.erase('E');
  env.driveValuesAsSet['C'] = "C:\\DOS\\..\\DOS\\DRIVE_C";
  env.driveValuesAsSet['F'] = "C:\\BBS\\..\\NOWHERE\a";
  setEnvironment(env);
  EXPECT_EQ(driveVariableProblem(files_),
            "folvane: FOLVANE_DRIVE_F=\"C:\\BBS\\..\\NOWHERE?\" does not name an existing "
            "folder by its absolute path\n");
}

TEST_F(DriveMapTest, CanonicalNamesOnMappedDrives) {
  const struct {
    std::string name;
    std::string canonical;
    int error;
  } cases[] = {
      {"callers.log", "C:\\SF\\deep\\CALLERS.LOG", testsupport::kOk},
      {"\\sf\\callers.log", "C:\\SF\\CALLERS.LOG", testsupport::kOk},
      {"d:callers.log", "D:\\CALLERS.LOG", testsupport::kOk},  // D: stands at its root
      {"..\\..\\x", "C:\\X", testsupport::kOk},
      {"..\\..\\..\\x", "", 64},  // nothing above C:'s root
      {"e:x", "", 68},            // no drive E:
  };
  for (const auto& c : cases) {
    setUp({{'C', "@/dos/drive_c"}, {'D', "@/other"}}, "dos/drive_c/SF/deep");
    CanonicalName result;
    EXPECT_EQ(testsupport::errorOf([&] { result = canonicalName(c.name, files_); }), c.error)
        << c.name;
    if (c.error == testsupport::kOk) {
      EXPECT_EQ(result.text, c.canonical) << c.name;
    }
  }
  // A working directory that cannot be had.
  setUp({{'C', "@/dos/drive_c"}}, "");
  files_.setCurrentDirectory("", FileFailure::notFound);
  EXPECT_EQ(testsupport::errorOf([&] { canonicalName("x", files_); }), 68);
  EXPECT_EQ(canonicalName("\\x", files_).text, "C:\\X");
}

}  // namespace
}  // namespace folvane
