// Test support: the error number an action raises, or kOk when it raises none.
#pragma once

#include <functional>

#include "runtime/run_time_error.h"

namespace folvane::testsupport {

inline constexpr int kOk = 0;

inline int errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunTimeError& e) {
    return e.number();
  }
  return kOk;
}

}  // namespace folvane::testsupport
