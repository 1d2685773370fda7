// The host terminal on Windows: the console of the process, or whatever its
// standard input and output are redirected to.
//
// Screen. The screen device is the console's own
// (platform/console_screen_win32.h), taken over at its first use with the
// output modes set for exact cells (no wrap at the row's end, no VT
// processing).
//
// Redirected standard output gets the bytes as they are, through WriteFile
// (no C runtime text mode adds a carriage return).
//
// Keys. ReadConsoleInputW's key events become the bytes a terminal would
// send for them (platform/console_keys.h).
//
// Ctrl-C and Ctrl-Break. While the run works with break requests on
// (setBreakRequests), processed input is on: Ctrl-C goes to the console
// control handler (platform/console_control_win32.h), which requests the
// break. Otherwise in raw mode (at a prompt, at the key pause) processed
// input is off, so Windows hands Ctrl-C over as the key code 3 in order
// with the other keys; wine and Ctrl-Break still go to the handler, which
// then queues a key 3 behind the keys typed so far (at a prompt it is the
// interrupt of readInputByte). The console's modes and the screen are put
// back on every way out, there and by leaveRawMode.
#include <windows.h>

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

#include "platform/console_control_win32.h"
#include "platform/console_keys.h"
#include "platform/console_screen_win32.h"
#include "platform/terminal.h"

