#include "runtime/keyboard_entry.h"

#include <string>

#include "platform/environment.h"
#include "platform/terminal.h"
#include "runtime/console.h"
#include "runtime/item_value.h"
#include "runtime/key_decoder.h"
#include "runtime/line_editor.h"
#include "runtime/print_output.h"

namespace folvane {
namespace {

// While the entry runs, a SIGINT reaches it as a key instead of ending the
// process.
class InterruptAsBreak {
 public:
  explicit InterruptAsBreak(Terminal& terminal) : terminal_(terminal) {
    terminal_.setInterruptIsBreak(true);
  }
  ~InterruptAsBreak() { terminal_.setInterruptIsBreak(false); }
  InterruptAsBreak(const InterruptAsBreak&) = delete;
  InterruptAsBreak& operator=(const InterruptAsBreak&) = delete;

 private:
  Terminal& terminal_;
};

// The keys of standard input: decoded from a terminal's sequences, or the
// bytes of a file or pipe as they come.
class KeySource {
 public:
  KeySource(Terminal& terminal, bool fromTerminal, CallSite site)
      : terminal_(terminal), decode_(fromTerminal), site_(site) {}

  KeyCode next() {
    while (next_ == keys_.count) {
      next_ = 0;
      keys_ = DecodedKeys{};
      const bool waitForRest = decode_ && decoder_.pending();
      const int got = terminal_.readInputByte(waitForRest ? KeyDecoder::kSequenceTimeoutMs : -1);
      if (got == Terminal::kInterrupted) return kKeyCtrlC;
      if (got == Terminal::kRedraw) {
        // Resumed or resized: the screen with the line typed so far.
        redrawConsole();
        continue;
      }
      if (got == Terminal::kTimeout && waitForRest) {
        keys_ = decoder_.timeout();
      } else if (got < 0) {
        // The end of the input (a wait without a limit that comes back empty
        // counts as one): no carriage return can come any more.
        raiseError(err::inputPastEnd, site_);
      } else if (decode_) {
        keys_ = decoder_.feed(static_cast<std::uint8_t>(got));
      } else {
        return got;
      }
    }
    return keys_.keys[static_cast<std::size_t>(next_++)];
  }

 private:
  Terminal& terminal_;
  bool decode_;
  CallSite site_;
  KeyDecoder decoder_;
  DecodedKeys keys_;
  int next_ = 0;
};

void redoFromStart(const char* errorMessage) {
  consoleLineEnd();
  if (errorMessage != nullptr) {
    writeConsoleBytes(errorMessage);
    consoleLineEnd();
  }
  writeConsoleBytes(kRedoFromStart);
  consoleLineEnd();
}

}  // namespace

Text enterText(std::string_view prompt, CallSite site) {
  Terminal& terminal = *environment().terminal;
  const InterruptAsBreak interruptAsBreak(terminal);
  // Typed at the keyboard, each key's echo is written at once, to the
  // screen or to a redirected standard output (a pipe to tee shows the
  // typing as it goes). Read from a file or pipe, a redirected standard
  // output receives the finished line instead of the editing moves.
  const bool echo = stdoutIsConsole() || stdinIsConsole();

  for (;;) {
    Text shownPrompt = makeText(prompt, site);
    shownPrompt += "? ";
    printText(shownPrompt, ItemSeparator::none, site);
    endStatement(site);

    KeySource keys(terminal, stdinIsConsole(), site);
    LineEditor editor;
    EditOutcome outcome = EditOutcome::editing;
    std::string bytes;
    while (outcome == EditOutcome::editing) {
      bytes.clear();
      outcome = editor.applyKey(keys.next(), bytes);
      if (echo) writeConsoleBytes(bytes);
    }
    if (!echo) writeConsoleBytes(editor.line());
    if (outcome == EditOutcome::breakKey) throw RunTimeError(ErrorKind::breakKey, 0, site);
    consoleLineEnd();

    // An error while the line becomes its value does not stop the run: the
    // entry shows it and asks again.
    const char* errorMessage = nullptr;
    try {
      Text value = itemValue(editor.line(), site);
      if (onlyBlanksFollowValue(editor.line())) return value;
    } catch (const RunTimeError& error) {
      if (error.kind() != ErrorKind::error) throw;
      errorMessage = messageText(error.number());
    }
    redoFromStart(errorMessage);
  }
}

}  // namespace folvane
