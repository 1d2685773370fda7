/*
 * Carries out the console writer's few operations as Windows console API calls on one screen
 * buffer handle. Cells and rectangles are converted to the API's own types on the way in, and
 * window converts the buffer's state on the way out. Failure is reported by window alone; the
 * other calls drop the API's result.
 */
#include "platform/console_screen_win32.h"

#include <windows.h>

namespace folvane {

namespace {

// The reinterpret_cast in write relies on both types having the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "the console API's text is UTF-16");

COORD coord(ConsoleCoord at) { return {at.x, at.y}; }

SMALL_RECT rect(ConsoleRect r) { return {r.first.x, r.first.y, r.last.x, r.last.y}; }

}  // namespace

bool HandleConsoleCalls::window(ConsoleWindow* window) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return false;
  window->origin = {info.srWindow.Left, info.srWindow.Top};
  // srWindow includes its last row and column, hence the + 1: Top 0 and Bottom 24 are 25 rows.
  window->rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  window->columns = info.srWindow.Right - info.srWindow.Left + 1;
  window->attributes = info.wAttributes;
  window->cursor = {info.dwCursorPosition.X, info.dwCursorPosition.Y};
  return true;
}

void HandleConsoleCalls::setCursor(ConsoleCoord at) { SetConsoleCursorPosition(out, coord(at)); }

void HandleConsoleCalls::write(std::u16string_view text) {
  DWORD n = 0;
  WriteConsoleW(out, reinterpret_cast<const wchar_t*>(text.data()), static_cast<DWORD>(text.size()),
                &n, nullptr);
}

void HandleConsoleCalls::fill(ConsoleCoord at, int count, char16_t c, std::uint16_t attributes) {
  DWORD n = 0;
  FillConsoleOutputCharacterW(out, static_cast<wchar_t>(c), static_cast<DWORD>(count), coord(at),
                              &n);
  // Characters and colours are set by separate API calls, so both run over the same cells.
  FillConsoleOutputAttribute(out, attributes, static_cast<DWORD>(count), coord(at), &n);
}

void HandleConsoleCalls::scroll(ConsoleRect moved, ConsoleRect clip, ConsoleCoord to,
                                std::uint16_t attributes) {
  const SMALL_RECT source = rect(moved);
  const SMALL_RECT area = rect(clip);
  CHAR_INFO fill{};
  // The blank that ScrollConsoleScreenBufferW puts in cells the move leaves uncovered.
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = attributes;
  ScrollConsoleScreenBufferW(out, &source, &area, coord(to), &fill);
}

}  // namespace folvane
