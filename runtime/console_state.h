// The console's state of one run, as the run state holds it
// (runtime/run_state.h). Only runtime/console.cc reads or writes it.
#pragma once

#include <memory>

namespace folvane {

class ScreenModel;
class ScreenRenderer;
class Terminal;

struct ConsoleState {
  static constexpr int kDefaultRows = 25;
  static constexpr int kDefaultColumns = 80;

  // The special members are in runtime/console.cc, where the screen's
  // types are whole.
  ConsoleState() noexcept;
  ~ConsoleState();
  ConsoleState& operator=(ConsoleState&& other) noexcept;

  Terminal* terminal = nullptr;
  bool stdinConsole = false;
  bool stdoutConsole = false;
  int rows = kDefaultRows;
  int columns = kDefaultColumns;
  std::unique_ptr<ScreenModel> screen;  // only with a terminal on standard output
  std::unique_ptr<ScreenRenderer> renderer;
  int redirectedPosition = 0;  // redirected: the position, counted in 8 bits
};

}  // namespace folvane
