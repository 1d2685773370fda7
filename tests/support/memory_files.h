// Test support for tests that need files but not the disk: the files live
// in a MemoryFileSystem whose working directory is a folder of its own
// ("/BBS", or "C:/BBS" on a host with drive letters), seen through a fault
// injector, with a clean run state before and after every test
// (tests/support/run_state.h).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/file_system.h"
#include "platform/file_system_fake.h"
#include "platform/file_system_memory_fake.h"
#include "platform/terminal_fake.h"
#include "runtime/console.h"
#include "runtime/run_time_error.h"
#include "tests/support/run_state.h"

namespace folvane::testsupport {

// The working directory of the memory file system, as the host would name
// it.
inline const std::string kMemoryWorkingDirectory = kHostHasDriveLetters ? "C:/BBS" : "/BBS";

class MemoryFilesTest : public RunStateTest {
 protected:
  MemoryFilesTest() : fs_(memory_) {
    memory_.workingDirectory = kMemoryWorkingDirectory;
    memory_.addDirectory(kMemoryWorkingDirectory);
    env_.fileSystem = &fs_;
  }

  // A file in the working directory, by its name there.
  static std::string pathOf(const std::string& name) {
    return kMemoryWorkingDirectory + "/" + name;
  }
  void put(const std::string& name, const std::string& bytes) {
    memory_.addFile(pathOf(name), bytes);
  }
  // The file's bytes, empty when there is none.
  std::string get(const std::string& name) const {
    const std::string* bytes = memory_.file(pathOf(name));
    return bytes != nullptr ? *bytes : std::string();
  }
  bool exists(const std::string& name) const { return memory_.file(pathOf(name)) != nullptr; }

  MemoryFileSystem memory_;
  FaultInjectingFileSystem fs_;
};

// The same with the console on a fake terminal that takes break requests,
// as during a run.
class MemoryFilesBreakTest : public MemoryFilesTest {
 protected:
  void SetUp() override {
    MemoryFilesTest::SetUp();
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
