#include "runtime/key_decoder.h"

#include <algorithm>
#include <iterator>

namespace folvane {
namespace {

constexpr KeyCode kNoKey = -1;
constexpr std::uint8_t kEsc = 27;

// Sequences "CSI n ~" (and rxvt's "CSI n ^" for Ctrl): the key of n, plain
// and with Ctrl held. Numbers 1 and 4 are Home and End on the Linux console
// and in tmux, 7 and 8 in rxvt.
struct NumberedKey {
  int number;
  KeyCode plain;
  KeyCode ctrl;
};

constexpr NumberedKey kNumberedKeys[] = {
    {1, kKeyHome, kKeyCtrlHome},
    {2, kKeyInsert, kNoKey},
    {3, kKeyDelete, kNoKey},
    {4, kKeyEnd, kKeyCtrlEnd},
    {5, kKeyPageUp, kKeyCtrlPageUp},
    {6, kKeyPageDown, kKeyCtrlPageDown},
    {7, kKeyHome, kKeyCtrlHome},
    {8, kKeyEnd, kKeyCtrlEnd},
    {11, kKeyF1, kKeyF1},
    {12, kKeyF1 + 1, kKeyF1 + 1},
    {13, kKeyF1 + 2, kKeyF1 + 2},
    {14, kKeyF1 + 3, kKeyF1 + 3},
    {15, kKeyF1 + 4, kKeyF1 + 4},
    {17, kKeyF1 + 5, kKeyF1 + 5},
    {18, kKeyF1 + 6, kKeyF1 + 6},
    {19, kKeyF1 + 7, kKeyF1 + 7},
    {20, kKeyF1 + 8, kKeyF1 + 8},
    {21, kKeyF1 + 9, kKeyF1 + 9},
    {23, kKeyF1 + 10, kKeyF1 + 10},
    {24, kKeyF1 + 11, kKeyF1 + 11},
};

// Sequences ended by a letter, after CSI ("ESC [") or SS3 ("ESC O").
constexpr unsigned kAfterCsi = 1;
constexpr unsigned kAfterSs3 = 2;

struct LetterKey {
  char final;
  unsigned after;
  KeyCode plain;
  KeyCode ctrl;
};

constexpr LetterKey kLetterKeys[] = {
    {'A', kAfterCsi | kAfterSs3, kKeyUp, kNoKey},
    {'B', kAfterCsi | kAfterSs3, kKeyDown, kNoKey},
    {'C', kAfterCsi | kAfterSs3, kKeyRight, kKeyCtrlRight},
    {'D', kAfterCsi | kAfterSs3, kKeyLeft, kKeyCtrlLeft},
    {'H', kAfterCsi | kAfterSs3, kKeyHome, kKeyCtrlHome},
    {'F', kAfterCsi | kAfterSs3, kKeyEnd, kKeyCtrlEnd},
    {'P', kAfterCsi | kAfterSs3, kKeyF1, kKeyF1},
    {'Q', kAfterCsi | kAfterSs3, kKeyF1 + 1, kKeyF1 + 1},
    {'R', kAfterCsi | kAfterSs3, kKeyF1 + 2, kKeyF1 + 2},
    {'S', kAfterCsi | kAfterSs3, kKeyF1 + 3, kKeyF1 + 3},
    // rxvt: Shift with the arrows after CSI, Ctrl with them after SS3.
    {'a', kAfterCsi, kKeyUp, kNoKey},
    {'b', kAfterCsi, kKeyDown, kNoKey},
    {'c', kAfterCsi, kKeyRight, kKeyCtrlRight},
    {'d', kAfterCsi, kKeyLeft, kKeyCtrlLeft},
    {'c', kAfterSs3, kKeyCtrlRight, kKeyCtrlRight},
    {'d', kAfterSs3, kKeyCtrlLeft, kKeyCtrlLeft},
    // The numeric keypad in application mode.
    {'M', kAfterSs3, 13, kNoKey},
    {'X', kAfterSs3, '=', kNoKey},
    {'j', kAfterSs3, '*', kNoKey},
    {'k', kAfterSs3, '+', kNoKey},
    {'l', kAfterSs3, ',', kNoKey},
    {'m', kAfterSs3, '-', kNoKey},
    {'n', kAfterSs3, '.', kNoKey},
    {'o', kAfterSs3, '/', kNoKey},
    {'p', kAfterSs3, '0', kNoKey},
    {'q', kAfterSs3, '1', kNoKey},
    {'r', kAfterSs3, '2', kNoKey},
    {'s', kAfterSs3, '3', kNoKey},
    {'t', kAfterSs3, '4', kNoKey},
    {'u', kAfterSs3, '5', kNoKey},
    {'v', kAfterSs3, '6', kNoKey},
    {'w', kAfterSs3, '7', kNoKey},
    {'x', kAfterSs3, '8', kNoKey},
    {'y', kAfterSs3, '9', kNoKey},
};

// Code page 437, bytes 128..255, as Unicode.
constexpr std::uint16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Look-alikes that keyboards produce for some of the same glyphs.
struct AlternativeGlyph {
  std::uint32_t codePoint;
  int byte;
};

constexpr AlternativeGlyph kAlternativeGlyphs[] = {
    {0x2302, 0x7F},  // house
    {0x03B2, 0xE1},  // beta for the sharp s
    {0x03BC, 0xE6},  // mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for omega
    {0x03D5, 0xED},  // phi symbol
    {0x2208, 0xEE},  // element of, for epsilon
};

// CSI and SS3 modifier parameters are 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta. Shift alone leaves the key as it is; Alt or Meta without Ctrl makes
// a combination that has no key code here.
KeyCode modifiedKey(KeyCode plain, KeyCode ctrl, int modifier, bool ctrlByFinal) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  if (ctrlByFinal || (bits & 4) != 0) return ctrl;
  if ((bits & (2 | 8)) != 0) return kNoKey;
  return plain;
}

void addKey(DecodedKeys& out, KeyCode key) {
  if (key != kNoKey) out.add(key);
}

}  // namespace

