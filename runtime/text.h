// Texts: byte strings of 0 to 32,767 bytes that carry their length, and the
// operations with which the program searches and cuts them.
//
// Every operation is a function of its arguments and yields a new text.
// Positions are 1-based; a pattern that does not occur has the position 0.
// Counts and starts are the program's 16-bit integers; a bad one raises
// error 5 and memory that cannot be had raises error 14.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "runtime/run_time_error.h"

namespace folvane {

// Any byte value, NUL included; compared as unsigned bytes.
using Text = std::string;

inline constexpr int kMaxTextLength = 32767;

// Where `pattern` first occurs in `text`; 0 when it does not. An empty text
// gives 0 whatever the pattern; an empty pattern in a non-empty text gives 1.
int position(std::string_view text, std::string_view pattern) noexcept;

// The first / last n bytes (the whole text when n reaches past it).
Text left(std::string_view text, int n, CallSite site = CallSite::current());
Text right(std::string_view text, int n, CallSite site = CallSite::current());

// n bytes from position `start`, cut at the end of the text. n < 0 is tested
// before start < 1; both raise error 5.
Text middle(std::string_view text, int start, int n, CallSite site = CallSite::current());

int length(std::string_view text) noexcept;

// Byte-wise comparison of unsigned values; the longer text is greater when
// one is a prefix of the other.
std::strong_ordering compareText(std::string_view a, std::string_view b) noexcept;

// A copy of bytes as a new text; error 14 when there is no memory for it.
Text makeText(std::string_view bytes, CallSite site = CallSite::current());

}  // namespace folvane
