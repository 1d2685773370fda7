// Turns the bytes a terminal sends for its keys into key codes: plain bytes
// stay themselves, escape sequences become named keys, UTF-8 characters
// become their code page 437 byte. Fed one byte at a time; no I/O.
#pragma once

#include <array>
#include <cstdint>

namespace folvane {

// A key: 0..255 is that byte; the named keys follow the byte range.
using KeyCode = int;

// The key that Ctrl with a letter sends: its control byte (Ctrl-A is 1).
constexpr KeyCode ctrlKey(char letter) { return letter - 'A' + 1; }

// The keys that send a control byte of their own.
enum : KeyCode {
  kKeyCtrlC = ctrlKey('C'),
  kKeyBackspace = ctrlKey('H'),
  kKeyTab = ctrlKey('I'),
  kKeyLineFeed = ctrlKey('J'),
  kKeyEnter = ctrlKey('M'),
  kKeyEsc = 27,
  // Ctrl-\, Ctrl-], Ctrl-^ and Ctrl-_ send the bytes that move the
  // console's cursor right, left, up and down.
  kKeyCursorRightByte = 28,
  kKeyCursorLeftByte = 29,
  kKeyCursorUpByte = 30,
  kKeyCursorDownByte = 31,
};

// The keys beyond the bytes.
enum : KeyCode {
  kKeyUp = 0x100,
  kKeyDown,
  kKeyLeft,
  kKeyRight,
  kKeyHome,
  kKeyEnd,
  kKeyInsert,
  kKeyDelete,
  kKeyPageUp,
  kKeyPageDown,
  kKeyCtrlLeft,
  kKeyCtrlRight,
  kKeyCtrlHome,
  kKeyCtrlEnd,
  kKeyCtrlPageUp,
  kKeyCtrlPageDown,
  kKeyF1,
  kKeyF12 = kKeyF1 + 11,
  kKeyAltA,
  kKeyAltZ = kKeyAltA + 25,
  // A character that code page 437 lacks, or bytes that are no UTF-8.
  kKeyBell,
};

// The keys completed by one byte or by a timeout: none, one or two (a
// sequence cut short yields its own key and then the byte that cut it).
struct DecodedKeys {
  int count = 0;
  std::array<KeyCode, 2> keys{};

  void add(KeyCode key) { keys[static_cast<std::size_t>(count++)] = key; }
};

class KeyDecoder {
 public:
  // How long to wait for the rest of a sequence before timeout() is due.
  static constexpr int kSequenceTimeoutMs = 50;

  DecodedKeys feed(std::uint8_t byte);

  // No byte came within kSequenceTimeoutMs while pending(): a lone Esc is
  // the Esc key, "Esc O" is Alt+O, a cut UTF-8 character rings the bell,
  // and anything else begun is dropped.
  DecodedKeys timeout();

  // A sequence has begun and waits for more bytes.
  bool pending() const noexcept { return state_ != State::ground; }

 private:
  enum class State { ground, escape, csi, csiBracket, ss3, utf8 };

  void startSequence(State state);
  void addParameterByte(std::uint8_t byte);
  void finishCsi(std::uint8_t final, DecodedKeys& out);
  void finishSs3(std::uint8_t final, DecodedKeys& out);
  void feedGround(std::uint8_t byte, DecodedKeys& out);

  static constexpr int kMaxParameters = 3;

  State state_ = State::ground;
  // Parameters of a CSI or SS3 sequence; -1 where a parameter was left out.
  std::array<int, kMaxParameters> parameters_{};
  int parameterCount_ = 0;
  bool unusualParameters_ = false;  // private markers, too many or too large values
  // The UTF-8 character being collected.
  std::uint32_t codePoint_ = 0;
  int continuationBytesLeft_ = 0;
  std::uint32_t minimumCodePoint_ = 0;
};

}  // namespace folvane
