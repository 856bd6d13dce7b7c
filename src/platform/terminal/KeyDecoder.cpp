#include "platform/terminal/KeyDecoder.h"

#include "platform/terminal/Keyboard.h"

namespace kavlo {

namespace {

// A key's PC scan codes, plain and with each modifier. Shift leaves the cursor and editing keys
// as they are, as the PC keyboard does.
struct ModifiedKey {
  uint8_t plain, shift, control, alt;
};

constexpr ModifiedKey CursorKey(uint8_t plain, uint8_t control, uint8_t alt) {
  return {plain, plain, control, alt};
}

// F1 is 0.
constexpr ModifiedKey FunctionKey(int n) {
  auto at = [n](uint8_t first, uint8_t eleventh) {
    return static_cast<uint8_t>(n < 10 ? first + n : eleventh + n - 10);
  };
  return {at(Scan::F1, Scan::F11), at(Scan::ShiftF1, Scan::ShiftF11),
          at(Scan::CtrlF1, Scan::CtrlF11), at(Scan::AltF1, Scan::AltF11)};
}

constexpr ModifiedKey UpKey = CursorKey(Scan::Up, Scan::CtrlUp, Scan::AltUp),
                      DownKey = CursorKey(Scan::Down, Scan::CtrlDown, Scan::AltDown),
                      RightKey = CursorKey(Scan::Right, Scan::CtrlRight, Scan::AltRight),
                      LeftKey = CursorKey(Scan::Left, Scan::CtrlLeft, Scan::AltLeft),
                      HomeKey = CursorKey(Scan::Home, Scan::CtrlHome, Scan::AltHome),
                      EndKey = CursorKey(Scan::End, Scan::CtrlEnd, Scan::AltEnd);

// Final letters of CSI and SS3 sequences. rxvt's lower-case arrows carry their modifier in the
// letter: Shift after CSI, Ctrl after SS3.
struct LetterKey {
  uint8_t final;
  ModifiedKey key;
};
constexpr LetterKey LetterKeys[] = {
    {'A', UpKey},
    {'B', DownKey},
    {'C', RightKey},
    {'D', LeftKey},
    {'H', HomeKey},
    {'F', EndKey},
    {'P', FunctionKey(0)},
    {'Q', FunctionKey(1)},
    {'R', FunctionKey(2)},
    {'S', FunctionKey(3)},
    {'Z', {Scan::ShiftTab, Scan::ShiftTab, Scan::CtrlTab, Scan::AltTab}},  // Shift-Tab
};
constexpr LetterKey RxvtArrows[] = {{'a', UpKey}, {'b', DownKey}, {'c', RightKey}, {'d', LeftKey}};

// CSI n ~ and rxvt's CSI n $ (Shift), n ^ (Ctrl) and n @ (Ctrl-Shift): the number and its key.
struct TildeKey {
  int number;
  ModifiedKey key;
};
constexpr TildeKey TildeKeys[] = {
    {1, HomeKey},
    {2, CursorKey(Scan::Insert, Scan::CtrlInsert, Scan::AltInsert)},
    {3, CursorKey(Scan::Delete, Scan::CtrlDelete, Scan::AltDelete)},
    {4, EndKey},
    {5, CursorKey(Scan::PgUp, Scan::CtrlPgUp, Scan::AltPgUp)},
    {6, CursorKey(Scan::PgDn, Scan::CtrlPgDn, Scan::AltPgDn)},
    {7, HomeKey},
    {8, EndKey},
    {11, FunctionKey(0)},
    {12, FunctionKey(1)},
    {13, FunctionKey(2)},
    {14, FunctionKey(3)},
    {15, FunctionKey(4)},
    {17, FunctionKey(5)},
    {18, FunctionKey(6)},
    {19, FunctionKey(7)},
    {20, FunctionKey(8)},
    {21, FunctionKey(9)},
    {23, FunctionKey(10)},
    {24, FunctionKey(11)},
};

// xterm's modifier parameter is 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8; 0, like 1, is none.
// Alt (or Meta) gives the Alt code, whatever else is held; then Ctrl; then Shift.
constexpr int ShiftModifier = 2, ControlModifier = 5;
uint8_t WithModifier(const ModifiedKey& key, int modifier) {
  int held = modifier > 1 ? modifier - 1 : 0;
  if (held & (2 | 8)) return key.alt;
  if (held & 4) return key.control;
  if (held & 1) return key.shift;
  return key.plain;
}

// Numbers beyond every key's are kept at this, so that long digit runs cannot overflow.
constexpr int LargestParameter = 9999;

// The linux console's CSI [ A .. E for F1 to F5.
constexpr uint8_t LinuxFunctionKeys[] = {Scan::F1, Scan::F1 + 1, Scan::F1 + 2, Scan::F1 + 3,
                                         Scan::F1 + 4};

// Alt with a letter: the PC scan code of the letter's key.
constexpr uint8_t AltLetterScan[26] = {
    Scan::AltA, Scan::AltB, Scan::AltC, Scan::AltD, Scan::AltE, Scan::AltF, Scan::AltG,
    Scan::AltH, Scan::AltI, Scan::AltJ, Scan::AltK, Scan::AltL, Scan::AltM, Scan::AltN,
    Scan::AltO, Scan::AltP, Scan::AltQ, Scan::AltR, Scan::AltS, Scan::AltT, Scan::AltU,
    Scan::AltV, Scan::AltW, Scan::AltX, Scan::AltY, Scan::AltZ,
};

int Extended(uint8_t scan) {
  return ExtendedKey | scan;
}

// The key of a sequence ended by final (0x40 to 0x7E, or rxvt's $), with its numbers; count of
// them given. A sequence of no PC key is still one key, one that means nothing here.
int FinalKey(uint8_t final, const int (&params)[4], int count, bool ss3) {
  int modifier = count >= 2 ? params[1] : (ss3 && count == 1 ? params[0] : 1);
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (final == '$') modifier = ShiftModifier;
    if (final == '^' || final == '@') modifier = ControlModifier;
    for (const TildeKey& key : TildeKeys) {
      if (key.number == params[0]) return Extended(WithModifier(key.key, modifier));
    }
    return Extended(Scan::Unknown);
  }
  if (final == 'M' && ss3) return 13;  // keypad Enter
  for (const LetterKey& key : LetterKeys) {
    if (key.final == final) return Extended(WithModifier(key.key, modifier));
  }
  for (const LetterKey& key : RxvtArrows) {
    if (key.final == final)
      return Extended(WithModifier(key.key, ss3 ? ControlModifier : ShiftModifier));
  }
  return Extended(Scan::Unknown);
}

// A CSI (ESC [) or SS3 (ESC O) sequence starting at bytes[2]. One with a private parameter
// (< = > ?) is a terminal's report, never a key.
int DecodeSequence(const uint8_t* bytes, size_t length, bool more, size_t& consumed) {
  bool ss3 = bytes[1] == 'O';
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool report = false;
  size_t i = 2;
  if (!ss3 && i < length && bytes[i] == '[') {  // linux console F1..F5
    if (i + 1 >= length) return more ? NeedMoreBytes : (consumed = i, NoKey);
    consumed = i + 2;
    uint8_t c = bytes[i + 1];
    return Extended(c >= 'A' && c <= 'E' ? LinuxFunctionKeys[c - 'A'] : Scan::Unknown);
  }
  for (; i < length; ++i) {
    uint8_t c = bytes[i];
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= 4) {
        int& param = params[count - 1];
        param = param >= LargestParameter ? LargestParameter : param * 10 + (c - '0');
      }
    } else if (c == ';') {
      if (count == 0) count = 1;
      if (count <= 4) ++count;
    } else if ((c >= 0x40 && c <= 0x7E) || (c == '$' && !ss3)) {
      consumed = i + 1;
      return report ? NoKey : FinalKey(c, params, count, ss3);
    } else if (c < 0x20 || c > 0x7E) {
      consumed = i;  // broken sequence: drop what came so far; the byte that broke it is a key
      return NoKey;
    } else if (c >= '<' && c <= '?') {
      report = true;
    }
  }
  if (more) return NeedMoreBytes;
  consumed = length;
  return NoKey;
}

