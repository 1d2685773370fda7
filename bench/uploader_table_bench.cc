// The uploader table's cost per upload: many distinct uploaders (the index
// lookup and a new slot each time), many files of one uploader (appending
// to one slot), and uploads as a callers log has them (callers who upload
// one to three files in a row, each a random one of many uploaders). All
// must grow linearly with the number of uploads. And the cost of freeing a
// table at the end of a run.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/uploader_table.h"

namespace {

// Distinct names in the board's style: upper-case words and a trailing blank,
// as the scanner cuts them.
const std::vector<std::string>& distinctNames() {
  static const std::vector<std::string> names = [] {
    static const char* const kFirst[] = {"JOHN",  "MARY",  "ROBERT", "LINDA", "JAMES", "SUSAN",
                                         "DAVID", "KAREN", "MIKE",   "LISA",  "STEVE", "NANCY"};
    static const char* const kLast[] = {"SMITH",  "JONES",  "BROWN",   "MILLER", "WILSON", "MOORE",
                                        "TAYLOR", "THOMAS", "JACKSON", "WHITE",  "HARRIS", "CLARK"};
    std::vector<std::string> out;
    out.reserve(1'000'000);
    for (std::size_t i = 0; out.size() < 1'000'000; ++i) {
      std::string middle;
      for (std::size_t m = i / 144; m > 0; m /= 26) middle += static_cast<char>('A' + m % 26);
      out.push_back(std::string(kFirst[i % 12]) + " " + middle + (middle.empty() ? "" : " ") +
                    kLast[i / 12 % 12] + " ");
    }
    return out;
  }();
  return names;
}

// 8.3 file names, mostly distinct.
const std::vector<std::string>& fileNames() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    out.reserve(1'000'000);
    for (std::size_t i = 0; i < 1'000'000; ++i) {
      std::string stem;
      for (std::size_t m = i * 2654435761u % 308915776u; stem.size() < 6; m /= 26) {
        stem += static_cast<char>('A' + m % 26);
      }
      out.push_back(stem + (i % 2 ? ".ZIP" : ".ARJ"));
    }
    return out;
  }();
  return files;
}

void BM_InsertDistinctUploaders(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto& names = distinctNames();
  const auto& files = fileNames();
  for (auto _ : state) {
    folvane::UploaderTable table;
    for (std::size_t i = 0; i < n; ++i) table.addUpload(names[i], files[i]);
    benchmark::DoNotOptimize(table.placeHeld().uploaderCount());
    state.PauseTiming();  // the table's destruction is not an upload
    { folvane::UploaderTable gone = std::move(table); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InsertDistinctUploaders)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_InsertFilesOfOneUploader(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto& files = fileNames();
  const std::string name = "JOHN DOE ";
  for (auto _ : state) {
    folvane::UploaderTable table;
    for (std::size_t i = 0; i < n; ++i) table.addUpload(name, files[i]);
    benchmark::DoNotOptimize(table.placeHeld().count(1));
    state.PauseTiming();
    { folvane::UploaderTable gone = std::move(table); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InsertFilesOfOneUploader)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Callers who upload one to three files in a row, each caller one of a
// given number of uploaders: the pattern of a callers log.
void fillLikeALog(folvane::UploaderTable& table, std::size_t uploads, std::size_t uploaders) {
  const auto& names = distinctNames();
  const auto& files = fileNames();
  std::mt19937_64 random(1994);
  for (std::size_t i = 0; i < uploads;) {
    const std::string& name = names[random() % uploaders];
    for (std::size_t n = 1 + random() % 3; n > 0 && i < uploads; --n, ++i) {
      table.addUpload(name, files[i]);
    }
  }
}

void BM_InsertUploadsOfALog(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    folvane::UploaderTable table;
    fillLikeALog(table, n, n / 2);
    benchmark::DoNotOptimize(table.placeHeld().uploaderCount());
    state.PauseTiming();
    { folvane::UploaderTable gone = std::move(table); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InsertUploadsOfALog)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Freeing the table of a 256 MiB log of 300,000 uploaders (600,000 uploads).
void BM_FreeTableOf300000Uploaders(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<folvane::UploaderTable>();
    fillLikeALog(*table, 600'000, 300'000);
    state.ResumeTiming();
    table.reset();
  }
}
BENCHMARK(BM_FreeTableOf300000Uploaders)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
