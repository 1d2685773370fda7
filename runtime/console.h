// The console: a screen model shown on the terminal on standard output, or
// standard output itself when it is redirected.
#pragma once

#include <string_view>

#include "runtime/run_time_error.h"

namespace folvane {

class ScreenModel;
class Terminal;

// Start-up: whether standard input and output are the terminal; enters raw
// mode when standard input is the terminal. With a terminal on standard
// output the screen has its size (columns capped at 254, at least 2 rows)
// and the cursor starts where the terminal's stands (a cursor on the bottom
// row goes to the row above); otherwise there is no screen and the width is
// 80. The screen keeps that size for the whole run, whatever the window
// does later. Break requests are on from here (the run is working).
// Replaces any earlier set-up without touching its terminal.
void setUpConsole(Terminal& terminal);

// Acts on what the terminal asked for since the last look: a redraw draws
// the screen anew from the model, in the window's present size; a break
// requested raises the break. Called where the run naturally looks up: each
// block of a file read or written, each console output below.
void checkTerminalRequests(CallSite site = CallSite::current());

// Draws the screen anew from the model in the window's present size (after
// the terminal said so, e.g. a read returned Terminal::kRedraw). A window
// smaller than the model shows the rows up to the cursor's, as many as fit,
// each cut at the window's right edge; a larger one shows the model in its
// top left corner.
void redrawConsole();

// The run stops (an error stop, a break stop): from here on every key is
// read as a key and an interrupt from outside ends the process.
void stopBreakRequests() noexcept;

// End of the run: the screen keeps its content, the cursor stays where the
// output ended, the scroll region and the terminal's modes are put back.
// Safe to call twice.
void restoreConsole();

bool stdinIsConsole() noexcept;
bool stdoutIsConsole() noexcept;

// The console output below first looks at the terminal's requests
// (checkTerminalRequests).
//
// Bytes to the console by the console's byte rules (control bytes act on the
// screen; redirected, 10 and 13 become 13, 10), without the fit rule.
// On the screen 13 and 10 are each a line end: write a CR LF pair as
// consoleLineEnd().
void writeConsoleBytes(std::string_view bytes);

// The console channel's line end: the next screen row (scrolling from the
// last row of the text area), or 13, 10 on a redirected standard output.
void consoleLineEnd();

// Blanks the screen, cursor to row 1, column 1; nothing when redirected.
void clearConsoleScreen();

// The console channel's position: on the screen the 0-based column, 0..W
// (W: a full row); redirected, the 8-bit count of the bytes written.
int consolePosition() noexcept;
int consoleWidth() noexcept;
int consoleRows() noexcept;

// The screen, or nullptr when standard output is redirected.
const ScreenModel* consoleScreen() noexcept;

}  // namespace folvane
