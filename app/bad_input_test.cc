// Bad callers logs end to end: random bytes, mutations of the sample log,
// huge lines, NULs, lone carriage returns, Ctrl-Z anywhere, more uploaders
// and files than the table's capacity. Every run must end normally (status
// 0, the report written) or with an error stop (its number as the status,
// its message as the last line); never crash or hang; never change the log;
// and a run that stops leaves the report without a byte of a report.
//
// Most runs are made in this process; a few of the largest also with the
// built program, under a time limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/file_system_memory_fake.h"
#include "runtime/console.h"
#include "runtime/file_channels.h"
#include "runtime/run_time_error.h"
#include "tests/support/host_process.h"
#include "tests/support/in_process_run.h"
#include "tests/support/memory_files.h"
#include "tests/support/run_state.h"
#include "tests/support/temp_folder.h"

namespace folvane {
namespace {

namespace fs = std::filesystem;

using testsupport::readFile;
using testsupport::writeFile;

struct BadLog {
  std::string name;
  std::string bytes;
  int expected = -1;  // the status when it is known; -1: any allowed ending
};

const std::string kSample = readFile(FOLVANE_SOURCE_DIR "/examples/CALLERS.LOG");

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string header(int caller) {
  return "******************** CALLER #" + std::to_string(caller) + " ********************\r\n";
}

// Logs whose ending is known from the rules, and some whose ending is not.
std::vector<BadLog> specialLogs() {
  std::vector<BadLog> logs;
  const std::string line40000(40000, 'X');
  logs.push_back({"a line of 40,000 bytes", "FIRST\r\n" + line40000 + "\r\nLAST\r\n", 5});
  logs.push_back({"a line of 32,766 bytes", "FIRST\r\n" + std::string(32766, 'Y') + "\r\nEND\r\n",
                  kExitNormal});
  logs.push_back(
      {"a line of 32,767 bytes", "FIRST\r\n" + std::string(32767, 'Y') + "\r\nEND\r\n", 5});
  logs.push_back({"a megabyte without a line end", std::string(1 << 20, 'Z'), 5});
  logs.push_back({"a quote never closed", "\"" + kSample, -1});
  logs.push_back({"a megabyte of commas", std::string(1 << 20, ','), kExitNormal});
  logs.push_back({"a megabyte of blanks", std::string(1 << 20, ' '), 62});
  logs.push_back({"a megabyte of line ends", std::string(1 << 20, '\n'), kExitNormal});
  logs.push_back({"a megabyte of carriage returns", std::string(1 << 20, '\r'), kExitNormal});
  logs.push_back({"a megabyte of NULs", std::string(1 << 20, '\0'), kExitNormal});
  logs.push_back({"empty", "", 62});
  logs.push_back({"Ctrl-Z first", "\x1a" + kSample, 62});
  logs.push_back({"Ctrl-Z after the last line end", kSample + "\x1a\x1a trailing", kExitNormal});
  logs.push_back({"lone carriage returns", replaceAll(kSample, "\r\n", "\r"), kExitNormal});
  logs.push_back({"line feeds only", replaceAll(kSample, "\r\n", "\n"), -1});
  std::string nuls;
  for (char c : kSample) nuls += std::string(1, c) + '\0';
  logs.push_back({"a NUL after every byte", nuls, kExitNormal});
  logs.push_back({"bytes above 127", replaceAll(kSample, "A", "\xC4\x80\xFF"), -1});
  logs.push_back({"ends on a caller header", kSample + header(9999), 62});

  // More uploaders than the table's 100 slots, more files than 50 a slot.
  std::string many = "*** This callers log was started Feb 01 1995 00:00:01. <<<\r\n";
  for (int caller = 1; caller <= 250; ++caller) {
    many += header(caller) + "CALLER " + std::to_string(caller) + " called at 01:00\r\n";
    many += "Uploaded F" + std::to_string(caller) + ".ZIP at 01:01, 10 bytes\r\n";
  }
  many += header(251) + "BUSY BEE called at 02:00\r\n";
  for (int file = 1; file <= 120; ++file) {
    many += "Uploaded B" + std::to_string(file) + ".ZIP at 02:01, 10 bytes\r\n";
  }
  many += "*** This callers log was ended Feb 28 1995 23:59!<<<<<<<<<<<<\r\n";
  logs.push_back({"251 uploaders, one with 120 files", many, kExitNormal});

  std::string headers;
  for (int caller = 1; caller <= 20000; ++caller) headers += header(caller) + "X called\r\n";
  logs.push_back({"20,000 callers without uploads", headers + "Bye\r\n", kExitNormal});

  // Ctrl-Z and the other bytes that the item rule treats apart, at many
  // places of the sample log.
  for (char special : std::string("\x1a\r\n\0,\" ", 7)) {
    for (std::size_t at = 0; at < kSample.size(); at += 97) {
      std::string log = kSample;
      log.insert(at, 1, special);
      logs.push_back({"byte " + std::to_string(static_cast<int>(special)) + " inserted at " +
                          std::to_string(at),
                      log, -1});
    }
  }
  return logs;
}

// Random bytes, and the sample log mutated at random.
std::vector<BadLog> randomLogs() {
  std::mt19937 random(20240611);
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string tokens[] = {"CALLER #",
                                "Uploaded ",
                                " called",
                                " at ",
                                ". <<<",
                                "!<<<<<<<<<<<<",
                                "This callers log was started ",
                                "This callers log was ended ",
                                "using Node",
                                "\r\n",
                                ",",
                                "\""};
  const std::string specials("\0\r\n\x1a,\" \t\xff", 9);
  std::vector<BadLog> logs;
  for (int i = 0; i < 100; ++i) {
    std::string bytes(below(i < 90 ? 3000 : 300000), '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    logs.push_back({"random bytes #" + std::to_string(i), bytes, -1});
  }
  for (int i = 0; i < 1000; ++i) {
    std::string log = kSample;
    for (std::size_t edits = 1 + below(8); edits > 0; --edits) {
      const std::size_t at = below(log.size() + 1);
      switch (below(6)) {
        case 0:
          if (at < log.size()) log[at] = static_cast<char>(random());
          break;
        case 1:
          log.insert(at, 1, specials[below(specials.size())]);
          break;
        case 2:
          log.erase(at, below(200));
          break;
        case 3:
          log.insert(at, log.substr(below(log.size()), below(400)));
          break;
        case 4:
          log.insert(at, tokens[below(std::size(tokens))]);
          break;
        case 5:
          log.insert(at, std::string(below(5000), static_cast<char>(random())));
          break;
      }
    }
    logs.push_back({"mutated sample #" + std::to_string(i), log, -1});
  }
  return logs;
}

// Ends the whole test program if one run takes far too long: a hang must
// not wait for the test runner's own time limit.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "bad input: a run did not end: %s\n", current_.c_str());
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  void watch(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = what;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::string current_;
  std::thread thread_;
};

class BadInput : public testsupport::RunStateTest {
 protected:
  struct Outcome {
    int status = -1;
    std::string console;
    std::optional<std::string> report;
    std::string log;  // the log's bytes after the run
  };

  // A run in this process on files in memory.
  Outcome runInProcess(const std::string& log) {
    MemoryFileSystem memory;
    memory.workingDirectory = testsupport::kMemoryWorkingDirectory;
    memory.addFile(kLogPath, log);
    const testsupport::InProcessRun run =
        testsupport::runInProcess(memory, ClockReading{1995, 3, 4, 5, 6, 7, 0});
    Outcome outcome;
    outcome.status = run.status;
    outcome.console = run.console;
    if (const std::string* report = memory.file(kReportPath)) outcome.report = *report;
    outcome.log = *memory.file(kLogPath);
    return outcome;
  }

  // The ways a run may end, and what each leaves behind.
  static void checkEnding(const BadLog& log, const Outcome& outcome) {
    SCOPED_TRACE(log.name);
    if (log.expected >= 0) {
      EXPECT_EQ(outcome.status, log.expected) << outcome.console;
    }
    const std::string& console = outcome.console;
    ASSERT_GE(console.size(), 2u);
    EXPECT_EQ(console.substr(console.size() - 2), "\r\n");
    if (outcome.status == kExitNormal) {
      EXPECT_NE(console.find("Your Upload Listing is Completed!"), std::string::npos);
      ASSERT_TRUE(outcome.report.has_value());
      EXPECT_EQ(outcome.report->rfind(std::string(19, ' ') + "Report On Files Uploaded", 0), 0u);
      EXPECT_EQ(outcome.report->substr(outcome.report->size() - 2), "\r\n");
      return;
    }
    EXPECT_NE(std::string(messageText(outcome.status)), "Unprintable error") << outcome.status;
    const std::string line =
        "\r\n" + std::string(messageText(outcome.status)) + " in module FOLVANE  at address ";
    const std::size_t at = console.rfind(line);
    ASSERT_NE(at, std::string::npos)
        << console.substr(console.size() > 400 ? console.size() - 400 : 0);
    EXPECT_EQ(console.size(), at + line.size() + 9 + 2);
    // Every failure of a log comes while it is read, before the report has
    // received a byte: the new report file is left empty.
    EXPECT_EQ(outcome.report, std::optional<std::string>("")) << outcome.status;
  }

  const std::string kLogPath = testsupport::kMemoryWorkingDirectory + "/CALLERS.LOG";
  const std::string kReportPath = testsupport::kMemoryWorkingDirectory + "/UPLOADS.TXT";
  // The built program's folder.
  testsupport::TempFolder folder_{"folvane-bad-"};
  const fs::path dir_ = folder_.path();
};

TEST_F(BadInput, EveryRunEndsNormallyOrWithAnErrorStop) {
  std::vector<BadLog> logs = specialLogs();
  for (BadLog& log : randomLogs()) logs.push_back(std::move(log));
  Watchdog watchdog(std::chrono::seconds(120));
  int normal = 0;
  int stopped = 0;
  for (const BadLog& log : logs) {
    watchdog.watch(log.name);
    const Outcome outcome = runInProcess(log.bytes);
    checkEnding(log, outcome);
    EXPECT_EQ(outcome.log, log.bytes) << log.name << ": the log was changed";
    (outcome.status == kExitNormal ? normal : stopped) += 1;
    if (HasFailure()) break;
  }
  std::cout << "[ figures  ] " << logs.size() << " bad logs: " << normal << " ended normally, "
            << stopped << " with an error stop\n";
}

// The built program on the largest of them, with a time limit: it ends by
// itself, with the status of the same run in this process, and says nothing
// on standard error.
TEST_F(BadInput, TheProgramEndsOnTheLargestInTime) {
  std::mt19937 random(7);
  std::string noise(3 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::vector<BadLog> logs = {
      {"a line of 40,000 bytes", "FIRST\r\n" + std::string(40000, 'X') + "\r\nLAST\r\n", 5},
      {"three megabytes of random bytes", noise, -1},
      {"lone carriage returns", replaceAll(kSample, "\r\n", "\r"), kExitNormal},
      {"Ctrl-Z in the middle", kSample.substr(0, 700) + "\x1a" + kSample.substr(700), -1},
  };
  for (const BadLog& log : logs) {
    SCOPED_TRACE(log.name);
    const int inProcess = runInProcess(log.bytes).status;
    writeFile(dir_ / "CALLERS.LOG", log.bytes);
    const int status =
        testsupport::runBuiltProgram(FOLVANE_BINARY, {.folder = dir_,
                                                      .arguments = "/I CALLERS.LOG /O UPLOADS.TXT",
                                                      .input = {},
                                                      .console = "console.txt",
                                                      .errors = "stderr.txt",
                                                      .timeLimitSeconds = 60});
    ASSERT_NE(status, -1) << "the program did not run";
    EXPECT_NE(status, 124) << "timed out";
    EXPECT_EQ(status, inProcess);
    if (log.expected >= 0) {
      EXPECT_EQ(status, log.expected);
    }
    EXPECT_EQ(readFile(dir_ / "stderr.txt"), "");
    EXPECT_EQ(readFile(dir_ / "CALLERS.LOG"), log.bytes);
  }
}

}  // namespace
}  // namespace folvane
