// The one failure type of the run. A service that cannot do its job throws a
// RunTimeError; nothing between the service and the top of the program
// catches it, and the top turns it into the error stop.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>

namespace folvane {

// Where the program's own logic called the service that failed. Public
// services take it as a defaulted last argument, so the place is the call in
// app/ code; a service that calls another service hands its own site on.
using CallSite = std::source_location;

// The error address: the "SSSS:OOOO" that the error line shows after "at
// address". It is the place of the failing call in this build: SSSS stands
// for the call's source file (its name without folders, hashed to 16 bits),
// OOOO is the call's line in that file, both four upper-case hex digits. It
// points a developer at the call; it is no part of the program's interface.
// Any change to a source file may move its calls and so their addresses,
// which may therefore differ from one version to the next: no code is laid
// out to keep an address, and tests check its form, not its value.
std::string placeText(const CallSite& site);

enum class ErrorKind {
  error,          // an error number 1..255 with its catalogue text
  breakKey,       // Ctrl-C during keyboard entry
  startUpFailure  // the system cannot run the program at all
};

class RunTimeError : public std::exception {
 public:
  RunTimeError(ErrorKind kind, int number, CallSite site) noexcept
      : kind_(kind), number_(number), site_(site) {}

  ErrorKind kind() const noexcept { return kind_; }
  // The error number for ErrorKind::error, 0 otherwise.
  int number() const noexcept { return number_; }
  const CallSite& site() const noexcept { return site_; }
  const char* what() const noexcept override;

 private:
  ErrorKind kind_;
  int number_;
  CallSite site_;
};

// Throws the error with that number; never returns.
[[noreturn]] void raiseError(int number, CallSite site = CallSite::current());

// The catalogue text of an error number; "Unprintable error" for a number
// without a row.
const char* messageText(int number) noexcept;

// The other fixed texts of the error stop and the keyboard entry.
inline constexpr char kRedoFromStart[] = "Redo from start";
inline constexpr char kHitAnyKey[] = "Hit any key to return to system";
inline constexpr char kBreakText[] = "*Break*";
inline constexpr char kStartUpFailureText[] = "Requires DOS 2.10 or later";

// Error numbers the services raise, named where code tests for them.
namespace err {
inline constexpr int illegalFunctionCall = 5;
inline constexpr int overflow = 6;
inline constexpr int outOfMemory = 7;
inline constexpr int outOfStringSpace = 14;
inline constexpr int badFileNameOrNumber = 52;
inline constexpr int fileNotFound = 53;
inline constexpr int badFileMode = 54;
inline constexpr int fileAlreadyOpen = 55;
inline constexpr int deviceIoError = 57;
inline constexpr int diskFull = 61;
inline constexpr int inputPastEnd = 62;
inline constexpr int badFileName = 64;
inline constexpr int tooManyFiles = 67;
inline constexpr int deviceUnavailable = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int diskNotReady = 71;
inline constexpr int diskMediaError = 72;
inline constexpr int pathFileAccessError = 75;
inline constexpr int pathNotFound = 76;
}  // namespace err

}  // namespace folvane
