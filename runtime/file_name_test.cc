#include "runtime/file_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "platform/file_system_fake.h"
#include "tests/support/error_of.h"
#include "tests/support/host_paths.h"
#include "tests/support/temp_folder.h"

namespace folvane {
namespace {

using namespace std::string_literals;

using testsupport::kOk;

struct NameCase {
  std::string name;
  std::string canonical;  // when error is kOk
  int error;
};

using testsupport::errorOf;

class CanonicalNameTest : public ::testing::Test {
 protected:
  CanonicalNameTest() : fs_(hostFileSystem()) { fs_.setCurrentDirectory("/home/sysop"); }
  FaultInjectingFileSystem fs_;
};

TEST_F(CanonicalNameTest, FollowsTheDosRules) {
  const std::string here = "C:\\home\\sysop\\";
  const NameCase cases[] = {
      {"callers.log", here + "CALLERS.LOG", kOk},
      {"ABCDEFGHIJ", here + "ABCDEFGH.IJ", kOk},
      {"A.TEXT", here + "A.TEX", kOk},
      {"ABCDEFGHI.TXT", "", 64},  // the inserted dot makes this one a second dot
      {"A+B", "", 64},
      {"ABCDEFGHIJKLMNOP", here + "ABCDEFGH.IJK", kOk},
      {"ABCDEFGH.TXT", here + "ABCDEFGH.TXT", kOk},
      {"A.B.C", "", 64},
      {"A.TEXT.X", "", 64},  // a dot among the dropped characters still counts
      {"A.TEXT+", "", 64},   // and so does a forbidden one
      // A dot with nothing after it ends the name: no extension.
      {"a.", here + "A", kOk},
      {"UPLOADS.", here + "UPLOADS", kOk},
      {"ABCDEFGH.", here + "ABCDEFGH", kOk},
      {"ABCDEFGHI.", "", 64},  // after the inserted dot it is a second one
      {"A.B.", "", 64},
      {"a..", "", 64},
      {"logs.\\report.", here + "LOGS\\REPORT", kOk},
      {"caf\xe9.txt", here + "CAF\xe9.TXT", kOk},
      {"retro-bbs\\callers.log", here + "RETRO-BB.S\\CALLERS.LOG", kOk},
      {"c:\\logs\\callers.log", "C:\\LOGS\\CALLERS.LOG", kOk},
      {"C:/logs/Callers.Log", "C:/LOGS/CALLERS.LOG", kOk},  // separators stay as typed
      {"/logs\\x", "C:/LOGS\\X", kOk},
      {"\\x", "C:\\X", kOk},
      {"c:x", here + "X", kOk},
      {"C:", here, kOk},
      {"\\", "C:\\", kOk},
      {"d:\\x", "D:\\X", kOk},  // refused at the open, not here
      {"D:x", "", 68},          // no current directory on drive D:
      {"1:x", "", 68},
      {".\\a", here + "A", kOk},
      {"x\\.\\y", here + "X\\Y", kOk},
      {"x\\.", here + "X\\", kOk},
      {"..\\a", "C:\\home\\A", kOk},
      {"x\\..\\y", here + "Y", kOk},
      {"x\\..", here, kOk},
      {"..\\..\\a", "C:\\A", kOk},
      {"..\\..\\..\\a", "", 64},  // nothing above the root
      {"\\..\\a", "", 64},
      {".x", "", 64},
      {"...", "", 64},
      {"a\\.x\\b", "", 64},
      {"A*", "", 64},
      {"A?.TXT", "", 64},
      {"*\\A", here + "*\\A", kOk},  // passed on: the lookup finds nothing
      {"a\\\\b", here + "A\\\\B", kOk},
      {"COM3:", "", 64},
      {"a b", here + "A B", kOk},
  };
  for (const NameCase& c : cases) {
    CanonicalName result;
    const int error = errorOf([&] { result = canonicalName(c.name, fs_); });
    EXPECT_EQ(error, c.error) << c.name;
    if (c.error == kOk) {
      EXPECT_EQ(result.text, c.canonical) << c.name;
    }
  }
}

TEST_F(CanonicalNameTest, RefusesControlBytesAndDelimiters) {
  for (char c : "\"+,:;<=>[]|\x01\x1f\x7f"s) {
    const std::string name = "AB"s + c + "D";
    const int expected = c == '\x7f' ? kOk : 64;  // 127 is an ordinary byte
    EXPECT_EQ(errorOf([&] { canonicalName(name, fs_); }), expected) << int(c);
  }
  EXPECT_EQ(errorOf([&] { canonicalName("A\0B"s, fs_); }), 64);
}

TEST_F(CanonicalNameTest, HoldsAtMost129Characters) {
  // "C:\" and 13 components of nine characters each: 120 characters.
  std::string deep = "\\";
  for (int i = 0; i < 13; ++i) deep += "ABCDEFGH\\";
  EXPECT_EQ(canonicalName(deep + "ABCDE.XYZ", fs_).text.size(), 129u);
  EXPECT_EQ(errorOf([&] { canonicalName(deep + "ABCDEF.XYZ", fs_); }), 64);
  // Characters dropped from an extension do not count.
  EXPECT_EQ(canonicalName(deep + "ABCDE.XYZXYZ", fs_).text.size(), 129u);
}

TEST_F(CanonicalNameTest, TheRootIsNotDoubled) {
  fs_.setCurrentDirectory("/");
  EXPECT_EQ(canonicalName("x", fs_).text, "C:\\X");
  EXPECT_EQ(errorOf([&] { canonicalName("..\\x", fs_); }), 64);
}

TEST_F(CanonicalNameTest, AWorkingDirectoryTheHostCannotReportIsADeviceUnavailable) {
  fs_.setCurrentDirectory("", FileFailure::notFound);
  EXPECT_EQ(errorOf([&] { canonicalName("x", fs_); }), 68);
  EXPECT_EQ(canonicalName("\\x", fs_).text, "C:\\X");
}

// A host with drive letters of its own reports its working directory as
// "X:/...": without drive variables, the current drive is that letter and
// its current directory the rest of the path.
TEST_F(CanonicalNameTest, AHostWithDriveLettersGivesTheCurrentDrive) {
  fs_.setCurrentDirectory("d:/bbs/Logs");
  const std::pair<std::string, std::string> cases[] = {
      {"callers.log", "D:\\bbs\\Logs\\CALLERS.LOG"},
      {"\\x", "D:\\X"},
      {"..\\x", "D:\\bbs\\X"},
      {"d:x", "D:\\bbs\\Logs\\X"},
      {"c:\\sf\\x", "C:\\SF\\X"},
      {"Z:/x", "Z:/X"},
  };
  for (const auto& [name, canonical] : cases) {
    EXPECT_EQ(canonicalName(name, fs_).text, canonical) << name;
  }
}

TEST(DeviceName, NamesTheDeviceWordsWithTheirColon) {
  for (const char* name : {"KYBD:", "scrn:", "Cons:", "COM1:", "com2:", "LPT1:", "LPT2:", "lpt3:",
                           "PIPE:", "LPT1:REPORT"}) {
    EXPECT_TRUE(isDeviceName(name)) << name;
  }
  for (const char* name : {"LPT1", "LPT4:", "COM3:", "KYB:", "XKYBD:", "NUL:", ""}) {
    EXPECT_FALSE(isDeviceName(name)) << name;
  }
}

TEST(CanonicalComponent, GivesTheAliasOfAHostName) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"report.text", "REPORT.TEX"},
      {"retro-bbs", "RETRO-BB.S"},
      {"Callers.Log", "CALLERS.LOG"},
      {"CALLERS.LOG", "CALLERS.LOG"},
      {"notes.", "NOTES"},
      {"averylongname.txt", std::nullopt},  // the inserted dot and then a second one
      {".hidden", std::nullopt},
      {"a.b.c", std::nullopt},
      {"a+b", std::nullopt},
      {"a*", std::nullopt},
      {"a\\b", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [host, alias] : cases) EXPECT_EQ(canonicalComponent(host), alias) << host;
}

