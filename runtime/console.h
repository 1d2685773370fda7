// The console: a screen model shown on the terminal on standard output, or
// standard output itself when it is redirected.
#pragma once

#include <string_view>

namespace folvane {

class Terminal;

// Start-up: screen size, cursor, whether standard input and output are the
// terminal; enters raw mode when standard input is the terminal.
void setUpConsole(Terminal& terminal);

// End of the run: the screen keeps its content, the cursor stays where the
// output ended, the terminal's modes are put back. Safe to call twice.
void restoreConsole();

bool stdinIsConsole() noexcept;
bool stdoutIsConsole() noexcept;

// Bytes to the console by the console's byte rules (control bytes act on the
// screen; redirected, 10 and 13 become 13, 10), without the fit rule.
void writeConsoleBytes(std::string_view bytes);

// The console channel's line end.
void consoleLineEnd();

// The console channel's position: 0-based column, 0..W (W: a full row).
int consolePosition() noexcept;
int consoleWidth() noexcept;

}  // namespace folvane
