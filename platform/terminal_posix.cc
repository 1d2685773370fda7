// The host terminal: standard input and output of the process.
//
// Signals. Every signal whose default action ends the process gets a
// handler that puts the terminal back (the modes found before raw mode, the
// screen's restore bytes) and then ends the process by the same signal, so
// that the shell sees the usual status; SIGTTOU is blocked meanwhile, so a
// restore from the background never stops the process. SIGINT is the
// exception while it is taken as a key (keyboard entry) or as a break
// request (the run working). SIGTSTP puts the terminal back as the shell
// had it and stops the process; SIGCONT takes the run's modes again and
// asks for a redraw, as SIGWINCH does. A signal the process was started
// with ignored stays ignored. SIGPIPE and SIGXFSZ are ignored elsewhere
// (the process start-up): a closed reader and a file-size limit are write
// failures.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/terminal.h"

namespace folvane {

namespace {

constexpr int kRestoreCapacity = 64;

// A text that a signal handler writes: two buffers, so that a new text is
// complete before the handler can see it.
struct SignalText {
  char bytes[2][kRestoreCapacity] = {};
  volatile sig_atomic_t length[2] = {0, 0};
  volatile sig_atomic_t index = 0;

  void set(std::string_view text) noexcept {
    const int next = 1 - index;
    const std::size_t n = text.size() < kRestoreCapacity ? text.size() : kRestoreCapacity;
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
  int wakeRead = -1;
  int wakeWrite = -1;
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

bool inForeground() noexcept {
  const pid_t group = tcgetpgrp(STDIN_FILENO);
  return group != -1 && group == getpgrp();
}

void writeAll(const char* p, int left) noexcept {
  while (left > 0) {
    const ssize_t w = write(STDOUT_FILENO, p, static_cast<size_t>(left));
    if (w < 0 && errno == EINTR) continue;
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
void takeRunModes() noexcept {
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
  takeRunModes();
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

void installHandlers() {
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

void drainWake() {
  if (g.wakeRead < 0) return;
  char buf[16];
  while (read(g.wakeRead, buf, sizeof buf) > 0) {
  }
}

bool takeInterrupt() {
  if (!g.interruptIsBreak || !g.interruptPending) return false;
  g.interruptPending = 0;
  drainWake();
  return true;
}

bool takeRedraw() {
  if (!g.redrawPending) return false;
  g.redrawPending = 0;
  return true;
}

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

// Applies the run's modes with the keys' signals on or off.
void setKeySignals(bool on) {
  const TerminalSignalsHeld held;
  const tcflag_t before = g.run.c_lflag;
  if (on) {
    g.run.c_lflag |= ISIG;
  } else {
    g.run.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  }
  if (g.run.c_lflag == before || !g.rawActive || !inForeground()) return;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g.run);
}

// Parses "ESC [ row ; column R" at the start of s; the length taken or 0.
std::size_t parseCursorReport(const std::string& s, std::size_t at, int* row, int* column) {
  std::size_t i = at;
  if (i + 1 >= s.size() || s[i] != '\x1b' || s[i + 1] != '[') return 0;
  i += 2;
  int values[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 5) {
      values[k] = values[k] * 10 + (s[i] - '0');
      ++i;
    }
    if (i == start || i >= s.size()) return 0;
    if (s[i] != (k == 0 ? ';' : 'R')) return 0;
    ++i;
  }
  *row = values[0];
  *column = values[1];
  return i - at;
}

class PosixTerminal final : public Terminal {
 public:
  bool stdinIsTerminal() override {
    if (stdinTerminal_ < 0) {
      stdinTerminal_ = 0;
      if (isatty(STDIN_FILENO) == 1) {
        // Started in the background, the process gets none of the keys.
        stdinTerminal_ = inForeground() ? 1 : 0;
        backgroundTerminal_ = stdinTerminal_ == 0;
      }
    }
    return stdinTerminal_ == 1;
  }

  bool stdoutIsTerminal() override {
    if (stdoutTerminal_ < 0) stdoutTerminal_ = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
    return stdoutTerminal_ == 1;
  }

  TerminalSize size() override {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      return {ws.ws_row, ws.ws_col};
    }
    return {};
  }

  void writeOutput(std::string_view bytes) override {
    // A reader that went away (a closed pipe) refuses the bytes (SIGPIPE
    // is ignored); the run goes on without them.
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const ssize_t w = write(STDOUT_FILENO, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;  // refused: the bytes are dropped
      p += w;
      left -= static_cast<std::size_t>(w);
    }
  }

  void enterRawMode() override {
    if (!stdinIsTerminal() || g.rawWanted || !inForeground()) return;
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
    const TerminalSignalsHeld held;
    g.saved = modes;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    if (keySignals()) {
      modes.c_lflag |= ISIG;
    } else {
      modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    }
    // The interrupt and suspend keys, where they act, leave typed keys and
    // pending output alone: the screen stays as the model has it.
    modes.c_lflag |= NOFLSH;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    g.run = modes;
    g.rawWanted = 1;
    g.rawActive = 1;
    // TCSADRAIN, not TCSAFLUSH: keys typed before the start stay queued.
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) != 0) {
      g.rawActive = 0;
      g.rawWanted = 0;
    }
  }

  void leaveRawMode() override {
    const TerminalSignalsHeld held;
    g.rawWanted = 0;
    if (!g.rawActive) return;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g.saved);
    g.rawActive = 0;
  }