// xterm's 8-bit Alt: the code of an ASCII key with its top bit set. Alt with a letter (either
// case) has the letter's scan code; any other code beyond ASCII means nothing here.
int EightBitAltKey(uint32_t code) {
  if (code > 0xFF) return Extended(Scan::Unknown);
  uint32_t ascii = code & 0x7F;
  uint32_t upper = ascii >= 'a' && ascii <= 'z' ? ascii - 32 : ascii;
  if (upper >= 'A' && upper <= 'Z') return Extended(AltLetterScan[upper - 'A']);
  return Extended(Scan::Unknown);
}

// A character beyond ASCII from bytes[start]: its UTF-8 bytes, or in an 8-bit charset its one
// byte, make one key, an 8-bit Alt where its code is one (never after an Esc, which is the Alt
// itself). A byte that cannot begin a UTF-8 character is one key on its own.
int DecodeWideCharacter(const uint8_t* bytes, size_t length, size_t start, bool more,
                        size_t& consumed, KeyCharset charset) {
  uint8_t lead = bytes[start];
  bool alone = start == 0;
  if (charset == KeyCharset::EightBit) {
    consumed = start + 1;
    return alone ? EightBitAltKey(lead) : Extended(Scan::Unknown);
  }
  size_t size = lead >= 0xC2 && lead <= 0xDF   ? 2
                : lead >= 0xE0 && lead <= 0xEF ? 3
                : lead >= 0xF0 && lead <= 0xF4 ? 4
                                               : 1;
  size_t end = start + 1;
  while (end < start + size && end < length && (bytes[end] & 0xC0) == 0x80) ++end;
  if (end < start + size && end == length && more) return NeedMoreBytes;
  consumed = end;
  if (alone && size == 2 && end == 2)
    return EightBitAltKey((lead & 0x1Fu) << 6 | (bytes[1] & 0x3Fu));
  return Extended(Scan::Unknown);
}

}  // namespace

