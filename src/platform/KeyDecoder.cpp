#include "platform/KeyDecoder.h"

#include "platform/Keyboard.h"

namespace kavlo {

namespace {

// Final letters of CSI and SS3 sequences: the plain key and the key with Ctrl.
struct LetterKey {
  uint8_t final;
  uint8_t plain;
  uint8_t control;
};
constexpr LetterKey LetterKeys[] = {
    {'A', Scan::Up, Scan::CtrlUp},         {'B', Scan::Down, Scan::CtrlDown},
    {'C', Scan::Right, Scan::CtrlRight},   {'D', Scan::Left, Scan::CtrlLeft},
    {'H', Scan::Home, Scan::CtrlHome},     {'F', Scan::End, Scan::CtrlEnd},
    {'P', Scan::F1, Scan::CtrlF1},         {'Q', Scan::F1 + 1, Scan::CtrlF1 + 1},
    {'R', Scan::F1 + 2, Scan::CtrlF1 + 2}, {'S', Scan::F1 + 3, Scan::CtrlF1 + 3},
};

// CSI n ~ (and rxvt's CSI n ^ for Ctrl): the number and its key.
struct TildeKey {
  int number;
  uint8_t plain;
  uint8_t control;
};
constexpr TildeKey TildeKeys[] = {
    {1, Scan::Home, Scan::CtrlHome},      {2, Scan::Insert, Scan::CtrlInsert},
    {3, Scan::Delete, Scan::CtrlDelete},  {4, Scan::End, Scan::CtrlEnd},
    {5, Scan::PgUp, Scan::CtrlPgUp},      {6, Scan::PgDn, Scan::CtrlPgDn},
    {7, Scan::Home, Scan::CtrlHome},      {8, Scan::End, Scan::CtrlEnd},
    {11, Scan::F1, Scan::CtrlF1},         {12, Scan::F1 + 1, Scan::CtrlF1 + 1},
    {13, Scan::F1 + 2, Scan::CtrlF1 + 2}, {14, Scan::F1 + 3, Scan::CtrlF1 + 3},
    {15, Scan::F1 + 4, Scan::CtrlF1 + 4}, {17, Scan::F1 + 5, Scan::CtrlF1 + 5},
    {18, Scan::F1 + 6, Scan::CtrlF1 + 6}, {19, Scan::F1 + 7, Scan::CtrlF1 + 7},
    {20, Scan::F1 + 8, Scan::CtrlF1 + 8}, {21, Scan::F1 + 9, Scan::CtrlF1 + 9},
    {23, Scan::F11, Scan::CtrlF11},       {24, Scan::F12, Scan::CtrlF12},
};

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

// The key of a sequence ended by final (0x40 to 0x7E), with its numbers; count of them given.
int FinalKey(uint8_t final, const int (&params)[4], int count, bool ss3) {
  // xterm's modifier is 1 plus Shift 1, Alt 2, Ctrl 4; 0, like 1, is no modifier.
  int modifier = count >= 2 ? params[1] : (ss3 && count == 1 ? params[0] : 1);
  bool control = modifier != 0 && ((modifier - 1) & 4) != 0;
  if (final == '~' || final == '^') {
    for (const TildeKey& key : TildeKeys) {
      if (key.number == params[0])
        return Extended(control || final == '^' ? key.control : key.plain);
    }
    return NoKey;
  }
  if (final == 'M' && ss3) return 13;  // keypad Enter
  for (const LetterKey& key : LetterKeys) {
    if (key.final == final) return Extended(control ? key.control : key.plain);
  }
  return NoKey;
}

// A CSI (ESC [) or SS3 (ESC O) sequence starting at bytes[2].
int DecodeSequence(const uint8_t* bytes, size_t length, bool more, size_t& consumed) {
  bool ss3 = bytes[1] == 'O';
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  size_t i = 2;
  if (!ss3 && i < length && bytes[i] == '[') {  // linux console F1..F5
    if (i + 1 >= length) return more ? NeedMoreBytes : (consumed = i, NoKey);
    consumed = i + 2;
    uint8_t c = bytes[i + 1];
    return c >= 'A' && c <= 'E' ? Extended(LinuxFunctionKeys[c - 'A']) : NoKey;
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
    } else if (c >= 0x40 && c <= 0x7E) {
      consumed = i + 1;
      return FinalKey(c, params, count, ss3);
    } else if (c < 0x20 || c > 0x7E) {
      consumed = i;  // broken sequence: drop what came so far; the byte that broke it is a key
      return NoKey;
    }
  }
  if (more) return NeedMoreBytes;
  consumed = length;
  return NoKey;
}

// A character beyond ASCII: its UTF-8 bytes from bytes[start] make one key that means nothing
// here. A byte that cannot begin a character is one such key on its own.
int DecodeWideCharacter(const uint8_t* bytes, size_t length, size_t start, bool more,
                        size_t& consumed) {
  uint8_t lead = bytes[start];
  size_t size = lead >= 0xC2 && lead <= 0xDF   ? 2
                : lead >= 0xE0 && lead <= 0xEF ? 3
                : lead >= 0xF0 && lead <= 0xF4 ? 4
                                               : 1;
  size_t end = start + 1;
  while (end < start + size && end < length && (bytes[end] & 0xC0) == 0x80) ++end;
  if (end < start + size && end == length && more) return NeedMoreBytes;
  consumed = end;
  return Extended(Scan::Unknown);
}

}  // namespace

int DecodeKey(const uint8_t* bytes, size_t length, bool more, size_t& consumed) {
  consumed = 0;
  if (length == 0) return more ? NeedMoreBytes : NoKey;
  uint8_t c = bytes[0];
  if (c >= 0x80) return DecodeWideCharacter(bytes, length, 0, more, consumed);
  if (c != 27) {
    consumed = 1;
    if (c == 0) return NoKey;  // Ctrl-Space or Ctrl-@: no PC key
    if (c == 127) return 8;    // the Backspace key
    if (c == 10) return 13;    // Enter, where the terminal turned it into a line feed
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
  if (next >= 0x80) return DecodeWideCharacter(bytes, length, 1, more, consumed);
  consumed = 2;
  uint8_t upper = next >= 'a' && next <= 'z' ? static_cast<uint8_t>(next - 32) : next;
  if (upper >= 'A' && upper <= 'Z') return Extended(AltLetterScan[upper - 'A']);
  return Extended(Scan::Unknown);
}

}  // namespace kavlo
