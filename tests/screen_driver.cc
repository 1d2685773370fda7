// Drives the console on the real terminal for tests/screen_tmux.sh: shows a
// fixed run of print items (every glyph, zones, numbers, wrapped and full
// rows, scrolling, control bytes), writes what the screen model then holds
// to a file, and ends normally ("show") or by SIGTERM before the console is
// restored ("signal").
//
//   folvane_screen_driver <model-file> [show|signal]
//
// The model file holds the screen's rows as UTF-8 glyphs, trailing blanks
// dropped, then a line "cursor <row> <column>".
#include <fstream>
#include <string>

#include "platform/process.h"
#include "platform/terminal.h"
#include "runtime/console.h"
#include "runtime/cp437.h"
#include "runtime/print_output.h"
#include "runtime/screen_model.h"
#include "tests/support/host_process.h"

namespace {

using folvane::ItemSeparator;

void showItems() {
  using folvane::printNumber;
  using folvane::printText;
  folvane::clearScreen();
  printText("FOLVANE screen test", ItemSeparator::endOfLine);
  // Enough lines to scroll the text area, then what stays on the screen.
  for (int i = 1; i <= 30; ++i) {
    printText("scrolling line", ItemSeparator::none);
    printNumber(static_cast<float>(i), ItemSeparator::endOfLine);
  }
  std::string shown;
  for (int b = 0; b < 256; ++b) {
    if (folvane::isShownByte(static_cast<unsigned char>(b))) shown += static_cast<char>(b);
  }
  for (std::size_t i = 0; i < shown.size(); i += 40) {
    printText(shown.substr(i, 40), ItemSeparator::endOfLine);
  }
  for (float v : {0.0f, 7.0f, -3.0f, 12345678.0f, 0.5f, -0.25f, 0.00000012f, 1200.0f}) {
    printNumber(v, ItemSeparator::none);
    printText("", ItemSeparator::nextZone);
  }
  printText("zones", ItemSeparator::endOfLine);
  folvane::tabTo(10);
  printText("", ItemSeparator::none);
  printText("Reading ", ItemSeparator::none);
  printText(std::string(70, 'N'), ItemSeparator::none);
  printText(", Please Wait", ItemSeparator::endOfLine);
  printText(std::string(80, '='), ItemSeparator::endOfLine);
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
  printText(hundred, ItemSeparator::endOfLine);
  printText("\xC9\xCD\xCD\xBB \x01\x02\x03 \xB0\xB1\xB2\xDB caf\x82 \x1B[31m",
            ItemSeparator::endOfLine);
  folvane::writeConsoleBytes("bell\x07 tab\there");
  folvane::writeConsoleBytes("\x1D\x1D\x1DHE\x1E\x1Cup\x1F");
  printText(std::string(60, '.'), ItemSeparator::none);
  printText("end>", ItemSeparator::none);
  folvane::endStatement();
}

void writeModel(const char* path) {
  const folvane::ScreenModel* screen = folvane::consoleScreen();
  std::ofstream out(path, std::ios::binary);
  if (screen == nullptr) {
    out << "no screen\n";
    return;
  }
  for (int r = 1; r <= screen->rows(); ++r) {
    std::string line;
    for (unsigned char b : screen->rowBytes(r)) folvane::appendGlyph(line, b);
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  }
  out << "cursor " << screen->cursorRow() << ' ' << screen->cursorColumn() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argc > 2 ? argv[2] : "show";
  folvane::prepareProcess();
  folvane::setUpConsole(folvane::hostTerminal());
  showItems();
  writeModel(argv[1]);
  if (mode == "signal") folvane::testsupport::endByTerminateSignal();
  folvane::restoreConsole();
  return 0;
}
