// A failure of the file system at every operation of a whole run. The run
// is made once without a failure, counting each kind of file-system call;
// then again and again, with the k-th call of one kind failing with a chosen
// kind of failure, for every k and every kind of call. Each time the run must stop with
// the error number and message of that failure (its exit status that
// number), close every file it opened, leave the callers log untouched, and
// leave the report holding exactly the bytes written before the failure, or
// its previous content when it had received none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/file_system_fake.h"
#include "platform/file_system_memory_fake.h"
#include "runtime/console.h"
#include "runtime/file_channels.h"
#include "runtime/run_time_error.h"
#include "tests/support/in_process_run.h"
#include "tests/support/memory_files.h"
#include "tests/support/run_state.h"
#include "tests/support/temp_folder.h"

namespace folvane {
namespace {

using testsupport::readFile;

// What a failure must lead to. kNoEffect: the run ends normally with the
// complete report (a failed close of the log loses nothing). kSafe: the
// lookup of a name failed, and the lookup decides what that means; the run
// must still end one of the allowed ways and lose nothing.
constexpr int kNoEffect = 0;
constexpr int kSafe = -1;

struct FaultKind {
  FileOperation operation;
  FileFailure failure;
  std::size_t stored;  // writes: bytes of the block that still reach the disk
  int expected;        // error number, kNoEffect or kSafe
  const char* what;
};

// The operations of a run and the failures tried on each; the error numbers
// are those of the table of file errors for that step.
const FaultKind kFaults[] = {
    {FileOperation::openForReading, FileFailure::accessRefused, 0, err::pathFileAccessError,
     "log refused"},
    {FileOperation::openForReading, FileFailure::notFound, 0, err::fileNotFound, "log gone"},
    {FileOperation::openForReading, FileFailure::tooManyOpenFiles, 0, err::tooManyFiles,
     "no handle for the log"},
    {FileOperation::openForReading, FileFailure::sharingConflict, 0, err::permissionDenied,
     "log locked"},
    {FileOperation::openForReading, FileFailure::deviceError, 0, err::pathFileAccessError,
     "log unreadable"},
    {FileOperation::openExisting, FileFailure::accessRefused, 0, err::pathFileAccessError,
     "report read-only"},
    {FileOperation::openExisting, FileFailure::writeProtected, 0, err::permissionDenied,
     "write-protected"},
    {FileOperation::openExisting, FileFailure::sharingConflict, 0, err::permissionDenied,
     "report locked"},
    {FileOperation::openExisting, FileFailure::tooManyOpenFiles, 0, err::tooManyFiles,
     "no handle for the report"},
    {FileOperation::create, FileFailure::noSpace, 0, err::tooManyFiles, "directory full"},
    {FileOperation::create, FileFailure::accessRefused, 0, err::pathFileAccessError,
     "creation refused"},
    {FileOperation::create, FileFailure::writeProtected, 0, err::permissionDenied,
     "write-protected"},
    {FileOperation::create, FileFailure::tooManyOpenFiles, 0, err::tooManyFiles,
     "no handle for the report"},
    {FileOperation::create, FileFailure::sharingConflict, 0, err::permissionDenied,
     "report created and locked"},
    {FileOperation::status, FileFailure::deviceError, 0, err::pathFileAccessError,
     "status of an open file"},
    {FileOperation::read, FileFailure::deviceError, 0, err::pathFileAccessError, "read fails"},
    {FileOperation::read, FileFailure::sharingConflict, 0, err::permissionDenied, "region locked"},
    {FileOperation::write, FileFailure::noSpace, 0, err::diskFull, "disk full"},
    {FileOperation::write, FileFailure::noSpace, 100, err::diskFull, "disk full after 100 bytes"},
    {FileOperation::write, FileFailure::none, 200, err::diskFull, "short write of 200 bytes"},
    {FileOperation::write, FileFailure::noSpace, 0, err::diskFull, "file too large"},
    {FileOperation::write, FileFailure::deviceError, 0, err::pathFileAccessError, "write fails"},
    {FileOperation::write, FileFailure::writeProtected, 0, err::permissionDenied,
     "write-protected"},
    {FileOperation::truncate, FileFailure::deviceError, 0, err::pathFileAccessError, "cut fails"},
    {FileOperation::truncate, FileFailure::accessRefused, 0, err::pathFileAccessError,
     "cut refused"},
    {FileOperation::close, FileFailure::deviceError, 0, err::pathFileAccessError, "close fails"},
    {FileOperation::close, FileFailure::noSpace, 0, err::diskFull, "close finds the disk full"},
    {FileOperation::currentDirectory, FileFailure::deviceError, 0, err::deviceUnavailable,
     "no current directory"},
    {FileOperation::currentDirectory, FileFailure::notFound, 0, err::deviceUnavailable,
     "directory removed"},
    {FileOperation::statusOfPath, FileFailure::deviceError, 0, kSafe, "lookup status fails"},
    {FileOperation::statusOfPath, FileFailure::notFound, 0, kSafe, "lookup status says missing"},
    {FileOperation::statusOfPath, FileFailure::accessRefused, 0, kSafe, "lookup status refused"},
    {FileOperation::listDirectory, FileFailure::deviceError, 0, kSafe, "listing fails"},
    {FileOperation::listDirectory, FileFailure::accessRefused, 0, kSafe, "listing refused"},
    {FileOperation::listDirectory, FileFailure::tooManyOpenFiles, 0, err::tooManyFiles,
     "no handle for a listing"},
};

constexpr FileOperation kAllOperations[] = {
    FileOperation::openForReading, FileOperation::openExisting,    FileOperation::create,
    FileOperation::read,           FileOperation::write,           FileOperation::truncate,
    FileOperation::close,          FileOperation::status,          FileOperation::statusOfPath,
    FileOperation::listDirectory,  FileOperation::currentDirectory};

struct Outcome {
  int status = -1;
  std::string console;
  std::optional<std::string> report;
  std::vector<std::size_t> writeSizes;
  std::vector<int> calls;  // per operation
  std::size_t openHandles = 0;
  std::string log;             // the log's bytes after the run
  std::size_t logChanges = 0;  // writes and truncates that reached the log
};

// A log large enough for several reads of the input and a report of many
// blocks: 400 callers, most of whom upload.
std::string largeLog() {
  std::string log = "*** This callers log was started Jan 01 1995 00:00:01. <<<\r\n";
  std::mt19937 random(1234);
  for (int caller = 1; caller <= 400; ++caller) {
    log +=
        "\r\n******************** CALLER #" + std::to_string(caller) + " ********************\r\n";
    log += "CALLER NUMBER " + std::to_string(caller % 150) +
           " called at 08:15 from DALLAS TX using Node 1\r\n";
    log += "Time allowed: 60 minutes, 1200 baud\r\n";
    for (auto i = random() % 4; i > 0; --i) {
      log += "Uploaded FILE" + std::to_string(random() % 10000) + ".ZIP at 08:20, " +
             std::to_string(random() % 999999) + " bytes\r\n";
    }
    for (auto i = random() % 30; i > 0; --i) {
      log += "Read message " + std::to_string(i) + " in conference 2, and some more text here\r\n";
    }
    log += "Logged off at 08:41\r\n";
  }
  log += "\r\n*** This callers log was ended Jan 31 1995 23:59!<<<<<<<<<<<<\r\n";
  return log;
}

// A log whose report takes more than two whole writes of the report file.
std::string logOfALongReport() {
  std::string log = "*** This callers log was started Jan 01 1995 00:00:01. <<<\r\n";
  for (int caller = 1; caller <= 100; ++caller) {
    log += "******** CALLER #" + std::to_string(caller) + " ********\r\n";
    log += "CALLER " + std::to_string(caller) + " called at 08:15\r\n";
    for (int upload = 0; upload < 120; ++upload) {
      log += "Uploaded F" + std::to_string(caller * 1000 + upload) + ".ZIP at 08:20, 1 bytes\r\n";
    }
  }
  log += "*** This callers log was ended Jan 31 1995 23:59!<<<<<<<<<<<<\r\n";
  return log;
}

const std::string kCompletionNotice = "Your Upload Listing is Completed!";

// Each run on files in memory: the log the test sets, and the report of an
// earlier run when there is one.
class FaultWalk : public testsupport::RunStateTest {
 protected:
  // One run in this process, standard output redirected, the failure (if
  // any) injected.
  Outcome run(const std::optional<std::string>& previousReport,
              const std::optional<FaultKind>& fault = std::nullopt, int nth = 0) {
    MemoryFileSystem memory;
    memory.workingDirectory = testsupport::kMemoryWorkingDirectory;
    memory.addFile(kLogPath, log_);
    if (previousReport) memory.addFile(kReportPath, *previousReport);
    FaultInjectingFileSystem files(memory);
    if (fault) files.injectFault(fault->operation, nth, fault->failure, fault->stored);
    Outcome outcome;
    const testsupport::InProcessRun run =
        testsupport::runInProcess(files, ClockReading{1995, 2, 3, 4, 5, 6, 0},
                                  [&] { outcome.openHandles = memory.openHandles(); });
    outcome.status = run.status;
    outcome.console = run.console;
    if (const std::string* report = memory.file(kReportPath)) outcome.report = *report;
    outcome.writeSizes = files.writeSizes();
    for (FileOperation operation : kAllOperations) outcome.calls.push_back(files.calls(operation));
    outcome.log = *memory.file(kLogPath);
    outcome.logChanges = memory.changes(kLogPath);
    return outcome;
  }

