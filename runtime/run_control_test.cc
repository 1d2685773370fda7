#include "runtime/run_control.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/environment.h"
#include "platform/file_system_memory_fake.h"
#include "platform/terminal_fake.h"
#include "runtime/run_state.h"
#include "tests/support/run_state.h"

namespace folvane {
namespace {

int missingLog() { raiseError(err::fileNotFound); }

// The key pause after an error stop: at a terminal both ways, also one that
// shows text only; never with either way redirected, nor in a background
// job, whose keys are the shell's.
class RunControlTest : public testsupport::RunStateTest {};

TEST_F(RunControlTest, KeyPauseOnlyAtATerminalInTheForeground) {
  const struct {
    const char* name;
    bool input, output, screen, background;
    bool pause;
  } cases[] = {
      {"terminal", true, true, true, false, true},
      {"terminal without a screen", true, true, false, false, true},
      {"background job", true, true, true, true, false},
      {"background job, no screen", true, true, false, true, false},
      {"input redirected", false, true, true, false, false},
      {"output redirected", true, false, true, false, false},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    FakeTerminal terminal;
    terminal.inputIsTerminal = c.input;
    terminal.outputIsTerminal = c.output;
    terminal.outputIsScreen = c.screen;
    terminal.background = c.background;
    setEnvironment(Environment{&files, &terminal, nullptr, {}, {}});
    const int status = runProgram(missingLog);
    setEnvironment(Environment{});
    resetRunState();
    EXPECT_EQ(status, err::fileNotFound) << c.name;
    const std::string shown = terminal.output + terminal.screen.log();
    EXPECT_NE(shown.find("File not found"), std::string::npos) << c.name;
    EXPECT_EQ(shown.find(kHitAnyKey) != std::string::npos, c.pause) << c.name;
    // The pause throws away the keys typed before it, then waits.
    EXPECT_EQ(terminal.discards, c.pause ? 1 : 0) << c.name;
  }
}

}  // namespace
}  // namespace folvane
