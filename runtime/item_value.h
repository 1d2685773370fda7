// The value of an item: the part of the item rule that the item reader and
// keyboard entry share. Leading blanks, tabs and line feeds are dropped;
// then the value is either the bytes inside a leading double quote, or the
// bytes up to the first comma less their trailing blanks.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace folvane {

// Where the value of collected bytes lies in them.
struct ValueBounds {
  std::size_t begin;
  std::size_t end;
  std::size_t rest;  // where the bytes after the value begin
};

ValueBounds valueBounds(std::string_view collected) noexcept;

// The value of a collected item or of a typed line.
Text itemValue(std::string_view collected, CallSite site = CallSite::current());

// Whether only blanks, tabs and line feeds follow that value in the line
// (after its closing quote, or from the comma or end where a plain value
// stops). A typed line that fails this holds more than one item.
bool onlyBlanksFollowValue(std::string_view collected) noexcept;

}  // namespace folvane
