/*
 * Keeps one environment in a function-local static, built on first use and replaced whole by
 * setEnvironment.
 */
#include "platform/environment.h"

#include <utility>

namespace folvane {

namespace {
Environment& current() {
  static Environment env;
  return env;
}
}  // namespace

Environment& environment() { return current(); }

void setEnvironment(Environment env) { current() = std::move(env); }

}  // namespace folvane
