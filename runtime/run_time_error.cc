/*
 * Turns error numbers and failure kinds into fixed texts, throws the run's failure, and formats
 * the place of a failing call. what() goes through messageText for a numbered error and to a
 * constant for the other kinds. These texts are constants, so the returned pointers outlive the
 * exception.
 */
#include "runtime/run_time_error.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace folvane {

namespace {

struct CatalogueRow {
  int number;
  const char* text;
};

constexpr CatalogueRow kCatalogue[] = {
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {11, "Division by zero"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};

}  // namespace

const char* messageText(int number) noexcept {
  for (const CatalogueRow& row : kCatalogue) {
    if (row.number == number) return row.text;
  }
  return "Unprintable error";
}

const char* RunTimeError::what() const noexcept {
  switch (kind_) {
    case ErrorKind::error:
      return messageText(number_);
    case ErrorKind::breakKey:
      return kBreakText;
    case ErrorKind::startUpFailure:
      return kStartUpFailureText;
  }
  // Reached only when kind_ holds none of the enumerators.
  return "Unprintable error";
}

void raiseError(int number, CallSite site) { throw RunTimeError(ErrorKind::error, number, site); }

std::string placeText(const CallSite& site) {
  // FNV-1a over the file's own name, folded to 16 bits: the same for a file
  // on every build and machine.
  std::string_view file = site.file_name();
  const std::size_t slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char c : file) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // change the hash between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  // Shift binds tighter than xor, so the upper half is folded into the lower: 0x12345678 gives
  // 0x1234 ^ 0x5678 = 0x444C.
  const unsigned segment = (hash >> 16 ^ hash) & 0xFFFFu;
  const unsigned offset = site.line() & 0xFFFFu;
  // Four digits, a colon, four digits and the terminator; the two 16-bit masks keep the text
  // within that.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

}  // namespace folvane
