// Numbers of the program's own logic: single-precision values, and the
// conversions between them, the 16-bit integers the services take and
// their printed form.
#pragma once

#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace folvane {

using Number = float;

inline constexpr int kIntegerMin = -32768;
inline constexpr int kIntegerMax = 32767;

// Every 16-bit integer is exact as a Number.
constexpr Number toNumber(int i) noexcept { return static_cast<Number>(i); }

// Rounds half to even (20.5 -> 20, 21.5 -> 22); error 6 when the rounded
// value lies outside -32,768..32,767.
int toInteger(Number x, CallSite site = CallSite::current());

// The sign character and the 7-significant-digit form of a number: what a
// print item of it shows before its trailing blank.
Text numberText(Number value);

}  // namespace folvane
