#include "runtime/number.h"

#include <cmath>

namespace folvane {

int toInteger(Number x, CallSite site) {
  // nearbyint rounds in the default mode, round-half-to-even, without
  // raising the inexact flag.
  const double rounded = std::nearbyint(static_cast<double>(x));
  if (!(rounded >= kIntegerMin && rounded <= kIntegerMax)) raiseError(err::overflow, site);
  return static_cast<int>(rounded);
}

}  // namespace folvane