int DecodeKey(const uint8_t* bytes, size_t length, bool more, size_t& consumed,
              KeyCharset charset) {
  consumed = 0;
  if (length == 0) return more ? NeedMoreBytes : NoKey;
  uint8_t c = bytes[0];
  if (c >= 0x80) return DecodeWideCharacter(bytes, length, 0, more, consumed, charset);
  if (c != 27) {
    consumed = 1;
    if (c == 0) return NoKey;  // Ctrl-Space or Ctrl-@: no PC key
    if (c == 127) return 8;    // the Backspace key
    return c;
  }
  if (length == 1) {
    if (more) return NeedMoreBytes;
    consumed = 1;
    return 27;
  }
  uint8_t next = bytes[1];
  if (next == 27) {  // Esc, then a key of its own
    consumed = 1;
    return 27;
  }
  if (next == '[' || next == 'O') {
    if (length == 2 && more) return NeedMoreBytes;
    if (length > 2) return DecodeSequence(bytes, length, more, consumed);
  }
  // Esc with one more key that came with it: Alt with that key. Alt with a letter has its scan
  // code; any other Alt key means nothing here, yet it is a key, never a lone Esc.
  if (next >= 0x80) return DecodeWideCharacter(bytes, length, 1, more, consumed, charset);
  consumed = 2;
  uint8_t upper = next >= 'a' && next <= 'z' ? static_cast<uint8_t>(next - 32) : next;
  if (upper >= 'A' && upper <= 'Z') return Extended(AltLetterScan[upper - 'A']);
  return Extended(Scan::Unknown);
}

}  // namespace kavlo
