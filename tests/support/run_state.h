// Test support: the fixture base of every test that touches the run's state
// (the channel table, the print layer's statement, the console). The run's
// state is reset (resetRunState, runtime/run_state.h) before and after each
// test, and the environment that the fixture fills in (env_, in its
// constructor) is in place during it; an empty one is put back after it.
#pragma once

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "runtime/run_state.h"

namespace folvane::testsupport {

class RunStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunState();
    setEnvironment(env_);
  }
  void TearDown() override {
    resetRunState();
    setEnvironment(Environment{});
  }

  Environment env_;
};

}  // namespace folvane::testsupport