namespace folvane {

namespace {

namespace vk = virtual_key;
static_assert(vk::kEscape == VK_ESCAPE && vk::kPageUp == VK_PRIOR && vk::kPageDown == VK_NEXT &&
              vk::kEnd == VK_END && vk::kHome == VK_HOME && vk::kLeft == VK_LEFT &&
              vk::kUp == VK_UP && vk::kRight == VK_RIGHT && vk::kDown == VK_DOWN &&
              vk::kInsert == VK_INSERT && vk::kDelete == VK_DELETE && vk::kF1 == VK_F1 &&
              vk::kF12 == VK_F12);

// Marks a Ctrl-C in the queue of keys: read as the interrupt at a prompt.
constexpr int kQueuedInterrupt = -100;
// How often a wait for a key looks at the window's size.
constexpr DWORD kResizeLookMs = 200;
// How often the run looks at it between its own steps (takeRedrawRequest,
// asked at every block read or written): asking the console is a round
// trip to it (under wine to its server), which at every 64 KiB block made
// a run at a console several times slower than a redirected one; a resize
// is still drawn well within a glance.
constexpr ULONGLONG kRedrawLookMs = 100;
// How long a write waits before a cancel of it means an output that does
// not drain (see writeOutput).
constexpr ULONGLONG kStalledOutputMs = 100;

constinit console_control::ConsoleState& g = console_control::state;
ConsoleScreen gScreen;

void putScreenBack() noexcept { gScreen.putBack(); }

void installHandlers() {
  g.putScreenBack = putScreenBack;
  console_control::installConsoleHandlers();
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The bytes a terminal sends for one key event, into the key queue.
void appendKeyEvent(std::deque<int>& out, const KEY_EVENT_RECORD& record, ConsoleKeyBytes& keys) {
  const DWORD state = record.dwControlKeyState;
  ConsoleKeyEvent event;
  event.keyDown = record.bKeyDown != FALSE;
  event.virtualKey = record.wVirtualKeyCode;
  event.character = static_cast<char16_t>(record.uChar.UnicodeChar);
  event.ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  event.alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  event.repeat = record.wRepeatCount;
  std::string bytes;
  keys.append(bytes, event);
  for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
}

class HostTerminal final : public Terminal {
 public:
  // The control handler from the start, so that Ctrl-C ends even a run
  // with both standard streams redirected with the status 130.
  HostTerminal() {
    g.in = GetStdHandle(STD_INPUT_HANDLE);
    g.out = GetStdHandle(STD_OUTPUT_HANDLE);
    installHandlers();
  }

  bool stdinIsTerminal() override {
    if (stdinTerminal_ < 0) stdinTerminal_ = isConsole(g.in) ? 1 : 0;
    return stdinTerminal_ == 1;
  }

  bool stdoutIsTerminal() override {
    if (stdoutTerminal_ < 0) stdoutTerminal_ = isConsole(g.out) ? 1 : 0;
    return stdoutTerminal_ == 1;
  }

  // The console is drawn through its own calls, never by escape sequences:
  // TERM plays no part here.
  bool stdoutIsScreen() override { return stdoutIsTerminal(); }

  // Windows has no job control.
  bool inBackground() override { return false; }

  TerminalSize size() override {
    if (!stdoutIsTerminal()) return {};
    prepareScreen();
    if (!gScreen.attached()) return {};
    return {gScreen.rows(), gScreen.columns()};
  }

  // A write that the break or the interrupt of a prompt cancelled after
  // it had waited kStalledOutputMs, or that the interrupt cancelled at a
  // prompt, met an output that does not drain: the output gets nothing
  // more (the stop never waits for it).
  void writeOutput(std::string_view bytes) override {
    if (outputStalled_) return;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const DWORD ask = left > 0x10000 ? 0x10000 : static_cast<DWORD>(left);
      DWORD n = 0;
      const ULONGLONG start = GetTickCount64();
      g.outputCancelled = false;
      g.outputWaiting = true;
      const BOOL written = WriteFile(g.out, p, ask, &n, nullptr);
      g.outputWaiting = false;
      if (!written && GetLastError() == ERROR_OPERATION_ABORTED &&
          (g.outputCancelled.load() || GetTickCount64() - start >= kStalledOutputMs)) {
        outputStalled_ = true;
      }
      // A refused write (a closed pipe) drops the bytes; the run goes on.
      if (!written || n == 0) return;
      p += n;
      left -= n;
    }
  }

  void enterRawMode() override {
    if (!stdinIsTerminal() || g.rawActive.load()) return;
    DWORD mode = 0;
    if (!GetConsoleMode(g.in, &mode)) return;
    installHandlers();
    g.savedInputMode = mode;
    g.putBack = false;
    g.rawActive = true;
    if (!SetConsoleMode(g.in, rawInputMode())) g.rawActive = false;
  }

  void leaveRawMode() override {
    if (!g.rawActive.exchange(false)) return;
    SetConsoleMode(g.in, g.savedInputMode);
    FlushConsoleInputBuffer(g.in);
  }

  int readInputByte(int timeoutMs) override {
    if (!stdinIsTerminal()) return readRedirectedByte(timeoutMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (g.interruptsPending.load() > 0) {
        readConsoleKeys(false);  // the keys typed before it come first
        while (g.interruptsPending.load() > 0) {
          g.interruptsPending.fetch_sub(1);
          keys_.push_back(kQueuedInterrupt);
        }
      }
      if (!keys_.empty()) {
        const int key = keys_.front();
        keys_.pop_front();
        if (key != kQueuedInterrupt) return key;
        return g.interruptIsBreak.load() ? kInterrupted : 3;
      }
      if (windowResized()) return kRedraw;
      // The window's size is looked at every so often while the wait goes
      // on: not every console reports a resize as an input event.
      DWORD wait = kResizeLookMs;
      bool last = false;
      if (timeoutMs >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const DWORD rest = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
        last = rest <= wait;
        if (last) wait = rest;
      }
      HANDLE handles[2] = {g.in, g.wake};
      const DWORD count = g.wake != nullptr ? 2 : 1;
      const DWORD r = WaitForMultipleObjects(count, handles, FALSE, wait);
      if (r == WAIT_TIMEOUT) {
        if (last) return kTimeout;
        continue;
      }
      if (r == WAIT_OBJECT_0) {
        if (!readConsoleKeys(true)) return kEndOfInput;
      } else if (r != WAIT_OBJECT_0 + 1) {
        return kEndOfInput;
      }
    }
  }

  void discardInput() override {
    keys_.clear();
    g.interruptsPending = 0;
    if (stdinIsTerminal()) FlushConsoleInputBuffer(g.in);
  }

  void setInterruptIsBreak(bool on) override {
    installHandlers();
    g.interruptsPending = 0;
    g.interruptIsBreak = on;
    updateInputMode();
  }

  // While on, Ctrl-C is the break: processed input is on, so that Windows
  // hands the key to the control handler. At a prompt (setInterruptIsBreak)
  // it stays off, so that Ctrl-C comes in order with the keys typed before.
  void setBreakRequests(bool on) override {
    installHandlers();
    g.breakRequests = on;
    if (!on) g.breaksPending = 0;
    updateInputMode();
  }

  bool takeBreakRequest() override {
    if (g.breaksPending.load() == 0) return false;
    g.breaksPending.fetch_sub(1);
    return true;
  }

  bool takeRedrawRequest() override {
    if (!gScreen.attached()) return false;
    const ULONGLONG now = GetTickCount64();
    if (now - lastRedrawLook_ < kRedrawLookMs) return false;
    lastRedrawLook_ = now;
    return windowResized();
  }

  bool queryCursor(int* row, int* column) override {
    if (!stdoutIsTerminal()) return false;
    prepareScreen();
    if (!gScreen.attached()) return false;
    *row = gScreen.row();
    *column = gScreen.column();
    return *row >= 1 && *row <= gScreen.rows() && *column >= 1 && *column <= gScreen.columns();
  }

  ScreenDevice& screenDevice() override {
    installHandlers();
    prepareScreen();
    return gScreen;
  }

 private:
  // The console window changed its size: the screen is taken over again
  // from the window as it stands now, for a drawing anew. Windows has no
  // suspension of a program, so a resize is the only cause of a redraw.
  static bool windowResized() {
    if (!gScreen.attached()) return false;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(g.out, &info)) return false;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows == gScreen.rows() && columns == gScreen.columns()) return false;
    gScreen.attach(g.out);
    return true;
  }

