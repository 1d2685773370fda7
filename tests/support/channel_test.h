// Test support for the channel tests: every test runs in a fresh temporary
// folder that is the working directory, with the host file system behind a
// fault injector, and with a clean run state.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/environment.h"
#include "platform/file_system_fake.h"
#include "platform/terminal_fake.h"
#include "runtime/console.h"
#include "runtime/run_time_error.h"
#include "tests/support/run_state.h"
#include "tests/support/temp_folder.h"

namespace folvane::testsupport {

class ChannelTest : public ::testing::Test {
 protected:
  ChannelTest() : fs_(hostFileSystem()) {}

  void SetUp() override {
    clearRunState();
    Environment env;
    env.fileSystem = &fs_;
    setEnvironment(env);
  }

  void TearDown() override {
    clearRunState();
    setEnvironment(Environment{});
  }

  void put(const std::string& name, const std::string& bytes) { writeFile(folder_ / name, bytes); }
  std::string get(const std::string& name) { return readFile(folder_ / name); }
  bool exists(const std::string& name) { return std::filesystem::exists(folder_ / name); }

  FaultInjectingFileSystem fs_;
  TempFolder temp_{"folvane-channels-"};
  const std::filesystem::path folder_ = temp_.path();
  WorkingDirectory workingDirectory_{folder_};
};

// A channel test with the console on a fake terminal that takes break
// requests, as during a run.
class ChannelBreakTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    setUpConsole(terminal_);
  }
  // Whether the action raised the break.
  static bool breaks(const std::function<void()>& action) {
    try {
      action();
    } catch (const RunTimeError& error) {
      return error.kind() == ErrorKind::breakKey;
    }
    return false;
  }
  FakeTerminal terminal_;
};

}  // namespace folvane::testsupport
