// Writing the upload report for a table of 1,000,000 uploads to a real file
// through the file channels, with the console redirected to a counter. Shows
// the report's cost beside a whole run (bench/run.sh times the run itself):
// few uploaders with many files, and many uploaders with few.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/file_numbers.h"
#include "app/log_scanner.h"
#include "app/upload_report.h"
#include "app/uploader_table.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "runtime/console.h"
#include "runtime/file_channels.h"
#include "runtime/run_state.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kUploads = 1'000'000;

// Takes the console's bytes and forgets them, as a redirected output would.
class NullTerminal final : public folvane::Terminal {
 public:
  bool stdinIsTerminal() override { return false; }
  bool stdoutIsTerminal() override { return false; }
  bool stdoutIsScreen() override { return false; }
  bool inBackground() override { return false; }
  folvane::TerminalSize size() override { return {}; }
  void writeOutput(std::string_view) override {}
  // Never asked for: standard output is no terminal.
  folvane::ScreenDevice& screenDevice() override { std::abort(); }
  void enterRawMode() override {}
  void leaveRawMode() override {}
  int readInputByte(int) override { return kEndOfInput; }
  void discardInput() override {}
  void setInterruptIsBreak(bool) override {}
  void setBreakRequests(bool) override {}
  bool takeBreakRequest() override { return false; }
  bool takeRedrawRequest() override { return false; }
  bool queryCursor(int*, int*) override { return false; }
};

// An 8.3 name from a number: up to eight letters, a dot, an extension.
std::string fileName(std::uint64_t n) {
  std::string stem;
  do {
    stem += static_cast<char>('A' + n % 26);
    n /= 26;
  } while (n > 0 && stem.size() < 8);
  return stem + (n % 2 ? ".ZIP" : ".ARJ");
}

void BM_WriteReportOfOneMillionUploads(benchmark::State& state) {
  const auto uploaders = static_cast<std::size_t>(state.range(0));
  folvane::UploaderTable table;
  std::mt19937_64 random(1994);
  for (std::size_t i = 0; i < kUploads; ++i) {
    const std::size_t who = i < uploaders ? i : random() % uploaders;
    table.addUpload("UPLOADER NUMBER " + std::to_string(who) + " ", fileName(random()));
  }
  folvane::ScanState scan;
  scan.startText = " 01-02-1994 10:00:00";
  scan.endText = "-03-1994 23:59:59";
  scan.fileTotal = static_cast<long long>(kUploads);

  const fs::path folder = fs::temp_directory_path() /
                          ("folvane-report-bench-" + std::to_string(std::random_device()()));
  fs::create_directories(folder);
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  NullTerminal terminal;
  folvane::Environment env;
  env.fileSystem = &folvane::hostFileSystem();
  env.terminal = &terminal;
  folvane::setEnvironment(env);
  folvane::setUpConsole(terminal);

  for (auto _ : state) {
    folvane::openFile("O", folvane::kReportFileNumber, "REPORT.TXT");
    folvane::writeReport(scan, table.placeHeld(), "REPORT.TXT");
    folvane::closeAll();
  }
  const auto bytes = static_cast<std::int64_t>(fs::file_size(folder / "REPORT.TXT"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kUploads));
  state.counters["report MB"] = static_cast<double>(bytes) / 1e6;

  folvane::resetRunState();
  fs::current_path(before);
  fs::remove_all(folder);
}
BENCHMARK(BM_WriteReportOfOneMillionUploads)
    ->Arg(1'000)
    ->Arg(250'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