  // No line input, no echo; mouse selection (quick edit) as the user has
  // it; Ctrl-C processing only while it is the break of the run.
  static DWORD rawInputMode() {
    DWORD mode =
        ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT | (g.savedInputMode & ENABLE_QUICK_EDIT_MODE);
    if (g.breakRequests.load() && !g.interruptIsBreak.load()) mode |= ENABLE_PROCESSED_INPUT;
    return mode;
  }

  static void updateInputMode() {
    if (g.rawActive.load()) SetConsoleMode(g.in, rawInputMode());
  }

  // The console screen taken over at its first use: the output modes set
  // for exact cells (no wrap at the row's end, no VT processing).
  void prepareScreen() {
    if (gScreen.attached()) return;
    DWORD mode = 0;
    if (!GetConsoleMode(g.out, &mode)) return;
    installHandlers();
    g.savedOutputMode = mode;
    g.outputModeSet = true;
    SetConsoleMode(g.out, ENABLE_PROCESSED_OUTPUT);
    gScreen.attach(g.out);
  }

  // Takes the waiting input events into the key queue; with `wait`, at
  // least one (it may block briefly). False when the input is gone.
  bool readConsoleKeys(bool wait) {
    for (;;) {
      DWORD waiting = 0;
      if (!GetNumberOfConsoleInputEvents(g.in, &waiting)) return false;
      if (waiting == 0) {
        if (!wait) return true;
        waiting = 1;
      }
      INPUT_RECORD records[64];
      DWORD got = 0;
      const DWORD ask = waiting < 64 ? waiting : 64;
      if (!ReadConsoleInputW(g.in, records, ask, &got)) return false;
      for (DWORD i = 0; i < got; ++i) {
        if (records[i].EventType == KEY_EVENT) {
          appendKeyEvent(keys_, records[i].Event.KeyEvent, keyBytes_);
        }
      }
      if (wait) return true;
    }
  }

  // One byte of a redirected standard input (a file or a pipe).
  int readRedirectedByte(int timeoutMs) {
    if (redirectedAt_ < redirected_.size()) {
      return static_cast<unsigned char>(redirected_[redirectedAt_++]);
    }
    if (redirectedEnded_) return kEndOfInput;
    if (GetFileType(g.in) == FILE_TYPE_PIPE && timeoutMs >= 0) {
      // A pipe is asked how much it holds, so the wait can end in time.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(g.in, nullptr, 0, nullptr, &available, nullptr)) break;
        if (available > 0) break;
        if (std::chrono::steady_clock::now() >= deadline) return kTimeout;
        Sleep(5);
      }
    }
    char buffer[512];
    DWORD n = 0;
    if (!ReadFile(g.in, buffer, sizeof buffer, &n, nullptr) || n == 0) {
      redirectedEnded_ = true;
      return kEndOfInput;
    }
    redirected_.assign(buffer, n);
    redirectedAt_ = 1;
    return static_cast<unsigned char>(redirected_[0]);
  }

  int stdinTerminal_ = -1;
  int stdoutTerminal_ = -1;
  bool outputStalled_ = false;    // see writeOutput
  ULONGLONG lastRedrawLook_ = 0;  // GetTickCount64 at takeRedrawRequest's last look
  std::deque<int> keys_;
  ConsoleKeyBytes keyBytes_;
  std::string redirected_;
  std::size_t redirectedAt_ = 0;
  bool redirectedEnded_ = false;
};

}  // namespace

Terminal& hostTerminal() {
  static HostTerminal terminal;
  return terminal;
}

}  // namespace folvane