  // Walks every failure through every call of its kind; returns the number
  // of runs with a failure.
  int walk(const std::string& log, const std::optional<std::string>& previousReport) {
    log_ = log;
    const Outcome good = run(previousReport);
    EXPECT_EQ(good.status, kExitNormal) << good.console;
    EXPECT_TRUE(good.report.has_value());
    const std::string goodReport = good.report.value_or("");
    EXPECT_GT(goodReport.size(), 0u);
    // The report is the only file written to, in blocks that add up to it.
    std::size_t total = 0;
    for (std::size_t size : good.writeSizes) total += size;
    EXPECT_EQ(total, goodReport.size());

    int injected = 0;
    for (const FaultKind& fault : kFaults) {
      const int calls = good.calls[static_cast<std::size_t>(fault.operation)];
      for (int nth = 1; nth <= calls; ++nth) {
        ++injected;
        const Outcome failed = run(previousReport, fault, nth);
        SCOPED_TRACE(std::string(fault.what) + ", call " + std::to_string(nth) + " of " +
                     std::to_string(calls) + (previousReport ? ", report existed" : ""));
        check(fault, nth, good, failed, previousReport);
        EXPECT_EQ(failed.log, log) << "the callers log was changed";
        EXPECT_EQ(failed.logChanges, 0u) << "the callers log was written to";
        if (::testing::Test::HasFailure()) return injected;
      }
    }
    return injected;
  }

