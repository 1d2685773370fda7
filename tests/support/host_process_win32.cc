// The Windows side of host_process.h: programs started by CreateProcessW
// with their standard streams on the folder's files, no shell in between;
// the stop by TerminateProcess, as Task Manager or "taskkill /F" stops a
// program.
//
// The arguments are written as a POSIX shell takes them (the tests are
// written once for every host): words split at blanks, single quotes
// keeping blanks inside a word. Each word is then quoted for the Windows
// command line so that the program's CommandLineToArgvW gets it back whole.
#include <windows.h>

#include <cwchar>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/host_process.h"

namespace folvane::testsupport {

namespace {

std::wstring wide(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, out.data(), n);
  return out;
}

// The words of a POSIX shell command line: blanks separate them, single
// quotes keep what they enclose as it stands.
std::vector<std::string> shellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : line) {
    if (quoted) {
      if (c == '\'') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '\'') {
      quoted = true;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// One word as CommandLineToArgvW takes it back: quoted when it holds a
// blank or a quote or is empty, backslashes before a quote doubled.
void appendQuoted(std::wstring& line, const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The test's own environment with the setup's variables set on top, as
// CreateProcessW takes it: NAME=value strings, each ended by a NUL, and a
// NUL after the last.
std::wstring environmentBlock(const std::map<std::string, std::string>& variables) {
  std::wstring block;
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* entry = own; entry != nullptr && *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    bool replaced = false;
    for (const auto& [name, value] : variables) {
      const std::wstring prefix = wide(name) + L"=";
      if (text.size() >= prefix.size() &&
          CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.data(),
                               static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL) {
        replaced = true;
      }
    }
    if (!replaced) {
      block += text;
      block += L'\0';
    }
  }
  if (own != nullptr) FreeEnvironmentStringsW(own);
  for (const auto& [name, value] : variables) {
    block += wide(name) + L"=" + wide(value);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

HANDLE openInherited(const std::filesystem::path& path, bool forWriting) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int runBuiltProgram(const std::string& program, const ProgramRunSetup& setup) {
  const std::wstring programPath = wide(program);
  std::wstring line;
  appendQuoted(line, programPath);
  for (const std::string& word : shellWords(setup.arguments)) {
    line += L' ';
    appendQuoted(line, wide(word));
  }
  // An empty input: the null device, which reads as no byte at all.
  const HANDLE in = setup.input.empty() ? openInherited(L"NUL", false)
                                        : openInherited(setup.folder / setup.input, false);
  const HANDLE out =
      setup.consoleClosed ? nullptr : openInherited(setup.folder / setup.console, true);
  const HANDLE err = openInherited(setup.folder / setup.errors, true);
  int status = -1;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION child{};
    const std::wstring folder = setup.folder.wstring();
    std::wstring environment = environmentBlock(setup.variables);
    if (CreateProcessW(programPath.c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &startup,
                       &child)) {
      const DWORD limit =
          setup.timeLimitSeconds > 0 ? static_cast<DWORD>(setup.timeLimitSeconds) * 1000 : INFINITE;
      if (WaitForSingleObject(child.hProcess, limit) == WAIT_TIMEOUT) {
        TerminateProcess(child.hProcess, 124);
        WaitForSingleObject(child.hProcess, INFINITE);
        status = 124;
      } else {
        DWORD code = 0;
        if (GetExitCodeProcess(child.hProcess, &code)) status = static_cast<int>(code);
      }
      CloseHandle(child.hThread);
      CloseHandle(child.hProcess);
    }
  }
  for (HANDLE h : {in, out, err}) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  return status;
}

void endByTerminateSignal() {
  TerminateProcess(GetCurrentProcess(), 1);
  ExitProcess(1);
}

}  // namespace folvane::testsupport
