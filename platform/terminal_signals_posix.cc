#include "platform/terminal_signals_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace folvane::terminal_signals {

namespace {

constexpr int kTextCapacity = 64;

// A text that a signal handler writes: two buffers, so that a new text is
// complete before the handler can see it.
struct SignalText {
  char bytes[2][kTextCapacity] = {};
  volatile sig_atomic_t length[2] = {0, 0};
  volatile sig_atomic_t index = 0;

  void set(std::string_view text) noexcept {
    const int next = 1 - index;
    const std::size_t n = text.size() < kTextCapacity ? text.size() : kTextCapacity;
    if (n > 0) std::memcpy(bytes[next], text.data(), n);
    length[next] = static_cast<sig_atomic_t>(n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    index = next;
  }
};

// Everything a signal handler touches: plain values and fixed buffers only.
struct SignalState {
  volatile sig_atomic_t rawWanted = 0;  // raw mode entered and not left
  volatile sig_atomic_t rawActive = 0;  // the terminal has the run's modes now
  termios saved{};                      // the modes found before raw mode
  termios run{};                        // the run's modes (raw, keys' signals as set)
  SignalText restore;                   // at the end of the process
  SignalText suspend;                   // when the process is suspended
  volatile sig_atomic_t interruptIsBreak = 0;
  volatile sig_atomic_t interruptPending = 0;
  volatile sig_atomic_t breakRequests = 0;
  volatile sig_atomic_t breakPending = 0;
  volatile sig_atomic_t redrawPending = 0;
  volatile sig_atomic_t outputDropped = 0;  // in the background, see noteOutputDropped
  int wakeRead = -1;
  int wakeWrite = -1;
  volatile sig_atomic_t handlerOutput = -1;  // see setHandlerOutput
};

SignalState g;

// The signals whose default action ends the process and that can be
// caught, but for SIGPIPE and SIGXFSZ, which the process ignores.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// How long the handlers wait, in all, for a terminal that takes no bytes.
constexpr int kHandlerOutputWaitMs = 200;

void writeAll(const char* p, int left) noexcept {
  if (!outputInForeground()) return;
  const int fd = g.handlerOutput >= 0 ? static_cast<int>(g.handlerOutput) : STDOUT_FILENO;
  int waited = 0;
  while (left > 0) {
    const ssize_t w = write(fd, p, static_cast<size_t>(left));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN && waited < kHandlerOutputWaitMs) {
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, 20);
      waited += 20;
      continue;
    }
    if (w <= 0) break;
    p += w;
    left -= static_cast<int>(w);
  }
}

// Writes the text once: it is gone afterwards.
void writeOnce(SignalText& text) noexcept {
  const int i = text.index;
  const int n = text.length[i];
  if (n <= 0) return;
  text.length[i] = 0;
  writeAll(text.bytes[i], n);
}

void wake() noexcept {
  if (g.wakeWrite >= 0) {
    const char c = 0;
    (void)!write(g.wakeWrite, &c, 1);
  }
}

// Async-signal-safe: the modes found before, each only once.
void putModesBack() noexcept {
  if (g.rawActive) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g.saved);
    g.rawActive = 0;
  }
}

// The run's modes again, where the process is in the foreground.
void takeModesAgain() noexcept {
  if (g.rawWanted && !g.rawActive && inForeground()) {
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &g.run) == 0) g.rawActive = 1;
  }
}

// SIGTTOU blocked for the rest of a handler: a write or a mode change from
// the background goes through instead of stopping the process.
void blockTerminalOutputSignal() noexcept {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTTOU);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

// Ends the process by `sig` with its default action.
void endBySignal(int sig) noexcept {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

extern "C" void onEndingSignal(int sig) {
  if (sig == SIGINT && (g.interruptIsBreak || g.breakRequests)) {
    const int savedErrno = errno;
    if (g.interruptIsBreak) {
      g.interruptPending = 1;
      wake();
      errno = savedErrno;
      return;
    }
    // A second interrupt before the first was seen (a wait that it did not
    // cut short) ends the process at once.
    if (!g.breakPending) {
      g.breakPending = 1;
      wake();
      errno = savedErrno;
      return;
    }
  }
  blockTerminalOutputSignal();
  putModesBack();
  writeOnce(g.restore);
  endBySignal(sig);
}

void installSuspendHandler();

void resume() noexcept {
  takeModesAgain();
  g.redrawPending = 1;
  wake();
}

extern "C" void onSuspend(int) {
  const int savedErrno = errno;
  blockTerminalOutputSignal();
  putModesBack();
  // The text stays for the next suspension.
  const int i = g.suspend.index;
  writeAll(g.suspend.bytes[i], g.suspend.length[i]);
  endBySignal(SIGTSTP);  // stops here until SIGCONT
  installSuspendHandler();
  // Also where SIGCONT never comes: an orphaned process group is not stopped.
  resume();
  errno = savedErrno;
}

extern "C" void onContinue(int) {
  const int savedErrno = errno;
  blockTerminalOutputSignal();
  resume();
  errno = savedErrno;
}

extern "C" void onResize(int) {
  g.redrawPending = 1;
  wake();
}

extern "C" void onExit() {
  blockTerminalOutputSignal();
  putModesBack();
  writeOnce(g.restore);
}

// Installs the handler unless the process was started with the signal
// ignored. Without SA_RESTART a wait in a read is cut short by the signal.
void handle(int sig, void (*handler)(int), bool restart) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // The handlers that change the terminal never run inside one another.
  sigaddset(&action.sa_mask, SIGTSTP);
  sigaddset(&action.sa_mask, SIGCONT);
  sigaddset(&action.sa_mask, SIGWINCH);
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(sig, &action, nullptr);
}