  int readInputByte(int timeoutMs) override {
    if (!pending_.empty()) {
      const int b = pending_.front();
      pending_.pop_front();
      return b;
    }
    if (takeInterrupt()) return kInterrupted;
    if (takeRedraw()) return kRedraw;
    // The keys of a terminal of which the process is not in the foreground
    // are never its own: no input, instead of a wait or a stop.
    stdinIsTerminal();
    if (backgroundTerminal_) return kEndOfInput;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int wait = -1;
      if (timeoutMs >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      }
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g.wakeRead, POLLIN, 0}};
      const int r = poll(fds, g.wakeRead >= 0 ? 2 : 1, wait);
      if (r < 0) {
        if (errno != EINTR) return kEndOfInput;
        if (takeInterrupt()) return kInterrupted;
        if (takeRedraw()) return kRedraw;
        continue;
      }
      if (r == 0) return kTimeout;
      if (g.wakeRead >= 0 && fds[1].revents != 0) {
        drainWake();
        if (takeInterrupt()) return kInterrupted;
        if (takeRedraw()) return kRedraw;
      }
      if (fds[0].revents & POLLNVAL) return kEndOfInput;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        unsigned char b = 0;
        const ssize_t n = read(STDIN_FILENO, &b, 1);
        if (n == 1) return b;
        if (n == 0) return kEndOfInput;
        if (errno == EINTR || errno == EAGAIN) continue;
        return kEndOfInput;
      }
    }
  }

  void discardInput() override {
    pending_.clear();
    if (stdinIsTerminal()) tcflush(STDIN_FILENO, TCIFLUSH);
  }

  void setInterruptIsBreak(bool on) override {
    g.interruptPending = 0;
    drainWake();
    g.interruptIsBreak = on ? 1 : 0;
    setKeySignals(keySignals());
  }

  void setBreakRequests(bool on) override {
    g.breakRequests = on ? 1 : 0;
    if (!on) g.breakPending = 0;
    setKeySignals(keySignals());
  }

  bool takeBreakRequest() override {
    if (!g.breakPending) return false;
    g.breakPending = 0;
    return true;
  }

  bool takeRedrawRequest() override { return takeRedraw(); }

  bool queryCursor(int* row, int* column) override {
    if (!stdinIsTerminal() || !stdoutIsTerminal() || !g.rawActive) return false;
    writeOutput("\x1b[6n");
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (;;) {
      for (std::size_t at = got.find('\x1b'); at != std::string::npos;
           at = got.find('\x1b', at + 1)) {
        const std::size_t n = parseCursorReport(got, at, row, column);
        if (n > 0) {
          got.erase(at, n);
          for (char c : got) pending_.push_back(static_cast<unsigned char>(c));
          return *row > 0 && *column > 0;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      const int r = poll(&fd, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || !(fd.revents & POLLIN)) break;
      char buf[64];
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    for (char c : got) pending_.push_back(static_cast<unsigned char>(c));
    return false;
  }

  void setRestoreOutput(std::string_view bytes) override { g.restore.set(bytes); }

  void setSuspendOutput(std::string_view bytes) override { g.suspend.set(bytes); }

  PosixTerminal() { installHandlers(); }

 private:
  // The interrupt and suspend keys raise their signals only while the run
  // takes break requests and no keyboard entry reads them as keys.
  static bool keySignals() { return g.breakRequests && !g.interruptIsBreak; }

  int stdinTerminal_ = -1;
  bool backgroundTerminal_ = false;
  int stdoutTerminal_ = -1;
  std::deque<unsigned char> pending_;
};

}  // namespace

Terminal& hostTerminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace folvane
