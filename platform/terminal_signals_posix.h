// The signal handling of the host terminal on POSIX hosts, and what it puts
// back (used by platform/terminal_posix.cc; the host environment hands the
// file system its wake pipe and foreground look as a WakeSource).
//
// Every signal whose default action ends the process gets a handler that
// puts the terminal back (the modes found before raw mode, the screen's
// restore text) and then ends the process by the same signal, so that the
// shell sees the usual status; SIGTTOU is blocked meanwhile, so a restore
// from the background never stops the process. SIGINT is the exception
// while it is taken as a key (keyboard entry) or as a break request (the
// run working). SIGTSTP puts the terminal back as the shell had it (the
// suspend text) and stops the process; SIGCONT takes the run's modes again
// and asks for a redraw, as SIGWINCH does. A signal the process was started
// with ignored stays ignored. SIGPIPE and SIGXFSZ are ignored elsewhere
// (the process start-up): a closed reader and a file-size limit are write
// failures.
//
// The texts the handlers write (the restore and suspend texts) are written
// only where the process is in the foreground of the terminal on standard
// output (outputInForeground).
//
// A request a handler makes (an interrupt, a break, a redraw) also wakes a
// wait on wakeDescriptor(), so that a poll on standard input sees it; the
// host file system is given the same as a WakeSource.
#pragma once

#include <string_view>

#include "platform/wake_source_posix.h"

struct termios;

namespace folvane::terminal_signals {

// Installs the handlers and the wake pipe; later calls do nothing.
void install();

// Whether the process is in the foreground process group of the terminal
// on standard input, or that terminal is not its controlling one (it has no
// jobs then). Safe in a signal handler.
bool inForeground() noexcept;

// Whether the process may write to standard output: it is no terminal of
// which this process is in a background process group. A process in the
// background never writes to the terminal (the shell's screen is the
// shell's); it draws anew once it is resumed in the foreground. Safe in a
// signal handler.
bool outputInForeground() noexcept;

// Raw mode entered: `found` are the modes the handlers put back, `run` the
// run's modes, applied now with the keys' signals as the requests have them
// (see setInterruptIsBreak, setBreakRequests); in the background, applied
// once the process is in the foreground (a resumption, or takeRedraw).
// False, and nothing held, when the terminal refuses them.
bool takeRunModes(const termios& found, const termios& run);
// Raw mode left: the modes found before back, if the run's are on now.
void putFoundModesBack();
// Whether raw mode was entered and not left.
bool runModesWanted() noexcept;
// Whether the terminal has the run's modes now (not while suspended).
bool runModesActive() noexcept;

// The text written to standard output when the process ends before the
// screen is restored (at exit or by a signal), and when it is suspended.
// At most 64 bytes each; longer texts are cut.
void setRestoreText(std::string_view bytes);
void setSuspendText(std::string_view bytes);

// While on, SIGINT is a key: takeInterrupt finds it. Setting it drops one
// not yet taken.
void setInterruptIsBreak(bool on);
bool takeInterrupt();
// Whether an interrupt is there for takeInterrupt (it stays there).
bool interruptRequested() noexcept;

// While on (and the interrupt is no key), the interrupt and suspend keys
// raise their signals and SIGINT requests a break; a second SIGINT before
// the first is taken ends the process. Off drops one not yet taken.
void setBreakRequests(bool on);
bool takeBreakRequest();
// Whether a break is requested and not yet taken (it stays requested).
bool breakRequested() noexcept;

// Output was dropped in the background (outputInForeground): the screen
// is to be drawn anew once the process is in the foreground again. A shell
// that brings a running job to the foreground sends no signal, so that is
// looked for at every takeRedraw, and waits look for it every
// kForegroundLookMs (foregroundLookMs).
void noteOutputDropped() noexcept;
inline constexpr int kForegroundLookMs = 100;
// How long a wait may last before it looks whether the process is back in
// the foreground: kForegroundLookMs while output waits for that, otherwise
// no limit (-1).
int foregroundLookMs() noexcept;

// True once after a resumption or a window resize, and once the process is
// back in the foreground after output was dropped (the run's modes are then
// taken again).
bool takeRedraw();

// The read end of the wake pipe (-1 when there is none), and its emptying.
int wakeDescriptor() noexcept;
void drainWake() noexcept;

// The wake pipe, the break and redraw requests and the foreground look, as
// the host file system's waits need them.
WakeSource& wakeSource();

// A descriptor of standard output's terminal of the handlers' own, opened
// without waiting (O_NONBLOCK), or -1: the restore and suspend texts then
// never hold a handler up for longer than a moment at a terminal that
// does not drain (a stalled line, XOFF); what it does not take is dropped.
void setHandlerOutput(int fd) noexcept;

}  // namespace folvane::terminal_signals
