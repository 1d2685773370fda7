/*
 * Sends output to the terminal in one of two ways, chosen in setUpConsole. With a screen, text
 * changes the ScreenModel, which the ScreenRenderer observes, and a flush follows; without one,
 * writeRedirected forms the bytes and counts the position itself. Writes, line ends and clears
 * serve pending redraw and break requests first. The state belongs to the run, and setUpConsole
 * must come before output that is to reach a terminal.
 */
#include "runtime/console.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/terminal.h"
#include "runtime/run_state.h"
#include "runtime/screen_model.h"
#include "runtime/screen_renderer.h"

namespace folvane {

ConsoleState::ConsoleState() noexcept = default;
// Defined where ScreenModel and ScreenRenderer are complete types, as destroying them needs.
ConsoleState::~ConsoleState() = default;
ConsoleState& ConsoleState::operator=(ConsoleState&& other) noexcept = default;

namespace {

// 255 means "no line width" to the fit rule, so a screen stays below it.
constexpr int kMaxColumns = 254;
constexpr int kMaxRows = 255;

ConsoleState& state() { return runState().console; }

// Each 10 and each 13 ends a line by itself, so the pair 13, 10 gives two line ends. The position
// is kept even when no terminal is set.
void writeRedirected(ConsoleState& s, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  int p = s.redirectedPosition;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 10 || b == 13) {
      out += "\r\n";
      p = 0;
      continue;
    }
    out += c;
    if (b == 11 || b == 12) {
      p = 0;
    } else if (b == 9) {
      p = (p / 8 + 1) * 8;
    } else {
      ++p;
    }
    // Keeps the position in 0..255: a tab at 5 moves to 8, and a tab at 250 reaches 256, which
    // becomes 0.
    p &= 0xFF;
  }
  s.redirectedPosition = p;
  if (s.terminal != nullptr && !out.empty()) s.terminal->writeOutput(out);
}

void redraw(ConsoleState& s) {
  if (!s.renderer) return;
  const TerminalSize size = s.terminal->size();
  s.renderer->redraw(size.rows, size.columns);
  s.renderer->flush();
}

void checkRequests(ConsoleState& s, const CallSite& site) {
  if (s.terminal == nullptr) return;
  // The redraw comes first because a break leaves by exception, before the caller has written
  // anything.
  if (s.terminal->takeRedrawRequest()) redraw(s);
  if (s.terminal->takeBreakRequest()) throw RunTimeError(ErrorKind::breakKey, 0, site);
}

}  // namespace

void checkTerminalRequests(CallSite site) { checkRequests(state(), site); }

void redrawConsole() { redraw(state()); }

void stopBreakRequests() noexcept {
  ConsoleState& s = state();
  if (s.terminal != nullptr) s.terminal->setBreakRequests(false);
}

void setUpConsole(Terminal& terminal) {
  ConsoleState& s = state();
  s = ConsoleState{};
  s.terminal = &terminal;
  s.stdoutConsole = terminal.stdoutIsTerminal();
  s.stdinConsole = terminal.stdinIsTerminal();
  if (s.stdinConsole) terminal.enterRawMode();
  terminal.setBreakRequests(true);
  // A terminal that shows text only gets it as a redirected output does.
  if (!s.stdoutConsole || !terminal.stdoutIsScreen()) return;
  const TerminalSize size = terminal.size();
  // A window of 1 row and 300 columns gets a model of 2 rows and 254 columns.
  s.rows = std::clamp(size.rows, 2, kMaxRows);
  s.columns = std::clamp(size.columns, 1, kMaxColumns);
  s.screen = std::make_unique<ScreenModel>(s.rows, s.columns);
  s.renderer = std::make_unique<ScreenRenderer>(terminal.screenDevice(), *s.screen);
  s.screen->setObserver(s.renderer.get());
  int row = 1;
  int column = 1;
  if (terminal.queryCursor(&row, &column)) {
    s.screen->setCursor(row, column);
    // The window can be larger than the model, so the renderer is told that the cursors agree only
    // if the model took the position unchanged.
    if (row == s.screen->cursorRow() && column == s.screen->cursorColumn()) {
      s.renderer->terminalCursorIsOnModel();
    }
  }
}

void restoreConsole() {
  ConsoleState& s = state();
  if (s.terminal != nullptr) s.terminal->setBreakRequests(false);
  if (s.renderer) s.renderer->finish();
  // Raw mode is left under the same condition as it was entered in setUpConsole.
  if (s.terminal != nullptr && s.stdinConsole) s.terminal->leaveRawMode();
}

bool stdinIsConsole() noexcept { return state().stdinConsole; }
bool stdoutIsConsole() noexcept { return state().stdoutConsole; }

void writeConsoleBytes(std::string_view bytes) {
  ConsoleState& s = state();
  checkRequests(s, CallSite::current());
  if (!s.screen) {
    writeRedirected(s, bytes);
    return;
  }
  s.screen->write(bytes);
  s.renderer->flush();
}

void consoleLineEnd() {
  ConsoleState& s = state();
  checkRequests(s, CallSite::current());
  if (!s.screen) {
    writeRedirected(s, "\r");
    return;
  }
  s.screen->lineEnd();
  s.renderer->flush();
}

void clearConsoleScreen() {
  ConsoleState& s = state();
  checkRequests(s, CallSite::current());
  if (!s.screen) return;
  s.screen->clear();
  s.renderer->flush();
}

int consolePosition() noexcept {
  const ConsoleState& s = state();
  return s.screen ? s.screen->position() : s.redirectedPosition;
}

int consoleWidth() noexcept { return state().columns; }
int consoleRows() noexcept { return state().rows; }

const ScreenModel* consoleScreen() noexcept { return state().screen.get(); }

}  // namespace folvane
