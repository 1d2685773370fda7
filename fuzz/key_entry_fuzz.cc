// The key decoder and the line editor on arbitrary key bytes, and the whole
// prompted entry on a fake terminal.
//
// First byte even: the bytes go through the decoder (with timeouts where a
// mask asks for them) into line editors, one per entered line; replaying each
// key's echo on a plain row of cells must show exactly the line, blanks
// after it, and the cursor where the editor has it.
//
// First byte odd: the bytes are the standard input of a run that asks for
// one line after another until the input ends or Ctrl-C breaks it, with
// standard input and output each a terminal or not, and an interrupt and a
// pause in the keys where the input says. The run must end by the end of
// the input or by the break, with raw mode and the interrupt put back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/clock_fake.h"
#include "platform/environment.h"
#include "platform/terminal_fake.h"
#include "runtime/console.h"
#include "runtime/key_decoder.h"
#include "runtime/keyboard_entry.h"
#include "runtime/line_editor.h"
#include "runtime/run_state.h"
#include "runtime/run_time_error.h"

namespace folvane::fuzz {
namespace {

// The row of cells that the echo is written on.
class EchoRow {
 public:
  void apply(std::string_view echo) {
    for (char c : echo) {
      switch (c) {
        case 7:
          break;
        case 28:
          ++cursor_;
          break;
        case 29:
          FUZZ_CHECK(cursor_ > 0, "the echo moves left of the line's start");
          --cursor_;
          break;
        default:
          if (cursor_ < cells_.size()) {
            cells_[cursor_] = c;
          } else {
            FUZZ_CHECK(cursor_ == cells_.size(), "the echo writes beyond the shown line");
            cells_.push_back(c);
          }
          ++cursor_;
          break;
      }
    }
  }

  void check(const LineEditor& editor) const {
    const Text& line = editor.line();
    FUZZ_CHECK(line.size() <= static_cast<std::size_t>(LineEditor::kMaxLength), line);
    FUZZ_CHECK(editor.cursor() >= 0 && static_cast<std::size_t>(editor.cursor()) <= line.size(),
               line);
    FUZZ_CHECK(cells_.size() >= line.size() && cells_.compare(0, line.size(), line) == 0,
               cells_ + " | " + line);
    for (std::size_t i = line.size(); i < cells_.size(); ++i) {
      FUZZ_CHECK(cells_[i] == ' ', cells_ + " | " + line);
    }
    FUZZ_CHECK(cursor_ == static_cast<std::size_t>(editor.cursor()), line);
  }

 private:
  std::string cells_;
  std::size_t cursor_ = 0;
};

bool isKey(KeyCode key) { return (key >= 0 && key <= 255) || (key >= kKeyUp && key <= kKeyBell); }

void decodeAndEdit(FuzzedDataProvider& provider) {
  const auto timeouts = provider.ConsumeIntegral<std::uint64_t>();
  const std::string bytes = provider.ConsumeRemainingBytesAsString();
  KeyDecoder decoder;
  LineEditor editor;
  EchoRow row;
  const auto apply = [&](const DecodedKeys& keys) {
    FUZZ_CHECK(keys.count >= 0 && keys.count <= 2, "");
    for (int k = 0; k < keys.count; ++k) {
      const KeyCode key = keys.keys[static_cast<std::size_t>(k)];
      FUZZ_CHECK(isKey(key), std::to_string(key));
      std::string echo;
      const EditOutcome outcome = editor.applyKey(key, echo);
      row.apply(echo);
      row.check(editor);
      if (outcome != EditOutcome::editing) {
        FUZZ_CHECK(static_cast<std::size_t>(editor.cursor()) == editor.line().size(), "");
        editor = LineEditor();
        row = EchoRow();
      }
    }
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (decoder.pending() && ((timeouts >> (i % 64)) & 1) != 0) apply(decoder.timeout());
    apply(decoder.feed(static_cast<std::uint8_t>(bytes[i])));
  }
  if (decoder.pending()) apply(decoder.timeout());
  FUZZ_CHECK(!decoder.pending(), "a sequence still pending after its timeout");
}

// The value of a line is at most the line.
void checkValue(const Text& value) {
  FUZZ_CHECK(value.size() <= static_cast<std::size_t>(LineEditor::kMaxLength), value);
}

void promptedEntry(FuzzedDataProvider& provider) {
  FakeTerminal terminal;
  terminal.inputIsTerminal = provider.ConsumeBool();
  terminal.outputIsTerminal = provider.ConsumeBool();
  terminal.terminalSize = {provider.ConsumeIntegralInRange(1, 30),
                           provider.ConsumeIntegralInRange(1, 100)};
  const auto interruptAt = provider.ConsumeIntegral<std::uint16_t>();
  const auto pauseAt = provider.ConsumeIntegral<std::uint16_t>();
  const std::string bytes = provider.ConsumeRemainingBytesAsString();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == interruptAt) terminal.input.push_back(Terminal::kInterrupted);
    if (i == pauseAt) terminal.input.push_back(Terminal::kTimeout);
    terminal.input.push_back(static_cast<unsigned char>(bytes[i]));
  }

  resetRunState();
  FakeClock clock;
  setEnvironment(Environment{nullptr, &terminal, &clock, {}, {}});
  setUpConsole(terminal);
  // Each line takes at least one byte, so the input ends the loop.
  for (std::size_t round = 0; round <= bytes.size() + 2; ++round) {
    try {
      checkValue(enterText(" Enter Output File Name "));
    } catch (const RunTimeError& error) {
      FUZZ_CHECK(error.kind() == ErrorKind::breakKey ||
                     (error.kind() == ErrorKind::error && error.number() == err::inputPastEnd),
                 std::to_string(error.number()));
      break;
    }
    FUZZ_CHECK(round < bytes.size() + 2, "more lines than keys");
  }
  FUZZ_CHECK(!terminal.interruptIsBreak, "an interrupt is still taken as a break");
  restoreConsole();
  FUZZ_CHECK(!terminal.rawMode, "raw mode is left on");
  resetRunState();
}

}  // namespace
}  // namespace folvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  FuzzedDataProvider provider(bytes + 1, size - 1);
  if (bytes[0] % 2 == 0) {
    folvane::fuzz::decodeAndEdit(provider);
  } else {
    folvane::fuzz::promptedEntry(provider);
  }
  return 0;
}
