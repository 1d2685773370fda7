// Speed of reading the callers log item by item: readItem and endOfFile over
// a large synthetic log in a temporary folder (cached by the first pass),
// and the scanner's way of passing over the items without a marker.
// Reports MB/s (10^6 bytes per second) of log read.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "runtime/file_channels.h"
#include "runtime/item_reader.h"

namespace folvane {
namespace {

constexpr std::size_t kLogBytes = 64u << 20;

// A callers log in the board's style: CRLF lines, some with commas.
std::string makeLog() {
  static const char* const kNames[] = {"JOHN DOE",    "MARY SMITH",  "ROBERT JONES", "LINDA BROWN",
                                       "JAMES WHITE", "SUSAN CLARK", "DAVID MILLER", "KAREN DAVIS"};
  static const char* const kFiles[] = {"GAME.ZIP",   "DOOM2.ZIP",  "UTILS.ARJ", "PICS.LZH",
                                       "README.TXT", "TETRIS.EXE", "NEWS.ZIP"};
  std::mt19937 random(1994);
  std::string log = "This callers log was started on 01-02-1994 at 00:00:01. <<<\r\n";
  log.reserve(kLogBytes + 4096);
  for (unsigned caller = 1; log.size() < kLogBytes; ++caller) {
    const std::string name = kNames[random() % std::size(kNames)];
    const unsigned minute = caller % 60;
    const std::string time = "10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute);
    log += "CALLER #" + std::to_string(caller) + "\r\n";
    log += name + " called at " + time + " on 01-02-1994\r\n";
    log += "     Connected at 14400 baud, ANSI graphics\r\n";
    log += "Read messages in conference 1, 12 new\r\n";
    const unsigned uploads = static_cast<unsigned>(random() % 3);
    for (unsigned i = 0; i < uploads; ++i) {
      log += "Uploaded " + std::string(kFiles[random() % std::size(kFiles)]) + " at " + time +
             ", " + std::to_string(random() % 2000000) + " bytes\r\n";
    }
    log += "Downloaded " + std::string(kFiles[random() % std::size(kFiles)]) + " at " + time +
           ", " + std::to_string(random() % 2000000) + " bytes\r\n";
    log += "Logged off at " + time + "\r\n\r\n";
  }
  log += "This callers log was ended on 01-03-1994 at 00:00:01!<<<<<<<<<<<<\r\n";
  return log;
}

// The log on disk for the whole run, in a folder that is the working
// directory while a benchmark reads it.
class LogFolder {
 public:
  LogFolder() {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() / ("fvb" + std::to_string(random()));
    std::filesystem::create_directory(folder_);
    const std::string log = makeLog();
    bytes_ = log.size();
    std::ofstream(folder_ / "CALLERS.LOG", std::ios::binary) << log;
  }
  ~LogFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& folder() const { return folder_; }
  std::size_t bytes() const { return bytes_; }

 private:
  std::filesystem::path folder_;
  std::size_t bytes_ = 0;
};

const LogFolder& logFolder() {
  static const LogFolder folder;
  return folder;
}

template <typename ReadOne>
void readWholeLog(benchmark::State& state, ReadOne readOne) {
  const LogFolder& log = logFolder();
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(log.folder());
  Environment env;
  env.fileSystem = &hostFileSystem();
  setEnvironment(env);
  std::int64_t items = 0;
  for (auto _ : state) {
    openFile("I", 1, "CALLERS.LOG");
    while (endOfFile(1) == 0) {
      readOne();
      ++items;
    }
    closeAll();
  }
  std::filesystem::current_path(previous);
  const double bytes = static_cast<double>(log.bytes()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
  state.counters["items/s"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate);
}

// The caller keeps one text and readItem fills it: no allocation per item.
void BM_ReadItemIntoText(benchmark::State& state) {
  Text item;
  readWholeLog(state, [&] {
    readItem(1, item);
    benchmark::DoNotOptimize(item.data());
  });
}
BENCHMARK(BM_ReadItemIntoText)->Unit(benchmark::kMillisecond);

// A new text per item, as `item = readItem(1)` makes one.
void BM_ReadItem(benchmark::State& state) {
  Text item;
  readWholeLog(state, [&] {
    item = readItem(1);
    benchmark::DoNotOptimize(item.data());
  });
}
BENCHMARK(BM_ReadItem)->Unit(benchmark::kMillisecond);

// As the scanner reads: the items that hold none of its markers passed over
// a buffer stretch at a time, only the others read (and counted).
void BM_ReadItemPassingOverUnmarked(benchmark::State& state) {
  static constexpr std::string_view kMarkers[] = {"CALLER #", "Uploaded",
                                                  "This callers log was ended"};
  static constexpr MarkerSet kSkip(kMarkers);
  Text storage;
  readWholeLog(state, [&] {
    if (skipItemsWithout(1, kSkip) && endOfFile(1) != 0) return;
    benchmark::DoNotOptimize(readItemView(1, storage).data());
  });
}
BENCHMARK(BM_ReadItemPassingOverUnmarked)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace folvane
