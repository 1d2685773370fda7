// A break requested at every point where the run looks for one: each block
// of the log read, each block of the report written, each console output.
// The run is made once without a break, counting the looks; then once for
// each look with the break found there. Each time the run must end by the
// break stop (exit status 130, "*Break*" as the last console bytes with
// standard output redirected), close every file, leave the log untouched,
// and leave the report holding a prefix of the whole report, or its
// previous content when it had received no byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/file_system_memory_fake.h"
#include "platform/terminal_fake.h"
#include "runtime/run_control.h"
#include "runtime/run_time_error.h"
#include "tests/support/in_process_run.h"
#include "tests/support/memory_files.h"
#include "tests/support/run_state.h"
#include "tests/support/temp_folder.h"

namespace folvane {
namespace {

using testsupport::readFile;

struct Outcome {
  int status = -1;
  std::string console;
  std::optional<std::string> report;
  std::size_t openHandles = 0;
  int looks = 0;
  std::string log;  // the log's bytes after the run
};

// Each run on files in memory: the log, and the report of an earlier run
// when there is one.
class BreakWalk : public testsupport::RunStateTest {
 protected:
  Outcome run(const std::string& log, const std::optional<std::string>& previousReport,
              int breakAt) {
    MemoryFileSystem files;
    files.workingDirectory = testsupport::kMemoryWorkingDirectory;
    files.addFile(kLogPath, log);
    if (previousReport) files.addFile(kReportPath, *previousReport);
    Outcome outcome;
    FakeTerminal* used = nullptr;
    const testsupport::InProcessRun run = testsupport::runInProcess(
        files, ClockReading{1995, 2, 3, 4, 5, 6, 0},
        [&] {
          outcome.openHandles = files.openHandles();
          outcome.looks = used->breakLooks;
        },
        [&](FakeTerminal& terminal) {
          terminal.breakAtLook = breakAt;
          used = &terminal;
        });
    outcome.status = run.status;
    outcome.console = run.console;
    if (const std::string* report = files.file(kReportPath)) outcome.report = *report;
    outcome.log = *files.file(kLogPath);
    return outcome;
  }

  // Returns the number of looks walked.
  int walk(const std::string& log, const std::optional<std::string>& previousReport) {
    const Outcome good = run(log, previousReport, 0);
    EXPECT_EQ(good.status, kExitNormal) << good.console;
    const std::string whole = good.report.value_or("");
    EXPECT_GT(good.looks, 3);
    for (int at = 1; at <= good.looks; ++at) {
      SCOPED_TRACE("break at look " + std::to_string(at) + " of " + std::to_string(good.looks));
      const Outcome broken = run(log, previousReport, at);
      EXPECT_EQ(broken.status, kExitBreak) << broken.console;
      EXPECT_EQ(broken.openHandles, 0u) << "a file was left open";
      const std::string text = kBreakText;
      if (broken.console.size() < text.size()) {
        ADD_FAILURE() << "no break text: " << broken.console;
        return at;
      }
      EXPECT_EQ(broken.console.substr(broken.console.size() - text.size()), text);
      // The console up to the break is the good run's.
      EXPECT_EQ(good.console.substr(0, broken.console.size() - text.size()),
                broken.console.substr(0, broken.console.size() - text.size()));
      const std::string report = broken.report.value_or("");
      const bool untouched =
          broken.report == previousReport || (!previousReport && broken.report == "");
      EXPECT_TRUE(untouched || (!report.empty() && whole.compare(0, report.size(), report) == 0))
          << report;
      EXPECT_EQ(broken.log, log) << "the callers log was changed";
      if (::testing::Test::HasFailure()) return at;
    }
    return good.looks;
  }

  const std::string kLogPath = testsupport::kMemoryWorkingDirectory + "/CALLERS.LOG";
  const std::string kReportPath = testsupport::kMemoryWorkingDirectory + "/UPLOADS.TXT";
};

// Enough uploads for a report of several blocks.
std::string largeLog() {
  std::string log = "*** This callers log was started Dec 01 1994 00:00:05. <<<\r\n";
  for (int caller = 1; caller <= 60; ++caller) {
    log += "******** CALLER #" + std::to_string(caller) + " ********\r\n";
    log += "USER " + std::to_string(caller % 17) + " called at 08:15\r\n";
    for (int file = 0; file < 5; ++file) {
      log +=
          "Uploaded F" + std::to_string(caller) + "_" + std::to_string(file) + ".ZIP at 08:20\r\n";
    }
  }
  log += "This callers log was ended Dec 31 1994 23:59!<<<<<<<<<<<<\r\n";
  return log;
}

// No report before the run. (A named one: gcc 12 takes the destruction of
// a temporary empty optional for a read of its unset string.)
const std::optional<std::string> kNoReport;

TEST_F(BreakWalk, SampleLogNewReport) {
  walk(readFile(FOLVANE_SOURCE_DIR "/examples/CALLERS.LOG"), kNoReport);
}

TEST_F(BreakWalk, LargeLogExistingReport) {
  walk(largeLog(), "The report of last month, which must survive.\r\n");
}

}  // namespace
}  // namespace folvane
