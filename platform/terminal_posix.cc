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
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
// How long a write to a terminal waits, once the run stops (a break), for
// the terminal to take bytes; a terminal that takes none within it does not
// drain (a stalled line, XOFF), and is given only what it takes at once
// from then on.
constexpr int kStalledTerminalMs = 200;
// The interrupt key in raw mode (Ctrl-C), which the line editor reads as
// its break.
constexpr unsigned char kInterruptKey = 3;

class PosixTerminal final : public Terminal {
 public:
  bool stdinIsTerminal() override {
    if (stdinTerminal_ < 0) stdinTerminal_ = isatty(STDIN_FILENO) == 1 ? 1 : 0;
    return stdinTerminal_ == 1;
  }

  bool stdoutIsTerminal() override {
    if (stdoutTerminal_ < 0) {
      stdoutTerminal_ = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
      if (stdoutTerminal_ == 1) openTerminalOutput();
    }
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
    if (stdoutIsTerminal()) {
      writeToTerminal(bytes);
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
      return keyRead(b);
    }
    if (signals::takeInterrupt()) return interrupted();
    if (takeRedraw()) return kRedraw;
    while (inBackground()) {
      if (!waitForForeground()) return kEndOfInput;
      if (signals::takeInterrupt()) return interrupted();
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
        if (signals::takeInterrupt()) return interrupted();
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
        if (signals::takeInterrupt()) return interrupted();
        if (takeRedraw()) return kRedraw;
      }
      if (fds[0].revents & POLLNVAL) return kEndOfInput;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        unsigned char b = 0;
        const ssize_t n = read(STDIN_FILENO, &b, 1);
        if (n == 1 && b == 0x1b && answerAwaited_ && dropLateAnswer()) continue;
        if (n == 1) return keyRead(b);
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

  // An interrupt that came at the end of the entry, after its last key
  // was read, is not lost: it is the run's break.
  void setInterruptIsBreak(bool on) override {
    if (!on && signals::takeInterrupt()) heldBreak_ = true;
    interruptIsKey_ = on;
    signals::setInterruptIsBreak(on);
  }

  void setBreakRequests(bool on) override {
    if (!on) heldBreak_ = false;
    signals::setBreakRequests(on);
  }

  bool takeBreakRequest() override {
    if (heldBreak_) {
      heldBreak_ = false;
    } else if (!signals::takeBreakRequest()) {
      return false;
    }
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
      if (!readInputUntil(deadline, got)) break;
    }
    for (char c : got) pending_.push_back(static_cast<unsigned char>(c));
    answerAwaited_ = true;
    return false;
  }

  ScreenDevice& screenDevice() override { return screen_; }

  PosixTerminal() { signals::install(); }
  ~PosixTerminal() override {
    if (terminalOutput_ >= 0) {
      signals::setHandlerOutput(-1);
      close(terminalOutput_);
    }
  }
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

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