  void check(const FaultKind& fault, int nth, const Outcome& good, const Outcome& failed,
             const std::optional<std::string>& previousReport) {
    EXPECT_EQ(failed.openHandles, 0u) << "a file was left open";
    int expected = fault.expected;
    // The first close is the log's: a failure there loses nothing.
    if (fault.operation == FileOperation::close && nth == 1) expected = kNoEffect;

    const std::string& console = failed.console;
    const std::string suffix = " in module FOLVANE  at address ";
    std::size_t lines = 0;
    for (std::size_t at = console.find(suffix); at != std::string::npos;
         at = console.find(suffix, at + 1)) {
      ++lines;
    }
    if (expected == kNoEffect || (expected == kSafe && failed.status == kExitNormal)) {
      EXPECT_EQ(failed.status, kExitNormal) << console;
      EXPECT_EQ(lines, 0u) << console;
      EXPECT_EQ(failed.report, good.report);
      return;
    }
    if (expected == kSafe) {
      // The lookup failed: some error stop, and nothing written.
      EXPECT_NE(std::string(messageText(failed.status)), "Unprintable error") << failed.status;
    } else {
      EXPECT_EQ(failed.status, expected) << console;
    }
    // One message line, the failure's own, and it ends the output.
    EXPECT_EQ(lines, 1u) << console;
    const std::string line = "\r\n" + std::string(messageText(failed.status)) + suffix;
    const std::size_t at = console.rfind(line);
    ASSERT_NE(at, std::string::npos) << console;
    EXPECT_EQ(console.size(), at + line.size() + 9 + 2) << console;
    EXPECT_EQ(console.substr(console.size() - 2), "\r\n");
    // The notice says the report is on the disk: every block has been
    // written when it shows. Only the close of the file comes after it.
    if (fault.operation != FileOperation::close) {
      EXPECT_EQ(console.find(kCompletionNotice), std::string::npos) << console;
    }

    // The report: the bytes that reached the disk before the failure, or
    // what was there before.
    const std::string report = failed.report.value_or("");
    const bool untouched =
        failed.report == previousReport || (!previousReport && failed.report == "");
    if (fault.operation == FileOperation::write) {
      const std::size_t k = static_cast<std::size_t>(nth) - 1;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < k; ++i) kept += good.writeSizes[i];
      kept += std::min(fault.stored, good.writeSizes[k]);
      EXPECT_EQ(report, good.report->substr(0, kept));
    } else if (fault.operation == FileOperation::close) {
      EXPECT_EQ(failed.report, good.report);
    } else {
      EXPECT_TRUE(untouched) << report;
    }
  }

