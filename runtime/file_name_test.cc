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
      {"a.", here + "A.", kOk},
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
    return (std::filesystem::current_path() / relative).string();
  }

  testsupport::TempFolder temp_{"folvane-names-"};
  const std::filesystem::path folder_ = temp_.path();
  testsupport::WorkingDirectory workingDirectory_{folder_};
};

TEST_F(HostLookupTest, FindsUpperAndLowerCaseNames) {
  touch("callers.log");
  touch("REPORT.TXT");
  EXPECT_EQ(find("CALLERS.LOG").path, host("callers.log"));
  EXPECT_EQ(find("Callers.log").path, host("callers.log"));
  EXPECT_EQ(find("report.txt").path, host("REPORT.TXT"));
  EXPECT_EQ(find("report.txt").kind, HostPath::Kind::found);
}

TEST_F(HostLookupTest, PrefersExactThenCaseThenAliasThenByteOrder) {
  touch("LOG.TXT");
  touch("log.txt");
  touch("Log.txt");
  EXPECT_EQ(find("log.txt").path, host("LOG.TXT"));  // exact wins
  std::filesystem::remove(folder_ / "LOG.TXT");
  EXPECT_EQ(find("log.txt").path, host("Log.txt"));  // 'L' sorts before 'l'
  touch("abcdefghij");
  touch("abcdefgh.ij");
  EXPECT_EQ(find("abcdefghij").path, host("abcdefgh.ij"));  // same case beats the alias
  touch("zzzzzzzzzz");
  touch("ZZZZZZZZZZ");
  EXPECT_EQ(find("zzzzzzzzzz").path, host("ZZZZZZZZZZ"));  // both aliases; byte order
}

TEST_F(HostLookupTest, FindsLongNamesByTheirAlias) {
  std::filesystem::create_directory(folder_ / "retro-bbs");
  touch("retro-bbs/report.text");
  EXPECT_EQ(find("retro-bbs\\report.text").path, host("retro-bbs/report.text"));
  EXPECT_EQ(find("RETRO-BB.S/REPORT.TEX").path, host("retro-bbs/report.text"));
}

TEST_F(HostLookupTest, TellsAMissingFileFromAMissingFolder) {
  std::filesystem::create_directory(folder_ / "logs");
  const HostPath file = find("logs\\new.report");
  EXPECT_EQ(file.kind, HostPath::Kind::missingFile);
  EXPECT_EQ(file.path, host("logs/NEW.REP"));
  EXPECT_EQ(find("nowhere\\new.txt").kind, HostPath::Kind::missingPath);
  EXPECT_EQ(find("*\\new.txt").kind, HostPath::Kind::missingPath);
}

TEST_F(HostLookupTest, ANameEndingInASeparatorIsItsFolder) {
  std::filesystem::create_directory(folder_ / "logs");
  EXPECT_EQ(find("logs\\").path, host("logs"));
  EXPECT_EQ(find("C:").path, std::filesystem::current_path().string());
}

}  // namespace
}  // namespace folvane
