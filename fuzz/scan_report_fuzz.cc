// The whole run on an arbitrary callers log: start-up, the scan, the report
// and the stop, in memory, with standard output redirected. The run must
// end with status 0 or with an error number and its message line; every
// file must be closed, the log never changed, and the report either the
// complete report, exactly a first part of it, or its previous content.
//
// The last bytes of the input choose the block size of the host reads,
// whether a report exists beforehand, and one failure of the file system
// (which operation, which call of it, which kind of failure); the rest is the
// log.
// With a failure the same log is run once more without it, for the good
// report to compare with.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "platform/file_system_fake.h"
#include "platform/file_system_memory_fake.h"
#include "runtime/run_state.h"
#include "runtime/run_time_error.h"
#include "tests/support/in_process_run.h"

namespace folvane::fuzz {
namespace {

constexpr std::size_t kChunks[] = {1, 7, 512, 4096, 1 << 20};
constexpr FileFailure kFailures[] = {
    FileFailure::deviceError,      FileFailure::accessRefused,   FileFailure::noSpace,
    FileFailure::writeProtected,   FileFailure::sharingConflict, FileFailure::notFound,
    FileFailure::tooManyOpenFiles, FileFailure::outOfMemory,     FileFailure::none};
constexpr char kLogPath[] = "/BBS/CALLERS.LOG";
constexpr char kReportPath[] = "/BBS/UPLOADS.TXT";
constexpr char kPreviousReport[] = "the report of an earlier run\r\n";

struct Fault {
  FileOperation operation;
  int nth;
  FileFailure failure;
  std::size_t stored;
};

struct Outcome {
  int status = -1;
  std::string console;
  std::optional<std::string> report;
};

Outcome run(std::string_view log, std::size_t chunk, bool previousReport,
            const std::optional<Fault>& fault) {
  resetRunState();
  MemoryFileSystem memory;
  memory.readChunk = chunk;
  memory.workingDirectory = "/BBS";
  memory.addDirectory("/BBS");
  memory.addFile(kLogPath, std::string(log));
  if (previousReport) memory.addFile(kReportPath, kPreviousReport);
  FaultInjectingFileSystem files(memory);
  if (fault) files.injectFault(fault->operation, fault->nth, fault->failure, fault->stored);
  const testsupport::InProcessRun result = testsupport::runInProcess(
      files, ClockReading{1995, 1, 2, 3, 4, 5, 0},
      [&] { FUZZ_CHECK(memory.openHandles() == 0, "a file was left open"); });

  Outcome outcome;
  outcome.status = result.status;
  outcome.console = result.console;
  if (const std::string* report = memory.file(kReportPath)) outcome.report = *report;

  const std::string* kept = memory.file(kLogPath);
  FUZZ_CHECK(kept != nullptr && *kept == log, "the log was changed");
  FUZZ_CHECK(!result.rawModeLeft, "");
  return outcome;
}

void checkEnding(const Outcome& outcome) {
  const int status = outcome.status;
  FUZZ_CHECK(status == kExitNormal || isCatalogueNumber(status), std::to_string(status));
  const std::string& console = outcome.console;
  FUZZ_CHECK(console.size() >= 2 && console.compare(console.size() - 2, 2, "\r\n") == 0, console);
  if (status == kExitNormal) {
    FUZZ_CHECK(console.find("Your Upload Listing is Completed!") != std::string::npos, console);
    FUZZ_CHECK(outcome.report.has_value(), "");
    // The console's summary and the report's preamble give the same totals.
    // The log's start text is echoed on the console before the summary and
    // may hold the same words, so the summary is the last occurrence; in the
    // report the preamble's line comes before any text of the log.
    const std::size_t onConsole = console.rfind("FOLVANE found that ");
    const std::size_t inReport = outcome.report->find("\r\n   found that ");
    FUZZ_CHECK(onConsole != std::string::npos && inReport != std::string::npos, console);
    const std::string totals =
        console.substr(onConsole + 19, console.find(" files!", onConsole) - onConsole - 19);
    FUZZ_CHECK(
        outcome.report->compare(inReport + 16, totals.size() + 12, totals + " files from ") == 0,
        totals);
    return;
  }
  // The last line is the message of the error whose number is the status.
  const std::size_t lastLine = console.rfind("\r\n", console.size() - 3);
  FUZZ_CHECK(lastLine != std::string::npos, console);
  const std::string line = console.substr(lastLine + 2, console.size() - lastLine - 4);
  const std::string expected = std::string(messageText(status)) + " in module FOLVANE  at address ";
  FUZZ_CHECK(line.size() == expected.size() + 9 && line.compare(0, expected.size(), expected) == 0,
             std::to_string(status) + ": " +
                 console.substr(console.size() > 300 ? console.size() - 300 : 0));
}

}  // namespace
}  // namespace folvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace folvane;
  using namespace folvane::fuzz;
  FuzzedDataProvider provider(bytes, size);
  const std::size_t chunk = provider.PickValueInArray(kChunks);
  const bool previousReport = provider.ConsumeBool();
  std::optional<Fault> fault;
  if (provider.ConsumeBool()) {
    fault = Fault{static_cast<FileOperation>(
                      provider.ConsumeIntegralInRange<std::size_t>(0, kFileOperationCount - 1)),
                  provider.ConsumeIntegralInRange(1, 4), provider.PickValueInArray(kFailures),
                  provider.ConsumeIntegralInRange<std::size_t>(0, 700)};
  }
  if (fault && fault->failure == FileFailure::none && fault->operation != FileOperation::write) {
    // Only a write can fall short without an error; any other call that
    // "fails" with no error would be no failure at all (an empty read is a
    // shorter log, an open without a handle no host's answer).
    fault->failure = FileFailure::deviceError;
  }
  const std::string log = provider.ConsumeRemainingBytesAsString();

  const Outcome outcome = run(log, chunk, previousReport, fault);
  checkEnding(outcome);
  const std::optional<std::string> previous =
      previousReport ? std::optional<std::string>(kPreviousReport) : std::nullopt;
  if (!fault) {
    // No failure of the host: an error can only come from the log itself,
    // before the report received anything.
    if (outcome.status != kExitNormal) {
      FUZZ_CHECK(outcome.report == previous || (!previous && outcome.report == ""), "");
    }
    return 0;
  }

  const Outcome good = run(log, chunk, previousReport, std::nullopt);
  checkEnding(good);
  const std::string& report = outcome.report.value_or("");
  const bool unchanged = outcome.report == previous || (!previous && report.empty());
  const bool firstPart = good.status == kExitNormal &&
                         good.report->compare(0, report.size(), report) == 0 &&
                         report.size() <= good.report->size();
  FUZZ_CHECK(unchanged || firstPart,
             "status " + std::to_string(outcome.status) + " (good " + std::to_string(good.status) +
                 "), fault on operation " + std::to_string(static_cast<int>(fault->operation)) +
                 " call " + std::to_string(fault->nth) + " failure " +
                 std::to_string(static_cast<int>(fault->failure)) + ", report: " + report);
  if (outcome.status == kExitNormal) {
    FUZZ_CHECK(outcome.report == good.report, "a failure that was not reported");
  }
  return 0;
}