int codePage437Byte(std::uint32_t codePoint) noexcept {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  const auto* high = std::find(std::begin(kCodePage437High), std::end(kCodePage437High), codePoint);
  if (high != std::end(kCodePage437High)) {
    return 0x80 + static_cast<int>(high - std::begin(kCodePage437High));
  }
  for (const AlternativeGlyph& glyph : kAlternativeGlyphs) {
    if (glyph.codePoint == codePoint) return glyph.byte;
  }
  return -1;
}

void KeyDecoder::startSequence(State state) {
  state_ = state;
  parameters_.fill(-1);
  parameterCount_ = 0;
  unusualParameters_ = false;
}

void KeyDecoder::addParameterByte(std::uint8_t byte) {
  if (parameterCount_ == 0) parameterCount_ = 1;
  if (byte == ';') {
    if (parameterCount_ == kMaxParameters) {
      unusualParameters_ = true;
    } else {
      ++parameterCount_;
    }
    return;
  }
  if (byte < '0' || byte > '9') {  // ':' '<' '=' '>' '?': forms no key uses
    unusualParameters_ = true;
    return;
  }
  int& value = parameters_[static_cast<std::size_t>(parameterCount_ - 1)];
  if (value < 0) value = 0;
  value = value * 10 + (byte - '0');
  if (value > 9999) {
    unusualParameters_ = true;
    value = 9999;
  }
}

void KeyDecoder::finishCsi(std::uint8_t final, DecodedKeys& out) {
  state_ = State::ground;
  if (unusualParameters_) return;
  const int first = parameters_[0];
  const int modifier = parameters_[1];
  if (parameterCount_ > 2) return;
  if (final == '~' || final == '^' || final == '@' || final == '$') {
    const bool ctrlByFinal = final == '^' || final == '@';
    for (const NumberedKey& key : kNumberedKeys) {
      if (key.number == first) {
        addKey(out, modifiedKey(key.plain, key.ctrl, modifier, ctrlByFinal));
        return;
      }
    }
    return;
  }
  if (first > 1) return;  // a letter key carries 1 or nothing before its modifier
  for (const LetterKey& key : kLetterKeys) {
    if (key.final == final && (key.after & kAfterCsi) != 0) {
      addKey(out, modifiedKey(key.plain, key.ctrl, modifier, false));
      return;
    }
  }
}

void KeyDecoder::finishSs3(std::uint8_t final, DecodedKeys& out) {
  state_ = State::ground;
  if (unusualParameters_ || parameterCount_ > 2) return;
  // Old xterms put the modifier alone after SS3 ("ESC O 5 D").
  const int modifier = parameterCount_ == 2 ? parameters_[1] : parameters_[0];
  for (const LetterKey& key : kLetterKeys) {
    if (key.final == final && (key.after & kAfterSs3) != 0) {
      addKey(out, modifiedKey(key.plain, key.ctrl, modifier, false));
      return;
    }
  }
}

