#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

namespace folvane {

namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Ignores the signal unless the process was given a handler of its own.
void ignoreSignal(int sig) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL) signal(sig, SIG_IGN);
}

}  // namespace

ProcessStart prepareProcess() noexcept {
  ProcessStart start;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (isOpen(fd)) continue;
    if (fd == STDOUT_FILENO) start.outputClosed = true;
    // The lowest free descriptor is this one, as the lower ones are open.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  ignoreSignal(SIGPIPE);
  ignoreSignal(SIGXFSZ);
  return start;
}

}  // namespace folvane
