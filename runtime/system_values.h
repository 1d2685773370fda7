// The three values the program reads from the system: the command tail and
// the local date and time of day.
#pragma once

#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace folvane {

// The process arguments joined with one blank between each two, leading
// blanks dropped, cut at the first CR or NUL, a..z turned into A..Z; blanks
// at the end stay.
Text readCommandTail(CallSite site = CallSite::current());

// 'mm-dd-yyyy' of the local date.
Text currentDate(CallSite site = CallSite::current());

// 'hh:mm:ss' of the local time, rounded to the nearest second; the last half
// second of a day shows as 23:59:59, since the date is read separately and
// still names the ending day.
Text currentTime(CallSite site = CallSite::current());

}  // namespace folvane