void installSuspendHandler() { handle(SIGTSTP, onSuspend, false); }

// Holds off the handlers that change the terminal while the run's modes
// are changed.
class TerminalSignalsHeld {
 public:
  TerminalSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~TerminalSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  TerminalSignalsHeld(const TerminalSignalsHeld&) = delete;
  TerminalSignalsHeld& operator=(const TerminalSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// The interrupt and suspend keys raise their signals only while the run
// takes break requests and no keyboard entry reads them as keys.
bool keySignals() noexcept { return g.breakRequests && !g.interruptIsBreak; }

void withKeySignals(termios& modes) noexcept {
  if (keySignals()) {
    modes.c_lflag |= ISIG;
  } else {
    modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  }
}

// Applies the run's modes with the keys' signals as the requests have them.
void applyKeySignals() {
  const TerminalSignalsHeld held;
  const tcflag_t before = g.run.c_lflag;
  withKeySignals(g.run);
  if (g.run.c_lflag == before || !g.rawActive || !inForeground()) return;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g.run);
}

}  // namespace

void install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  int fds[2];
  if (pipe(fds) == 0) {
    for (int fd : fds) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g.wakeRead = fds[0];
    g.wakeWrite = fds[1];
  }
  for (int sig : kEndingSignals) handle(sig, onEndingSignal, false);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig, onEndingSignal, false);
  installSuspendHandler();
  handle(SIGCONT, onContinue, false);
  handle(SIGWINCH, onResize, true);
  std::atexit(onExit);
}

bool inForeground() noexcept {
  const int savedErrno = errno;
  const pid_t group = tcgetpgrp(STDIN_FILENO);
  bool foreground = group != -1 && group == getpgrp();
  if (group == -1 && errno == ENOTTY) {
    // A terminal that is not the process's controlling one has no jobs:
    // the process has it as a foreground job has its own.
    termios modes{};
    foreground = tcgetattr(STDIN_FILENO, &modes) == 0;
  }
  errno = savedErrno;
  return foreground;
}

bool outputInForeground() noexcept {
  // No terminal, or one that is not this process's own: nothing to tell.
  const pid_t group = tcgetpgrp(STDOUT_FILENO);
  return group == -1 || group == getpgrp();
}

bool takeRunModes(const termios& found, const termios& run) {
  const TerminalSignalsHeld held;
  g.saved = found;
  g.run = run;
  withKeySignals(g.run);
  g.rawWanted = 1;
  // In the background the terminal is the shell's: the modes are taken
  // once the process is in the foreground (takeModesAgain).
  if (!inForeground()) return true;
  g.rawActive = 1;
  // TCSADRAIN, not TCSAFLUSH: keys typed before the start stay queued.
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &g.run) != 0) {
    g.rawActive = 0;
    g.rawWanted = 0;
    return false;
  }
  return true;
}

void putFoundModesBack() {
  const TerminalSignalsHeld held;
  g.rawWanted = 0;
  if (!g.rawActive) return;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g.saved);
  g.rawActive = 0;
}

bool runModesWanted() noexcept { return g.rawWanted != 0; }

bool runModesActive() noexcept { return g.rawActive != 0; }

void setRestoreText(std::string_view bytes) { g.restore.set(bytes); }

void setSuspendText(std::string_view bytes) { g.suspend.set(bytes); }

void setInterruptIsBreak(bool on) {
  g.interruptPending = 0;
  drainWake();
  g.interruptIsBreak = on ? 1 : 0;
  applyKeySignals();
}

bool interruptRequested() noexcept { return g.interruptIsBreak && g.interruptPending; }

bool takeInterrupt() {
  if (!g.interruptIsBreak || !g.interruptPending) return false;
  g.interruptPending = 0;
  drainWake();
  return true;
}

void setBreakRequests(bool on) {
  g.breakRequests = on ? 1 : 0;
  if (!on) g.breakPending = 0;
  applyKeySignals();
}

bool takeBreakRequest() {
  if (!g.breakPending) return false;
  g.breakPending = 0;
  return true;
}

void noteOutputDropped() noexcept { g.outputDropped = 1; }

int foregroundLookMs() noexcept { return g.outputDropped ? kForegroundLookMs : -1; }

bool breakRequested() noexcept { return g.breakPending != 0; }

bool takeRedraw() {
  if (g.redrawPending) {
    g.redrawPending = 0;
    // Drawn anew in the foreground: nothing dropped is left to draw.
    if (outputInForeground()) g.outputDropped = 0;
    return true;
  }
  if (!g.outputDropped || !outputInForeground()) return false;
  g.outputDropped = 0;
  // Brought to the foreground without a SIGCONT: the modes as at a
  // resumption.
  const TerminalSignalsHeld held;
  takeModesAgain();
  return true;
}

int wakeDescriptor() noexcept { return g.wakeRead; }

void setHandlerOutput(int fd) noexcept { g.handlerOutput = fd; }

namespace {

class SignalWakeSource final : public WakeSource {
 public:
  int descriptor() const noexcept override { return g.wakeRead; }
  void drain() noexcept override { drainWake(); }
  bool requestPending() const noexcept override {
    return g.breakPending != 0 || g.redrawPending != 0;
  }
  int lookMs() const noexcept override { return foregroundLookMs(); }
  bool lookEndsWait() const noexcept override { return outputInForeground(); }
};

}  // namespace

WakeSource& wakeSource() {
  static SignalWakeSource source;
  return source;
}

void drainWake() noexcept {
  if (g.wakeRead < 0) return;
  char buf[16];
  while (read(g.wakeRead, buf, sizeof buf) > 0) {
  }
}

}  // namespace folvane::terminal_signals
