// Print items on the console: a screen shown through the renderer (a VT
// writer makes the bytes, a fake terminal takes them) and a redirected standard output. A few
// screens of text must cost far below what a person could notice.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/terminal.h"
#include "platform/vt_screen_writer.h"
#include "runtime/console.h"
#include "runtime/print_output.h"
#include "runtime/run_state.h"

namespace {

// Takes the bytes and counts them.
class CountingTerminal final : public folvane::Terminal, folvane::VtOutput {
 public:
  long long bytes = 0;
  bool screen = true;
  bool stdinIsTerminal() override { return false; }
  bool stdoutIsTerminal() override { return screen; }
  bool stdoutIsScreen() override { return screen; }
  bool inBackground() override { return false; }
  folvane::TerminalSize size() override { return {}; }
  void writeOutput(std::string_view out) override { bytes += static_cast<long long>(out.size()); }
  folvane::ScreenDevice& screenDevice() override { return writer_; }
  void enterRawMode() override {}
  void leaveRawMode() override {}
  int readInputByte(int) override { return kEndOfInput; }
  void discardInput() override {}
  void setInterruptIsBreak(bool) override {}
  void setBreakRequests(bool) override {}
  bool takeBreakRequest() override { return false; }
  bool takeRedrawRequest() override { return false; }
  bool queryCursor(int*, int*) override { return false; }

 private:
  void write(std::string_view out) override { writeOutput(out); }
  void setRestoreText(std::string_view) override {}
  void setSuspendText(std::string_view) override {}

  folvane::VtScreenWriter writer_{*this};
};

// One screen of a report-like summary: names, counts and zoned file names.
void printScreen() {
  using folvane::ItemSeparator;
  for (int line = 0; line < 24; ++line) {
    folvane::printText("SOME UPLOADER NAME", ItemSeparator::none);
    folvane::printText(" uploaded the following", ItemSeparator::none);
    folvane::printCount(line, ItemSeparator::none);
    folvane::printText("files:", ItemSeparator::endOfLine);
  }
}

void consoleScreens(benchmark::State& state, bool screen) {
  CountingTerminal terminal;
  terminal.screen = screen;
  folvane::setUpConsole(terminal);
  for (auto _ : state) printScreen();
  state.SetItemsProcessed(state.iterations() * 24 * 4);
  state.counters["terminal bytes per screen"] = benchmark::Counter(
      static_cast<double>(terminal.bytes) / static_cast<double>(state.iterations()));
  folvane::resetRunState();
}

void BM_ConsoleScreenShownOnATerminal(benchmark::State& state) { consoleScreens(state, true); }
void BM_ConsoleScreenRedirected(benchmark::State& state) { consoleScreens(state, false); }

BENCHMARK(BM_ConsoleScreenShownOnATerminal);
BENCHMARK(BM_ConsoleScreenRedirected);

}  // namespace