void KeyDecoder::feedGround(std::uint8_t byte, DecodedKeys& out) {
  state_ = State::ground;
  if (byte == kEsc) {
    startSequence(State::escape);
  } else if (byte == 0x7F) {
    out.add(8);  // the Backspace key of xterm-like terminals
  } else if (byte < 0x80) {
    out.add(byte);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::utf8;
    if (byte < 0xE0) {
      codePoint_ = byte & 0x1Fu;
      continuationBytesLeft_ = 1;
      minimumCodePoint_ = 0x80;
    } else if (byte < 0xF0) {
      codePoint_ = byte & 0x0Fu;
      continuationBytesLeft_ = 2;
      minimumCodePoint_ = 0x800;
    } else {
      codePoint_ = byte & 0x07u;
      continuationBytesLeft_ = 3;
      minimumCodePoint_ = 0x10000;
    }
  } else {
    out.add(kKeyBell);  // a continuation byte out of place, or no UTF-8 lead byte
  }
}

DecodedKeys KeyDecoder::feed(std::uint8_t byte) {
  DecodedKeys out;
  switch (state_) {
    case State::ground:
      feedGround(byte, out);
      break;

    case State::escape:
      if (byte == '[') {
        startSequence(State::csi);
      } else if (byte == 'O') {
        startSequence(State::ss3);
      } else if (byte == kEsc) {
        out.add(kEsc);  // Esc pressed twice: the first one is a key, the second may begin more
      } else if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) {
        state_ = State::ground;
        out.add(kKeyAltA + ((byte | 0x20) - 'a'));
      } else if (byte < 0x20 || byte >= 0x80) {
        // Esc followed quickly by another key.
        out.add(kEsc);
        feedGround(byte, out);
      } else {
        state_ = State::ground;  // Alt with a digit, a sign or Backspace: no key
      }
      break;

    case State::csi:
    case State::ss3:
      if (byte >= 0x30 && byte <= 0x3F) {
        addParameterByte(byte);
      } else if (state_ == State::csi && byte == '[' && parameterCount_ == 0 &&
                 !unusualParameters_) {
        state_ = State::csiBracket;  // Linux console function keys: "ESC [ [ A"
      } else if (byte == '$' && state_ == State::csi) {
        finishCsi(byte, out);  // rxvt ends Shift forms with '$'
      } else if (byte >= 0x20 && byte <= 0x2F) {
        unusualParameters_ = true;  // intermediate bytes: nothing a key sends here
      } else if (byte >= 0x40 && byte <= 0x7E) {
        if (state_ == State::csi) {
          finishCsi(byte, out);
        } else {
          finishSs3(byte, out);
        }
      } else {
        feedGround(byte, out);  // a control byte or a non-ASCII byte cuts the sequence
      }
      break;

    case State::csiBracket:
      if (byte >= 'A' && byte <= 'E') {
        state_ = State::ground;
        out.add(kKeyF1 + (byte - 'A'));
      } else if (byte < 0x20 || byte >= 0x7F) {
        feedGround(byte, out);
      } else {
        state_ = State::ground;
      }
      break;

    case State::utf8:
      if ((byte & 0xC0) != 0x80) {
        out.add(kKeyBell);  // the character was cut short
        feedGround(byte, out);
        break;
      }
      codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
      if (--continuationBytesLeft_ > 0) break;
      state_ = State::ground;
      {
        const bool valid = codePoint_ >= minimumCodePoint_ && codePoint_ <= 0x10FFFF &&
                           !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
        const int cp437 = valid ? codePage437Byte(codePoint_) : -1;
        // A character below 128 only arrives here as an overlong form.
        out.add(cp437 >= 0x80 || cp437 == 0x7F ? cp437 : kKeyBell);
      }
      break;
  }
  return out;
}

DecodedKeys KeyDecoder::timeout() {
  DecodedKeys out;
  switch (state_) {
    case State::escape:
      out.add(kEsc);
      break;
    case State::ss3:
      if (parameterCount_ == 0 && !unusualParameters_) out.add(kKeyAltA + ('o' - 'a'));
      break;
    case State::utf8:
      out.add(kKeyBell);
      break;
    case State::ground:
    case State::csi:
    case State::csiBracket:
      break;
  }
  state_ = State::ground;
  return out;
}

}  // namespace folvane
