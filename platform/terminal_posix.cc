// The host terminal: standard input and output of the process.
//
// Raw mode is left on every way out: leaveRawMode, exit (atexit), and the
// signals that end the process (SIGTERM, SIGHUP, SIGQUIT, SIGINT unless it is
// taken as a break, SIGSEGV, SIGABRT, SIGBUS, SIGFPE). Their handler puts the
// saved modes back, writes the screen's restore bytes and raises the signal
// again with its default action. A signal the process was started with
// ignored stays ignored.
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

// Everything a signal handler touches: plain values and fixed buffers only.
struct SignalState {
  volatile sig_atomic_t rawActive = 0;
  termios saved{};
  // Two buffers so that a new restore text is complete before it is used.
  char restore[2][kRestoreCapacity] = {};
  volatile sig_atomic_t restoreLength[2] = {0, 0};
  volatile sig_atomic_t restoreIndex = 0;
  volatile sig_atomic_t interruptIsBreak = 0;
  volatile sig_atomic_t interruptPending = 0;
  int wakeRead = -1;
  int wakeWrite = -1;
};

SignalState g;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGINT,
                                  SIGSEGV, SIGABRT, SIGBUS,  SIGFPE};

// Async-signal-safe: termios back, restore bytes out, each only once.
void putTerminalBack() noexcept {
  if (g.rawActive) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g.saved);
    g.rawActive = 0;
  }
  const int i = g.restoreIndex;
  const int n = g.restoreLength[i];
  if (n > 0) {
    g.restoreLength[i] = 0;
    const char* p = g.restore[i];
    int left = n;
    while (left > 0) {
      const ssize_t w = write(STDOUT_FILENO, p, static_cast<size_t>(left));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      p += w;
      left -= static_cast<int>(w);
    }
  }
}

extern "C" void onEndingSignal(int sig) {
  if (sig == SIGINT && g.interruptIsBreak) {
    const int savedErrno = errno;
    g.interruptPending = 1;
    if (g.wakeWrite >= 0) {
      const char c = 0;
      (void)!write(g.wakeWrite, &c, 1);
    }
    errno = savedErrno;
    return;
  }
  putTerminalBack();
  signal(sig, SIG_DFL);
  raise(sig);
}

extern "C" void onExit() { putTerminalBack(); }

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
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(sig, &action, nullptr);
  }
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
    if (stdinTerminal_ < 0) stdinTerminal_ = isatty(STDIN_FILENO) == 1 ? 1 : 0;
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
    // A reader that went away (a closed pipe) refuses the bytes; the run
    // goes on without them instead of dying of SIGPIPE.
    static const bool pipeSignalIgnored = [] {
      struct sigaction old {};
      if (sigaction(SIGPIPE, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
          old.sa_handler == SIG_DFL) {
        signal(SIGPIPE, SIG_IGN);
      }
      return true;
    }();
    (void)pipeSignalIgnored;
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
    if (!stdinIsTerminal() || g.rawActive) return;
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
    installHandlers();
    g.saved = modes;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    g.rawActive = 1;
    // TCSADRAIN, not TCSAFLUSH: keys typed before the start stay queued.
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) != 0) g.rawActive = 0;
  }

  void leaveRawMode() override {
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
        continue;
      }
      if (r == 0) return kTimeout;
      if (g.wakeRead >= 0 && fds[1].revents != 0) {
        drainWake();
        if (takeInterrupt()) return kInterrupted;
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
    installHandlers();
    g.interruptPending = 0;
    drainWake();
    g.interruptIsBreak = on ? 1 : 0;
  }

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

  void setRestoreOutput(std::string_view bytes) override {
    installHandlers();
    const int next = 1 - g.restoreIndex;
    const std::size_t n = bytes.size() < kRestoreCapacity ? bytes.size() : kRestoreCapacity;
    if (n > 0) std::memcpy(g.restore[next], bytes.data(), n);
    g.restoreLength[next] = static_cast<sig_atomic_t>(n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g.restoreIndex = next;
  }

 private:
  int stdinTerminal_ = -1;
  int stdoutTerminal_ = -1;
  std::deque<unsigned char> pending_;
};

}  // namespace

Terminal& hostTerminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace folvane