// The lookup on the host disk, in a temporary folder that is the working
// directory.
class HostLookupTest : public ::testing::Test {
 protected:
  void touch(const std::string& relative) { std::ofstream(folder_ / relative) << "x"; }
  HostPath find(const std::string& name) {
    return findHostPath(canonicalName(name, hostFileSystem()), hostFileSystem());
  }
  std::string host(const std::string& relative) {
    return testsupport::hostPath(std::filesystem::current_path() / relative);
  }
  // The entry a found path names: where the host ignores case, the exact
  // lookup already finds an entry by the name as typed.
  std::string entry(const std::string& path) { return testsupport::entryName(path, ignoreCase_); }

  testsupport::TempFolder temp_{"folvane-names-"};
  const std::filesystem::path folder_ = temp_.path();
  testsupport::WorkingDirectory workingDirectory_{folder_};
  const bool ignoreCase_ = testsupport::namesIgnoreCase(folder_);
};

TEST_F(HostLookupTest, FindsUpperAndLowerCaseNames) {
  touch("callers.log");
  touch("REPORT.TXT");
  EXPECT_EQ(entry(find("CALLERS.LOG").path), entry(host("callers.log")));
  EXPECT_EQ(entry(find("Callers.log").path), entry(host("callers.log")));
  EXPECT_EQ(entry(find("report.txt").path), entry(host("REPORT.TXT")));
  EXPECT_EQ(find("report.txt").kind, HostPath::Kind::found);
}

