// --help, -h and --version, and a bad drive variable: answered before the
// run starts, with the exact status, on standard output (or error) only, and
// without touching the terminal or any file.
#include "app/before_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system_fake.h"
#include "platform/terminal_fake.h"
#include "tests/support/host_process.h"
#include "tests/support/temp_folder.h"

namespace folvane {
namespace {

namespace fs = std::filesystem;

using testsupport::readFile;

constexpr FileOperation kOperations[] = {
    FileOperation::openForReading, FileOperation::openExisting,    FileOperation::create,
    FileOperation::read,           FileOperation::write,           FileOperation::truncate,
    FileOperation::close,          FileOperation::status,          FileOperation::statusOfPath,
    FileOperation::listDirectory,  FileOperation::currentDirectory};

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
};

// The built program with these arguments (a shell word list) in a folder
// of its own; the folder must hold nothing new afterwards.
Outcome runBinary(const std::string& arguments,
                  const std::map<std::string, std::string>& variables = {},
                  bool consoleClosed = false) {
  testsupport::TempFolder folder("folvane-help-");
  const fs::path streams = fs::temp_directory_path() / folder.path().filename();
  const fs::path out = streams.string() + ".out";
  const fs::path err = streams.string() + ".err";
  Outcome outcome;
  outcome.status = testsupport::runBuiltProgram(FOLVANE_BINARY, {.folder = folder.path(),
                                                                 .arguments = arguments,
                                                                 .input = "",
                                                                 .console = out.string(),
                                                                 .errors = err.string(),
                                                                 .variables = variables,
                                                                 .consoleClosed = consoleClosed});
  outcome.output = readFile(out);
  outcome.errors = readFile(err);
  fs::remove(out);
  fs::remove(err);
  EXPECT_TRUE(entries(folder.path()).empty()) << arguments;
  return outcome;
}

TEST(BeforeRun, HelpAndVersionGoToStandardOutputWithStatusZero) {
  const struct {
    const char* arguments;
    std::map<std::string, std::string> variables;
    std::string output;
  } cases[] = {
      {"--help", {}, helpText()},
      {"-h", {}, helpText()},
      {"--version", {}, "folvane " FOLVANE_VERSION "\n"},
      // A bad drive variable does not stand in the way of the help.
      {"--help", {{"FOLVANE_DRIVE_C", "relative"}}, helpText()},
  };
  for (const auto& c : cases) {
    const Outcome o = runBinary(c.arguments, c.variables);
    EXPECT_EQ(o.status, 0) << c.arguments;
    EXPECT_EQ(o.output, c.output) << c.arguments;
    EXPECT_EQ(o.errors, "") << c.arguments;
  }
  const std::string help = helpText();
  for (const char* part : {"folvane /I <callers log> /O <report file>", "folvane /M",
                           "FOLVANE_DRIVE_<letter>", "78", "130", "man folvane"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

// A closed standard output takes the text without a failure (it is put on
// the null device at start-up), yet nobody reads it: the answer fails as
// one that cannot be written does. An answer for standard error alone is
// not concerned.
TEST(BeforeRun, AnswersForAClosedStandardOutputFail) {
  const struct {
    const char* arguments;
    std::map<std::string, std::string> variables;
    int status;
  } cases[] = {
      {"--help", {}, 1},
      {"-h", {}, 1},
      {"--version", {}, 1},
      {"/I A /O B", {{"FOLVANE_DRIVE_C", "relative"}}, kExitBadDriveVariable},
  };
  for (const auto& c : cases) {
    const Outcome o = runBinary(c.arguments, c.variables, true);
    EXPECT_EQ(o.status, c.status) << c.arguments;
    EXPECT_EQ(o.errors.empty(), c.status == 1) << c.arguments;
  }
}

TEST(BeforeRun, OtherCommandLinesRunAsBefore) {
  for (const char* arguments :
       {"--help x", "x --help", "--HELP", "-H", "--versions", "'--help '"}) {
    const Outcome o = runBinary(arguments);
    EXPECT_EQ(o.status, 2) << arguments;
    EXPECT_NE(o.output.find("FOLVANE can not proceed"), std::string::npos) << arguments;
  }
}

// In this process: nothing reaches the file system or the terminal.
TEST(BeforeRun, TouchesNoFileAndNoTerminal) {
  const struct {
    std::vector<std::string> arguments;
    std::map<char, std::string> drives;
    int status;  // -1: the run is to start
  } cases[] = {
      {{"--help"}, {}, 0},
      {{"-h"}, {{'C', "relative"}}, 0},
      {{"--version"}, {}, 0},
      {{"/I", "A", "/O", "B"}, {{'D', "/nonexistent-folvane-folder"}}, kExitBadDriveVariable},
      {{"/I", "A", "/O", "B"}, {{'F', "/two\nlines"}}, kExitBadDriveVariable},
      {{"/I", "A", "/O", "B"}, {{'C', "/"}}, -1},
  };
  for (const auto& c : cases) {
    FaultInjectingFileSystem files(hostFileSystem());
    FakeTerminal terminal;
    setEnvironment(Environment{&files, &terminal, nullptr, c.arguments, c.drives});
    const std::optional<EarlyAnswer> answer = answerBeforeRun();
    setEnvironment(Environment{});
    ASSERT_EQ(answer.has_value(), c.status >= 0) << c.arguments.front();
    if (answer) {
      EXPECT_EQ(answer->status, c.status);
      EXPECT_EQ(answer->output.empty(), c.status != 0);
      EXPECT_EQ(answer->errors.empty(), c.status == 0);
      // The problem is one line, however the value looks.
      if (!answer->errors.empty()) {
        EXPECT_EQ(answer->errors.find('\n'), answer->errors.size() - 1) << answer->errors;
      }
    }
    EXPECT_EQ(terminal.writes, 0);
    EXPECT_EQ(terminal.rawModeEntries, 0);
    for (FileOperation operation : kOperations) {
      // Only the check of a drive variable looks at its folder.
      const int allowed = operation == FileOperation::statusOfPath && c.status != 0 ? 1 : 0;
      EXPECT_EQ(files.calls(operation), allowed)
          << c.arguments.front() << " operation " << static_cast<int>(operation);
    }
  }
}

}  // namespace
}  // namespace folvane
