// Test support for the channel tests whose point is the host's own file
// system (its links, its locks, its permissions): every such test runs in a
// fresh temporary folder that is the working directory, with the host file
// system behind a fault injector, and with a clean run state
// (tests/support/run_state.h). Every other
// channel test keeps its files in memory (tests/support/memory_files.h).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_system_fake.h"
#include "tests/support/run_state.h"
#include "tests/support/temp_folder.h"

namespace folvane::testsupport {

class HostChannelTest : public RunStateTest {
 protected:
  HostChannelTest() : fs_(hostFileSystem()) { env_.fileSystem = &fs_; }

  void put(const std::string& name, const std::string& bytes) { writeFile(folder_ / name, bytes); }
  std::string get(const std::string& name) { return readFile(folder_ / name); }

  FaultInjectingFileSystem fs_;
  TempFolder temp_{"folvane-channels-"};
  const std::filesystem::path folder_ = temp_.path();
  WorkingDirectory workingDirectory_{folder_};
};

}  // namespace folvane::testsupport
