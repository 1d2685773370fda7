// The process start-up, tried on the built program: started with standard
// descriptors closed, and under a file-size limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using folvane::testsupport::readFile;
using folvane::testsupport::writeFile;

class ProcessStart : public ::testing::Test {
 protected:
  // Runs the program in the folder through sh with the redirections given;
  // returns its exit status.
  int run(const std::string& redirections) {
    const std::string command = "cd '" + dir_.string() +
                                "' && '" FOLVANE_BINARY "' /I CALLERS.LOG /O CL.TXT " +
                                redirections + "; echo $? >.status";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return std::stoi(readFile(dir_ / ".status"));
  }

  folvane::testsupport::TempFolder folder_{"folvane-process-"};
  const fs::path dir_ = folder_.path();
};

// Whatever standard descriptors are closed, the log and the report never
// land on them: the report is the one a run with all three open writes, and
// no screen text reaches it or the log.
TEST_F(ProcessStart, ClosedStandardDescriptorsAreNeverTheRunsFiles) {
  const std::string log = readFile(FOLVANE_SOURCE_DIR "/examples/CALLERS.LOG");
  writeFile(dir_ / "CALLERS.LOG", log);
  ASSERT_EQ(run("</dev/null >.console 2>.stderr"), 0);
  const std::string report = readFile(dir_ / "CL.TXT");
  ASSERT_NE(report.find("JOHN DOE"), std::string::npos);

  const char* closings[] = {"0", "1", "2"};
  for (int mask = 1; mask < 8; ++mask) {
    std::string redirections;
    std::string what;
    for (int fd = 0; fd < 3; ++fd) {
      if (mask & (1 << fd)) {
        redirections += std::string(" ") + closings[fd] + ">&-";
        what += closings[fd];
      } else {
        redirections += fd == 0 ? " </dev/null" : fd == 1 ? " >.console" : " 2>.stderr";
      }
    }
    SCOPED_TRACE("closed: " + what);
    fs::remove(dir_ / "CL.TXT");
    writeFile(dir_ / ".console", "");
    EXPECT_EQ(run(redirections), 0);
    EXPECT_EQ(readFile(dir_ / "CL.TXT"), report);
    EXPECT_EQ(readFile(dir_ / "CALLERS.LOG"), log);
    if (!(mask & 2)) {
      EXPECT_NE(readFile(dir_ / ".console").find("Completed!"), std::string::npos);
    }
  }
}

// A file-size limit is a full disk: the error line, the files closed with
// what fitted, status 61; the signal does not end the process.
TEST_F(ProcessStart, AFileSizeLimitIsDiskFull) {
  std::string log = "*** This callers log was started Dec 01 1994 00:00:05. <<<\r\n";
  for (int caller = 1; caller <= 200; ++caller) {
    log += "******** CALLER #" + std::to_string(caller) + " ********\r\n";
    log += "USER " + std::to_string(caller % 37) + " called at 08:15\r\n";
    log += "Uploaded FILE" + std::to_string(caller) + ".ZIP at 08:20\r\n";
  }
  log += "This callers log was ended Dec 31 1994 23:59!<<<<<<<<<<<<\r\n";
  writeFile(dir_ / "CALLERS.LOG", log);
  ASSERT_EQ(run("</dev/null >.console 2>.stderr"), 0);
  const std::string whole = readFile(dir_ / "CL.TXT");
  ASSERT_GT(whole.size(), 2048u);
  fs::remove(dir_ / "CL.TXT");

  // bash's ulimit -f counts blocks of 1,024 bytes.
  const std::string command = "cd '" + dir_.string() + "' && bash -c 'ulimit -f 2; \"$0\" " +
                              "/I CALLERS.LOG /O CL.TXT </dev/null >.console 2>.stderr; " +
                              "echo $? >.status' '" FOLVANE_BINARY "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readFile(dir_ / ".status"), "61\n");
  const std::string console = readFile(dir_ / ".console");
  EXPECT_NE(console.find("\r\nDisk full in module FOLVANE  at address "), std::string::npos)
      << console;
  EXPECT_EQ(console.find("Completed!"), std::string::npos);
  EXPECT_EQ(readFile(dir_ / "CL.TXT"), whole.substr(0, 2048));
  EXPECT_EQ(readFile(dir_ / ".stderr"), "");
}

}  // namespace
