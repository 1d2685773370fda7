// The process environment on Windows. The arguments come from the UTF-16
// command line (GetCommandLineW split by CommandLineToArgvW) and are turned
// into code page 437 bytes, the bytes this program works in everywhere: its
// screen glyphs, its keyboard entry and its file names are code page 437.
// A character that code page 437 lacks becomes "?", which no file name may
// hold, so it can never select a file it does not name.
// windows.h first: shellapi.h builds on its types.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "platform/text_win32.h"

namespace folvane {

namespace {

bool isDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The folder a drive variable names, as Windows users write it: an
// absolute path with "." and ".." in it ("C:\BBS\BIN\..\LOGS", as a batch
// file's %~dp0..\LOGS expands) is resolved the way Windows resolves it, and
// a long path ("\\?\C:\BBS") is taken as the path after its prefix, as it
// stands. Any other value (a relative one) is left as it is, to be refused
// as no absolute path.
std::wstring hostFolder(const std::wstring& value) {
  constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
  if (value.starts_with(kLongPrefix)) return value.substr(kLongPrefix.size());
  const bool absolute = value.size() >= 3 && isDriveLetter(value[0]) && value[1] == L':' &&
                        (value[2] == L'\\' || value[2] == L'/');
  if (!absolute) return value;
  const DWORD size = GetFullPathNameW(value.c_str(), 0, nullptr, nullptr);
  if (size == 0) return value;
  std::wstring full(size, L'\0');
  const DWORD got = GetFullPathNameW(value.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return value;
  full.resize(got);
  return full;
}

}  // namespace

Environment hostEnvironment(int argc, char** argv) {
  (void)argc;
  (void)argv;  // in the ANSI code page, which may have lost characters
  Environment env;
  env.fileSystem = &hostFileSystem();
  env.terminal = &hostTerminal();
  env.clock = &hostClock();
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return env;
  for (int i = 1; i < count; ++i) env.arguments.push_back(bytesFromWide(words[i]));
  LocalFree(words);
  // The drive variables with the folders in the host's own form of its
  // paths ("D:/BBS", forward slashes), as the file system reports them.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::wstring name = wideFromBytes(std::string(kDriveVariablePrefix) + letter);
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) continue;
    std::wstring value(size, L'\0');
    const DWORD got = GetEnvironmentVariableW(name.c_str(), value.data(), size);
    value.resize(got < size ? got : 0);
    std::string folder = bytesFromWide(hostFolder(value));
    for (char& c : folder) {
      if (c == '\\') c = '/';
    }
    std::string asSet = bytesFromWide(value);
    if (asSet != folder) env.driveValuesAsSet[letter] = std::move(asSet);
    env.driveVariables[letter] = std::move(folder);
  }
  return env;
}

}  // namespace folvane
