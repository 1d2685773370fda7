// Conversions between this program's bytes (code page 437) and the UTF-16
// text of the Windows API, for the Windows host layer only.
#pragma once

#include <string>
#include <string_view>

namespace folvane {

// Code page 437 bytes as UTF-16; every byte has its character.
std::wstring wideFromBytes(std::string_view bytes);

// UTF-16 as code page 437 bytes; a character that code page 437 lacks
// becomes "?" (never a look-alike).
std::string bytesFromWide(std::wstring_view wide);

}  // namespace folvane
