#include "runtime/key_decoder.h"

#include "runtime/cp437.h"

namespace folvane {
namespace {

constexpr KeyCode kNoKey = -1;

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
    {'M', kAfterSs3, kKeyEnter, kNoKey},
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
  if (byte == kKeyEsc) {
    startSequence(State::escape);
  } else if (byte == 0x7F) {
    out.add(kKeyBackspace);  // what the Backspace key of xterm-like terminals sends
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
      } else if (byte == kKeyEsc) {
        out.add(kKeyEsc);  // Esc pressed twice: the first one is a key, the second may begin more
      } else if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) {
        state_ = State::ground;
        out.add(kKeyAltA + ((byte | 0x20) - 'a'));
      } else if (byte < 0x20 || byte >= 0x80) {
        // Esc followed quickly by another key.
        out.add(kKeyEsc);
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
        // The glyphs of the control bytes (a heart is byte 3) would act as
        // those keys, so they ring the bell like a character the code page
        // lacks; a character below 128 only comes here as an overlong form.
        const int shown = valid ? unicodeToCp437(codePoint_) : -1;
        out.add(shown >= 0x7F ? shown : kKeyBell);
      }
      break;
  }
  return out;
}

DecodedKeys KeyDecoder::timeout() {
  DecodedKeys out;
  switch (state_) {
    case State::escape:
      out.add(kKeyEsc);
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
