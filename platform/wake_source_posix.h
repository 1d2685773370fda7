// What a wait of the POSIX host layer needs of the signal handling, behind
// an interface, so that the file system does not depend on the terminal's
// signal state: a descriptor that becomes readable when a handler makes a
// request (a break, a redraw), whether such a request stands, and the look
// for the return to the foreground of a process whose output was dropped in
// the background. The signal handling gives one
// (terminal_signals::wakeSource); the host file system is handed it
// (setHostWakeSource).
#pragma once

namespace folvane {

class WakeSource {
 public:
  virtual ~WakeSource() = default;

  // The read end of the wake pipe, to be polled for POLLIN beside the
  // descriptor waited for; -1 when there is none.
  virtual int descriptor() const noexcept = 0;
  // Empties it once it was readable: the caller then looks at the requests.
  virtual void drain() noexcept = 0;
  // Whether a request that a wait must end for (a break, a redraw) is made
  // and not yet taken; asked before a wait begins, since the wake pipe may
  // have been emptied by another wait.
  virtual bool requestPending() const noexcept = 0;
  // How long a wait may last before it calls lookEndsWait (-1: no limit).
  virtual int lookMs() const noexcept = 0;
  // Whether a wait that has lasted lookMs is to end now (the process is
  // back in the foreground: the screen is to be drawn anew).
  virtual bool lookEndsWait() const noexcept = 0;
};

}  // namespace folvane