  const std::string kLogPath = testsupport::kMemoryWorkingDirectory + "/CALLERS.LOG";
  const std::string kReportPath = testsupport::kMemoryWorkingDirectory + "/UPLOADS.TXT";
  std::string log_;
};

// The report's disk fills while a report line is being written: the stop
// reports that failure alone. (The statement in progress was writing to the
// channel that the failed write has already closed; abandoning it must not
// raise a second error of its own.)
TEST_F(FaultWalk, DiskFullInTheMiddleOfAReportLineIsTheOnlyError) {
  log_ = readFile(FOLVANE_SOURCE_DIR "/examples/CALLERS.LOG");
  const Outcome failed = run(
      std::nullopt, FaultKind{FileOperation::write, FileFailure::noSpace, 0, err::diskFull, ""}, 1);
  EXPECT_EQ(failed.status, err::diskFull);
  EXPECT_EQ(failed.console.find("Bad file name or number"), std::string::npos) << failed.console;
  EXPECT_NE(failed.console.find("\r\nDisk full in module FOLVANE  at address "), std::string::npos);
}

// The disk fills at the report's last block, which is written before the
// completion notice: the stop comes instead of the notice, and the report
// holds the blocks before it and what the host stored of the last one.
TEST_F(FaultWalk, DiskFullAtTheLastBlockStopsBeforeTheCompletionNotice) {
  log_ = logOfALongReport();
  const Outcome good = run(std::nullopt);
  ASSERT_EQ(good.status, kExitNormal);
  ASSERT_NE(good.console.find(kCompletionNotice), std::string::npos);
  const int blocks = good.calls[static_cast<std::size_t>(FileOperation::write)];
  ASSERT_GE(blocks, 2);
  const std::size_t last = good.writeSizes.back();
  ASSERT_GT(last, 10u);
  const std::size_t before = good.report->size() - last;
  for (const std::size_t stored : {std::size_t{0}, std::size_t{10}, last - 1}) {
    SCOPED_TRACE("stored " + std::to_string(stored));
    const Outcome failed =
        run(std::nullopt,
            FaultKind{FileOperation::write, FileFailure::none, stored, err::diskFull, ""}, blocks);
    EXPECT_EQ(failed.status, err::diskFull);
    EXPECT_NE(failed.console.find("\r\nDisk full in module FOLVANE  at address "),
              std::string::npos)
        << failed.console;
    EXPECT_EQ(failed.console.find(kCompletionNotice), std::string::npos) << failed.console;
    // The summary was shown before the report was written.
    EXPECT_NE(failed.console.find("FOLVANE found that"), std::string::npos);
    EXPECT_EQ(failed.report, good.report->substr(0, before + stored));
    EXPECT_EQ(failed.openHandles, 0u);
  }
}

const std::string kPreviousReport = "The report of last month, which must survive.\r\n";

TEST_F(FaultWalk, SampleLogNewReport) {
  const int injected = walk(readFile(FOLVANE_SOURCE_DIR "/examples/CALLERS.LOG"), std::nullopt);
  std::cout << "[ figures  ] sample log, new report: " << injected << " faults injected\n";
}

TEST_F(FaultWalk, SampleLogExistingReport) {
  const int injected = walk(readFile(FOLVANE_SOURCE_DIR "/examples/CALLERS.LOG"), kPreviousReport);
  std::cout << "[ figures  ] sample log, existing report: " << injected << " faults injected\n";
}

TEST_F(FaultWalk, LargeLogExistingReport) {
  const int injected = walk(largeLog(), kPreviousReport);
  std::cout << "[ figures  ] large log, existing report: " << injected << " faults injected\n";
}

}  // namespace
}  // namespace folvane