  // The bytes standard input has by the deadline, appended to `got`; false
  // when none came by then or the input ended.
  static bool readInputUntil(std::chrono::steady_clock::time_point deadline, std::string& got) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      const int r = poll(&fd, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || !(fd.revents & POLLIN)) return false;
      char buf[64];
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) return false;
      got.append(buf, static_cast<std::size_t>(n));
      return true;
    }
  }

  // At the end of raw mode: the terminal gets a short time more to answer;
  // what came in by then is read, the answer taken out, and the rest put
  // back into the input for whoever reads the terminal next.
  void takeLateAnswer() {
    std::string got;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kCursorAnswerMs);
    while (readInputUntil(deadline, got) && !takeAnswerOut(got)) {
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
      if (!breakTaken_ && stopRequested()) return;
      // During keyboard entry the wait also reads the keys typed meanwhile,
      // as writeToTerminal does.
      const bool watchKeys = !breakTaken_ && interruptIsKey_ && !keysEnded_ && stdinIsTerminal();
      pollfd fds[3] = {{STDOUT_FILENO, POLLOUT, 0}, {wake, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      if (wake < 0) fds[1].fd = -1;  // poll passes over it
      const int r = poll(fds, breakTaken_ ? 1 : watchKeys ? 3 : 2, breakTaken_ ? 0 : -1);
      if (r < 0 && errno != EINTR) return;
      if (breakTaken_ && r <= 0) return;
      if (r < 0) continue;
      if (!breakTaken_ && (fds[1].revents != 0 || (watchKeys && fds[2].revents != 0))) {
        if (fds[1].revents != 0) signals::drainWake();
        if (watchKeys && fds[2].revents != 0 && !readKeysForLater()) return;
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

  // Whether the run is to stop before a break was taken: a break requested,
  // an interrupt during keyboard entry (a SIGINT, or the interrupt key found
  // while a write waited), or one held for the run at the entry's end.
  bool stopRequested() const noexcept {
    return heldBreak_ || signals::breakRequested() || signals::interruptRequested();
  }

  // The interrupt of keyboard entry is its break (the line editor's): the
  // output of the stop gets only what it takes at once, as after a break.
  int interrupted() {
    breakTaken_ = true;
    return kInterrupted;
  }

  // A key for readInputByte; the interrupt key read during keyboard entry
  // is the line editor's break (see interrupted).
  int keyRead(int b) {
    if (interruptIsKey_ && b == kInterruptKey) breakTaken_ = true;
    return b;
  }

  // A descriptor of standard output's terminal of this process's own that
  // never waits (O_NONBLOCK, which the shell's descriptor must not get): the
  // terminal is opened again by its name. Without one the writes go to
  // standard output itself, in pieces that a signal can cut short.
  void openTerminalOutput() {
    const char* name = ttyname(STDOUT_FILENO);
    if (name == nullptr) return;
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat mine;
    struct stat theirs;
    if (fstat(fd, &mine) != 0 || fstat(STDOUT_FILENO, &theirs) != 0 ||
        mine.st_rdev != theirs.st_rdev || !S_ISCHR(mine.st_mode)) {
      close(fd);
      return;
    }
    terminalOutput_ = fd;
    signals::setHandlerOutput(fd);
  }

  // A write to a terminal standard output: it waits in poll beside the
  // wake pipe, and then writes what the terminal takes without waiting.
  // During keyboard entry the wait also reads the keys typed meanwhile (for
  // readInputByte): the interrupt key among them ends the wait as the
  // line editor's break. Once the run stops (a break requested or taken),
  // the terminal gets kStalledTerminalMs to take each piece, and none at all
  // once it has let that pass; the bytes it does not take are dropped. A
  // process sent to the background meanwhile drops the rest, and draws its
  // screen anew once it is in the foreground again.
  void writeToTerminal(std::string_view bytes) {
    const int fd = terminalOutput_ >= 0 ? terminalOutput_ : STDOUT_FILENO;
    const int wake = signals::wakeDescriptor();
    while (!bytes.empty()) {
      const bool stopping = breakTaken_ || stopRequested();
      const bool watchKeys = !stopping && interruptIsKey_ && !keysEnded_ && stdinIsTerminal();
      pollfd fds[3] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      if (wake < 0) fds[1].fd = -1;  // poll passes over it
      const int r = poll(fds,
                         stopping    ? 1
                         : watchKeys ? 3
                                     : 2,
                         stopping ? (terminalStalled_ ? 0 : kStalledTerminalMs) : -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (r == 0) {
        terminalStalled_ = true;
        return;
      }
      if (!stopping && (fds[1].revents != 0 || (watchKeys && fds[2].revents != 0))) {
        if (fds[1].revents != 0) signals::drainWake();
        if (watchKeys && fds[2].revents != 0 && !readKeysForLater()) return;
        if (!signals::outputInForeground()) {
          signals::noteOutputDropped();
          return;
        }
        continue;
      }
      if (fds[0].revents & (POLLERR | POLLNVAL | POLLHUP)) return;
      const std::size_t piece =
          fd == STDOUT_FILENO ? std::min<std::size_t>(bytes.size(), PIPE_BUF) : bytes.size();
      const ssize_t w = write(fd, bytes.data(), piece);
      if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (w <= 0) return;  // refused: the bytes are dropped
      bytes.remove_prefix(static_cast<std::size_t>(w));
    }
  }

  // Takes the keys typed so far into the queue of readInputByte; false
  // when the interrupt key is among them: the break is on its way, and the
  // output gets only what it takes at once from now on.
  bool readKeysForLater() {
    unsigned char buf[64];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      keysEnded_ = true;  // no more keys to watch for
      return true;
    }
    pending_.insert(pending_.end(), buf, buf + n);
    if (std::find(buf, buf + n, kInterruptKey) == buf + n) return true;
    breakTaken_ = true;
    return false;
  }

  int stdinTerminal_ = -1;
  int stdoutTerminal_ = -1;
  int stdoutScreen_ = -1;
  bool answerAwaited_ = false;  // the cursor query went unanswered so far
  std::string held_;            // text for a terminal without a screen, see writeOutput
  int stdoutCanWait_ = -1;
  int terminalOutput_ = -1;  // see openTerminalOutput
  bool terminalStalled_ = false;
  bool breakTaken_ = false;
  bool heldBreak_ = false;       // see setInterruptIsBreak
  bool interruptIsKey_ = false;  // keyboard entry: setInterruptIsBreak
  bool keysEnded_ = false;       // a wait of a write found the end of the keys
  std::deque<unsigned char> pending_;
};

}  // namespace

Terminal& hostTerminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace folvane
