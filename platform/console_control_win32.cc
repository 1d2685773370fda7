#include "platform/console_control_win32.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <type_traits>

namespace folvane::console_control {

static_assert(std::is_same_v<HANDLE, void*> && std::is_same_v<DWORD, unsigned long>,
              "the console state holds handles and modes in plain types");

namespace {

// The status of a run ended by Ctrl-C (128 + SIGINT) and by the console's
// close (128 + SIGHUP), as a shell reports them on Linux.
constexpr UINT kInterruptStatus = 130;
constexpr UINT kHangUpStatus = 129;

// How often, and how far apart, the control handler cancels the main
// thread's wait after a Ctrl-C: about two seconds in all.
constexpr int kCancelRounds = 100;
constexpr DWORD kCancelPauseMs = 20;

constinit ConsoleState& g = state;

BOOL WINAPI onConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (g.breakRequests.load() && !g.interruptIsBreak.load()) {
        g.breaksPending.fetch_add(1);
        // A read or write that the main thread was just about to begin has
        // nothing to cancel yet: the cancel is made again until the main
        // thread takes the break, for a while at most.
        for (int i = 0; i < kCancelRounds && g.breaksPending.load() > 0 && g.breakRequests.load();
             ++i) {
          if (g.mainThread != nullptr) CancelSynchronousIo(g.mainThread);
          Sleep(kCancelPauseMs);
        }
        return TRUE;
      }
      if (g.rawActive.load()) {
        g.interruptsPending.fetch_add(1);
        if (g.wake != nullptr) SetEvent(g.wake);
        // The prompt's echo may wait for an output that does not drain.
        for (int i = 0; i < kCancelRounds && g.interruptsPending.load() > 0 &&
                        g.interruptIsBreak.load() && g.outputWaiting.load();
             ++i) {
          g.outputCancelled = true;
          if (g.mainThread != nullptr) CancelSynchronousIo(g.mainThread);
          Sleep(kCancelPauseMs);
        }
        return TRUE;
      }
      putConsoleBack();
      ExitProcess(kInterruptStatus);
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      putConsoleBack();
      ExitProcess(kHangUpStatus);
    default:
      return FALSE;
  }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
  putConsoleBack();
  return EXCEPTION_CONTINUE_SEARCH;
}

extern "C" void onAbort(int) {
  putConsoleBack();
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

extern "C" void onExit() { putConsoleBack(); }

}  // namespace

constinit ConsoleState state;

void installConsoleHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE mainThread = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  g.mainThread = mainThread;
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
  SetUnhandledExceptionFilter(onCrash);
  std::signal(SIGABRT, onAbort);
  std::atexit(onExit);
}

void putConsoleBack() noexcept {
  if (g.putBack.exchange(true)) return;
  if (g.rawActive.exchange(false)) SetConsoleMode(g.in, g.savedInputMode);
  if (const auto putScreenBack = g.putScreenBack.load()) putScreenBack();
  if (g.outputModeSet.exchange(false)) SetConsoleMode(g.out, g.savedOutputMode);
}

}  // namespace folvane::console_control
