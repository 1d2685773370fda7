// Prompted keyboard entry: the prompt, one line typed and edited at the
// console, and the one item that line holds.
#pragma once

#include <string_view>

#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace folvane {

// Shows the prompt, then "?" and a blank, and takes one edited line from
// standard input; ends the console line and returns the line's value by the
// item rule of the log (blanks around a plain value dropped, a quoted value
// as it stands, typed case kept). A line that holds more than one item, or
// whose value cannot be made, brings "Redo from start" and the prompt again.
// An empty line, or one of blanks, returns the empty text.
//
// Keys come from the terminal, escape sequences decoded, or from redirected
// standard input one byte at a time with the same meanings (CR ends the
// line, LF is ignored). Raises 62 when standard input is exhausted. Ctrl-C,
// or SIGINT during the entry, leaves the cursor after the typed text and
// throws the break (ErrorKind::breakKey); the caller's break stop does the
// rest.
Text enterText(std::string_view prompt, CallSite site = CallSite::current());

}  // namespace folvane
