// The host terminal: standard input and output of the process. Its signal
// handling, and what that puts back, is platform/terminal_signals_posix.h;
// its screen is a VT writer (platform/vt_screen_writer.h) over standard
// output, whose restore and suspend texts the signal handling writes.
//
// Cursor query. The answer to the cursor query (ESC [ 6 n) comes in the
// terminal's input, among the keys. One that comes after queryCursor
// stopped waiting (a slow link) is still looked for: readInputByte drops
// it when it comes, and leaving raw mode gives the terminal a short time
// more and takes a pending answer out of the input, so that neither a
// prompt, the key pause nor the shell after the run reads it; the keys
// read with it go back into the input.
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/cursor_report.h"
#include "platform/terminal.h"
#include "platform/terminal_signals_posix.h"
#include "platform/vt_screen_writer.h"

namespace folvane {

namespace {

namespace signals = terminal_signals;

// How long the terminal has to answer the cursor query, at the query and
// again at the end of raw mode when it has not answered by then.
constexpr int kCursorAnswerMs = 300;
// How long the rest of an answer may take once its first byte is there.
constexpr int kAnswerTailMs = 50;
// The most text a terminal without a screen keeps while the process is in
// the background, for the foreground.
constexpr std::size_t kHeldTextLimit = 64 * 1024;

// Whether TERM names a terminal that takes screen sequences: not "dumb",
// and set.
bool termTakesSequences() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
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

  bool stdoutIsScreen() override {
    if (stdoutScreen_ < 0) stdoutScreen_ = stdoutIsTerminal() && termTakesSequences() ? 1 : 0;
    return stdoutScreen_ == 1;
  }

  bool inBackground() override { return stdinIsTerminal() && !signals::inForeground(); }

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
      // A terminal without a screen cannot be drawn anew: its text waits
      // for the foreground instead.
      if (!stdoutIsScreen() && held_.size() + bytes.size() <= kHeldTextLimit) held_.append(bytes);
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

