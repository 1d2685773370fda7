// Placeholder until the host terminal lands.
#include "platform/terminal.h"

namespace folvane {
namespace {
class NoTerminal final : public Terminal {
 public:
  bool stdinIsTerminal() override { return false; }
  bool stdoutIsTerminal() override { return false; }
  TerminalSize size() override { return {}; }
  void writeOutput(std::string_view) override {}
  void enterRawMode() override {}
  void leaveRawMode() override {}
  int readInputByte(int) override { return kEndOfInput; }
  void discardInput() override {}
  void setInterruptIsBreak(bool) override {}
};
}  // namespace
Terminal& hostTerminal() {
  static NoTerminal t;
  return t;
}
}  // namespace folvane
