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

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "platform/text_win32.h"

namespace folvane {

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
    std::string bytes = bytesFromWide(value);
    for (char& c : bytes) {
      if (c == '\\') c = '/';
    }
    env.driveVariables[letter] = std::move(bytes);
  }
  return env;
}

}  // namespace folvane
