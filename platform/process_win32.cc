// The process made ready on Windows. A missing standard handle (a program
// started without one) is put on the null device, so that reads and writes
// on it behave as on a redirected one. A drive with no medium or a failing
// disk is reported to the caller as a failure, never by the system's own
// "Abort, Retry, Fail" box. Windows sends no signal for a closed pipe or a
// file-size limit: those are write failures already.
#include <windows.h>

#include "platform/process.h"

namespace folvane {

ProcessStart prepareProcess() noexcept {
  ProcessStart start;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  constexpr DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD which : kStandard) {
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    if (which == STD_OUTPUT_HANDLE) start.outputClosed = true;
    const bool input = which == STD_INPUT_HANDLE;
    const HANDLE null = CreateFileW(L"NUL", input ? GENERIC_READ : GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(which, null);
  }
  return start;
}

}  // namespace folvane