struct LookupCase {
  std::vector<std::string> entries;  // "x/" a folder, "x/y" a file in one
  std::string name;                  // as typed
  HostPath::Kind kind;
  std::string path;  // the entry found, relative to the case's folder
};

// The five lookups in turn: the name as typed, exactly and ignoring case;
// the canonical name, exactly and ignoring case; the 8.3 alias. The first
// that finds anything decides, and finding two there is ambiguous.
TEST_F(HostLookupTest, TheFirstLookupThatFindsAnythingDecides) {
  using K = HostPath::Kind;
  const LookupCase cases[] = {
      {{"LOG.TXT", "log.txt", "Log.txt"}, "log.txt", K::found, "log.txt"},
      {{"LOG.TXT", "log.txt", "Log.txt"}, "LOG.TXT", K::found, "LOG.TXT"},
      {{"LOG.TXT", "Log.txt"}, "log.txt", K::ambiguous, ""},  // two case variants
      {{"LOG.TXT", "Log.txt"}, "Log.txt", K::found, "Log.txt"},
      {{"LOG.TXT"}, "log.txt", K::found, "LOG.TXT"},
      {{"report.texas", "report.text"}, "report.text", K::found, "report.text"},
      {{"report.texas", "report.text"}, "Report.Texas", K::found, "report.texas"},
      {{"report.texas", "report.text"}, "report.tex", K::ambiguous, ""},  // two aliases
      {{"report.texas", "report.text"}, "REPORT.TEX", K::ambiguous, ""},
      {{"report.text"}, "report.tex", K::found, "report.text"},  // the alias
      {{"report.text", "REPORT.TEX"}, "report.tex", K::found, "REPORT.TEX"},
      {{"report.text", "REPORT.TEX"}, "report.texas", K::found, "REPORT.TEX"},  // canonical
      {{"Report.Tex", "report.text"}, "report.texas", K::found, "Report.Tex"},
      {{"report.tex", "Report.Tex"}, "report.texas", K::ambiguous, ""},
      {{"abcdefghij", "abcdefgh.ij"}, "abcdefghij", K::found, "abcdefghij"},
      {{"abcdefghij", "ABCDEFGH.IJ"}, "ABCDEFGHIJ", K::found, "abcdefghij"},
      {{"zzzzzzzzzz", "ZZZZZZZZZZ"}, "Zzzzzzzzzz", K::ambiguous, ""},
      {{"zzzzzzzzzz", "ZZZZZZZZZZ"}, "zzzzzzzz.zz", K::ambiguous, ""},
      {{"report.texas", "report.text"}, "report.te", K::missingFile, "REPORT.TE"},
      // A dot at the end is no part of the name, as typed or canonical.
      {{"uploads"}, "uploads.", K::found, "uploads"},
      {{"UPLOADS"}, "uploads.", K::found, "UPLOADS"},
      {{"uploads.txt"}, "UPLOADS.", K::missingFile, "UPLOADS"},
      {{"logs/"}, "logs.\\new.", K::missingFile, "logs/NEW"},
#ifndef _WIN32
      // Only a POSIX host keeps a dot at the end of an entry's name: it is
      // found by its alias.
      {{"uploads."}, "UPLOADS", K::found, "uploads."},
      {{"uploads.", "uploads"}, "uploads.", K::found, "uploads"},
#endif
      // Folders on the way, by the same lookups.
      {{"logs.older/x.txt", "logs.oldest/"}, "logs.older\\x.txt", K::found, "logs.older/x.txt"},
      {{"logs.older/", "logs.oldest/x.txt"}, "LOGS.OLDEST\\X.TXT", K::found, "logs.oldest/x.txt"},
      {{"logs.older/x.txt", "logs.oldest/x.txt"}, "logs.old\\x.txt", K::ambiguous, ""},
      {{"logs.older/", "logs.oldest/"}, "logs.olde\\new.txt", K::ambiguous, ""},
      {{"logs.older/", "logs.oldest/"}, "logs.old\\", K::ambiguous, ""},
      {{"logs.older/x.txt"}, "logs.old\\x.txt", K::found, "logs.older/x.txt"},
      {{"logs.older/", "LOGS.OLD/"}, "logs.old\\new.txt", K::missingFile, "LOGS.OLD/NEW.TXT"},
  };
  // Where the host ignores case, entries that differ only in case cannot
  // coexist: those cases are left out there.
  const auto caseVariants = [](const std::vector<std::string>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      for (std::size_t j = i + 1; j < entries.size(); ++j) {
        if (testsupport::entryName(entries[i], true) == testsupport::entryName(entries[j], true)) {
          return true;
        }
      }
    }
    return false;
  };
  int n = 0;
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (ignoreCase_ && caseVariants(c.entries)) continue;
    const std::filesystem::path here = folder_ / std::to_string(++n);
    std::filesystem::create_directory(here);
    for (const std::string& entry : c.entries) {
      if (entry.back() == '/') {
        std::filesystem::create_directories(here / entry);
      } else {
        std::filesystem::create_directories((here / entry).parent_path());
        std::ofstream(here / entry) << "x";
      }
    }
    testsupport::WorkingDirectory inCase(here);
    const HostPath result = find(c.name);
    EXPECT_EQ(result.kind, c.kind);
    if (c.kind != HostPath::Kind::ambiguous) {
      EXPECT_EQ(entry(result.path), entry(host(c.path)));
    }
  }
}