  // In the background the modes are taken once the process is in the
  // foreground (see terminal_signals::takeRunModes).
  void enterRawMode() override {
    if (!stdinIsTerminal() || signals::runModesWanted()) return;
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

  void leaveRawMode() override {
    if (answerAwaited_ && signals::runModesActive()) takeLateAnswer();
    answerAwaited_ = false;
    signals::putFoundModesBack();
  }

  int readInputByte(int timeoutMs) override {
    if (!pending_.empty()) {
      const int b = pending_.front();
      pending_.pop_front();
      return b;
    }
    if (signals::takeInterrupt()) return kInterrupted;
    if (takeRedraw()) return kRedraw;
    while (inBackground()) {
      if (!waitForForeground()) return kEndOfInput;
      if (signals::takeInterrupt()) return kInterrupted;
      if (takeRedraw()) return kRedraw;
    }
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
        if (takeRedraw()) return kRedraw;
        continue;
      }
      if (r == 0) {
        if (!looking) return kTimeout;
        if (takeRedraw()) return kRedraw;
        continue;
      }
      if (wake >= 0 && fds[1].revents != 0) {
        signals::drainWake();
        if (signals::takeInterrupt()) return kInterrupted;
        if (takeRedraw()) return kRedraw;
      }
      if (fds[0].revents & POLLNVAL) return kEndOfInput;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        unsigned char b = 0;
        const ssize_t n = read(STDIN_FILENO, &b, 1);
        if (n == 1 && b == 0x1b && answerAwaited_ && dropLateAnswer()) continue;
        if (n == 1) return b;
        if (n == 0) return kEndOfInput;
        if (errno == EINTR || errno == EAGAIN) continue;
        return kEndOfInput;
      }
    }
  }

  // In the background the keys are the shell's, and a flush would stop
  // the process.
  void discardInput() override {
    pending_.clear();
    if (stdinIsTerminal() && !inBackground()) tcflush(STDIN_FILENO, TCIFLUSH);
  }

  void setInterruptIsBreak(bool on) override { signals::setInterruptIsBreak(on); }

  void setBreakRequests(bool on) override { signals::setBreakRequests(on); }

  bool takeBreakRequest() override {
    if (!signals::takeBreakRequest()) return false;
    breakTaken_ = true;
    return true;
  }

  bool takeRedrawRequest() override { return takeRedraw(); }

  bool queryCursor(int* row, int* column) override {
    if (!stdinIsTerminal() || !stdoutIsScreen() || !signals::runModesActive()) return false;
    writeOutput("\x1b[6n");
    std::string got;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kCursorAnswerMs);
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
    answerAwaited_ = true;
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

  // A redraw request taken; a terminal without a screen gets the text held
  // for it in the background instead.
  bool takeRedraw() {
    if (!signals::takeRedraw()) return false;
    if (!held_.empty() && signals::outputInForeground()) {
      std::string text;
      text.swap(held_);
      writeOutput(text);
    }
    return true;
  }

  // A job in the background that reads its terminal is stopped by it
  // (SIGTTIN), as the shell expects, until it is brought to the
  // foreground: a read of no bytes asks for that without taking a key.
  // False where the process cannot be stopped so (its process group is
  // orphaned, or SIGTTIN is ignored or blocked): it has no input then.
  bool waitForForeground() {
    char none = 0;
    const ssize_t n = read(STDIN_FILENO, &none, 0);
    if (n < 0) return errno == EINTR;
    // A host that answers without the stop: look again in a while.
    if (inBackground()) {
      const int wake = signals::wakeDescriptor();
      pollfd fd{wake, POLLIN, 0};
      if (poll(&fd, wake >= 0 ? 1 : 0, signals::kForegroundLookMs) > 0) signals::drainWake();
    }
    return true;
  }

  // More bytes of standard input into `got`, each waited for at most
  // kAnswerTailMs, for as long as `got` may still become a cursor answer;
  // true when it is one.
  bool readAnswerTail(std::string& got) {
    int row = 0;
    int column = 0;
    while (mayBeCursorReport(got)) {
      if (parseCursorReport(got, 0, &row, &column) == got.size()) return true;
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      const int r = poll(&fd, 1, kAnswerTailMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || !(fd.revents & POLLIN)) break;
      char c = 0;
      if (read(STDIN_FILENO, &c, 1) != 1) break;
      got += c;
    }
    return false;
  }

  // The escape just read may start the late cursor answer: the answer is
  // dropped (true), or the bytes read after the escape wait for the next
  // reads and the escape is a key (false).
  bool dropLateAnswer() {
    std::string got = "\x1b";
    if (readAnswerTail(got)) {
      answerAwaited_ = false;
      return true;
    }
    for (std::size_t i = 1; i < got.size(); ++i) {
      pending_.push_back(static_cast<unsigned char>(got[i]));
    }
    return false;
  }

  // At the end of raw mode: the terminal gets a short time more to answer;
  // what came in by then is read, the answer taken out, and the rest put
  // back into the input for whoever reads the terminal next.
  void takeLateAnswer() {
    std::string got;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kCursorAnswerMs);
    bool found = false;
    while (!found) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      const int r = poll(&fd, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || !(fd.revents & POLLIN)) break;
      char buf[64];
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
      found = takeAnswerOut(got);
    }
    // Back into the input, as if typed again.
    for (char c : got) ioctl(STDIN_FILENO, TIOCSTI, &c);
  }

  // Takes the first cursor answer out of `got`; one whose start alone is
  // there gets the rest of its bytes read first.
  bool takeAnswerOut(std::string& got) {
    int row = 0;
    int column = 0;
    for (std::size_t at = got.find('\x1b'); at != std::string::npos;
         at = got.find('\x1b', at + 1)) {
      std::size_t length = parseCursorReport(got, at, &row, &column);
      if (length == 0 && mayBeCursorReport(std::string_view(got).substr(at))) {
        std::string tail = got.substr(at);
        readAnswerTail(tail);
        got.replace(at, std::string::npos, tail);
        length = parseCursorReport(got, at, &row, &column);
      }
      if (length > 0) {
        got.erase(at, length);
        return true;
      }
    }
    return false;
  }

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
  int stdoutTerminal_ = -1;
  int stdoutScreen_ = -1;
  bool answerAwaited_ = false;  // the cursor query went unanswered so far
  std::string held_;            // text for a terminal without a screen, see writeOutput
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
