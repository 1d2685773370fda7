// The host terminal: standard input and output of the process. Its signal
// handling, and what that puts back, is platform/terminal_signals_posix.h;
// its screen is a VT writer (platform/vt_screen_writer.h) over standard
// output, whose restore and suspend texts the signal handling writes.
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <string>

#include "platform/cursor_report.h"
#include "platform/terminal.h"
#include "platform/terminal_signals_posix.h"
#include "platform/vt_screen_writer.h"

namespace folvane {

namespace {

namespace signals = terminal_signals;

class PosixTerminal final : public Terminal {
 public:
  bool stdinIsTerminal() override {
    if (stdinTerminal_ < 0) {
      stdinTerminal_ = 0;
      if (isatty(STDIN_FILENO) == 1) {
        // Started in the background, the process gets none of the keys.
        stdinTerminal_ = signals::inForeground() ? 1 : 0;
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
    // In the background the terminal is the shell's: the bytes are dropped,
    // and the screen is drawn anew when the process is resumed in the
    // foreground (a redraw request).
    if (stdoutIsTerminal() && !signals::outputInForeground()) {
      signals::noteOutputDropped();
      return;
    }
    if (stdoutCanWait()) {
      writeWaiting(bytes);
      return;
    }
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
    if (!stdinIsTerminal() || signals::runModesWanted() || !signals::inForeground()) return;
    termios found{};
    if (tcgetattr(STDIN_FILENO, &found) != 0) return;
    // Whether the keys raise signals is the signal handling's to decide.
    termios modes = found;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    // The interrupt and suspend keys, where they act, leave typed keys and
    // pending output alone: the screen stays as the model has it.
    modes.c_lflag |= NOFLSH;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    signals::takeRunModes(found, modes);
  }

  void leaveRawMode() override { signals::putFoundModesBack(); }

  int readInputByte(int timeoutMs) override {
    if (!pending_.empty()) {
      const int b = pending_.front();
      pending_.pop_front();
      return b;
    }
    if (signals::takeInterrupt()) return kInterrupted;
    if (signals::takeRedraw()) return kRedraw;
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
      // While the screen waits for the foreground, the wait looks for it.
      const int look = signals::foregroundLookMs();
      const bool looking = look >= 0 && (wait < 0 || look < wait);
      if (looking) wait = look;
      const int wake = signals::wakeDescriptor();
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
      const int r = poll(fds, wake >= 0 ? 2 : 1, wait);
      if (r < 0) {
        if (errno != EINTR) return kEndOfInput;
        if (signals::takeInterrupt()) return kInterrupted;
        if (signals::takeRedraw()) return kRedraw;
        continue;
      }
      if (r == 0) {
        if (!looking) return kTimeout;
        if (signals::takeRedraw()) return kRedraw;
        continue;
      }
      if (wake >= 0 && fds[1].revents != 0) {
        signals::drainWake();
        if (signals::takeInterrupt()) return kInterrupted;
        if (signals::takeRedraw()) return kRedraw;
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

  void setInterruptIsBreak(bool on) override { signals::setInterruptIsBreak(on); }

  void setBreakRequests(bool on) override { signals::setBreakRequests(on); }

  bool takeBreakRequest() override {
    if (!signals::takeBreakRequest()) return false;
    breakTaken_ = true;
    return true;
  }

  bool takeRedrawRequest() override { return signals::takeRedraw(); }

  bool queryCursor(int* row, int* column) override {
    if (!stdinIsTerminal() || !stdoutIsTerminal() || !signals::runModesActive()) return false;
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

  ScreenDevice& screenDevice() override { return screen_; }

  PosixTerminal() { signals::install(); }

 private:
  // The VT writer's bytes: written now, or kept for the signal handling.
  class Output final : public VtOutput {
   public:
    explicit Output(Terminal& terminal) : terminal_(terminal) {}
    void write(std::string_view bytes) override { terminal_.writeOutput(bytes); }
    void setRestoreText(std::string_view bytes) override { signals::setRestoreText(bytes); }
    void setSuspendText(std::string_view bytes) override { signals::setSuspendText(bytes); }

   private:
    Terminal& terminal_;
  };

  Output output_{*this};
  VtScreenWriter screen_{output_};

  // Whether standard output is a pipe, a FIFO or a socket, whose writes
  // wait while nobody reads.
  bool stdoutCanWait() {
    if (stdoutCanWait_ < 0) {
      struct stat info;
      stdoutCanWait_ =
          fstat(STDOUT_FILENO, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
              ? 1
              : 0;
    }
    return stdoutCanWait_ == 1;
  }

  // A write to a standard output that can wait: it waits in poll beside
  // the wake pipe of the signal handlers, then writes at most PIPE_BUF
  // bytes, which a ready pipe takes whole. A break requested meanwhile
  // drops the bytes not yet written (the run stops); once a break is taken,
  // only what the pipe takes at once is written, so that the stop never
  // waits for a reader that does not read. The descriptor is shared with
  // other processes and stays as it is (no O_NONBLOCK).
  void writeWaiting(std::string_view bytes) {
    const int wake = signals::wakeDescriptor();
    while (!bytes.empty()) {
      if (!breakTaken_ && signals::breakRequested()) return;
      pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {wake, POLLIN, 0}};
      const int r = poll(fds, !breakTaken_ && wake >= 0 ? 2 : 1, breakTaken_ ? 0 : -1);
      if (r < 0 && errno != EINTR) return;
      if (breakTaken_ && r <= 0) return;
      if (r < 0 || (wake >= 0 && !breakTaken_ && fds[1].revents != 0)) {
        if (r > 0) signals::drainWake();
        continue;
      }
      if (fds[0].revents & (POLLERR | POLLNVAL)) return;
      const std::size_t piece = bytes.size() < PIPE_BUF ? bytes.size() : PIPE_BUF;
      const ssize_t w = write(STDOUT_FILENO, bytes.data(), piece);
      if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (w <= 0) return;  // refused: the bytes are dropped
      bytes.remove_prefix(static_cast<std::size_t>(w));
    }
  }

  int stdinTerminal_ = -1;
  bool backgroundTerminal_ = false;
  int stdoutTerminal_ = -1;
  int stdoutCanWait_ = -1;
  bool breakTaken_ = false;
  std::deque<unsigned char> pending_;
};

}  // namespace

Terminal& hostTerminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace folvane