TEST_F(HostLookupTest, FindsLongNamesByTheirAlias) {
  std::filesystem::create_directory(folder_ / "retro-bbs");
  touch("retro-bbs/report.text");
  EXPECT_EQ(entry(find("retro-bbs\\report.text").path), entry(host("retro-bbs/report.text")));
  EXPECT_EQ(entry(find("RETRO-BB.S/REPORT.TEX").path), entry(host("retro-bbs/report.text")));
}

TEST_F(HostLookupTest, TellsAMissingFileFromAMissingFolder) {
  std::filesystem::create_directory(folder_ / "logs");
  const HostPath file = find("logs\\new.report");
  EXPECT_EQ(file.kind, HostPath::Kind::missingFile);
  EXPECT_EQ(entry(file.path), entry(host("logs/NEW.REP")));
  EXPECT_EQ(find("nowhere\\new.txt").kind, HostPath::Kind::missingPath);
  EXPECT_EQ(find("*\\new.txt").kind, HostPath::Kind::missingPath);
}

TEST_F(HostLookupTest, ANameEndingInASeparatorIsItsFolder) {
  std::filesystem::create_directory(folder_ / "logs");
  EXPECT_EQ(entry(find("logs\\").path), entry(host("logs")));
  const std::string here = testsupport::hostPath(std::filesystem::current_path());
  EXPECT_EQ(find(here.substr(0, 1) == "/" ? "C:" : here.substr(0, 2)).path, here);
}

}  // namespace
}  // namespace folvane
