#include "platform/KeyDecoder.h"

#include "platform/Keyboard.h"

namespace kavlo {

namespace {

// Final letters of CSI and SS3 sequences: the plain key and the key with Ctrl.
struct LetterKey {
  char final;
  uint8_t plain;
  uint8_t control;
};
constexpr LetterKey LetterKeys[] = {
    {'A', 0x48, 0x8D}, {'B', 0x50, 0x91}, {'C', 0x4D, 0x74}, {'D', 0x4B, 0x73}, {'H', 0x47, 0x77},
    {'F', 0x4F, 0x75}, {'P', 0x3B, 0x5E}, {'Q', 0x3C, 0x5F}, {'R', 0x3D, 0x60}, {'S', 0x3E, 0x61},
};

// CSI n ~ (and rxvt's CSI n ^ for Ctrl): the number and its key.
struct TildeKey {
  int number;
  uint8_t plain;
  uint8_t control;
};
constexpr TildeKey TildeKeys[] = {
    {1, 0x47, 0x77},  {2, 0x52, 0x92},  {3, 0x53, 0x93},  {4, 0x4F, 0x75},  {5, 0x49, 0x84},
    {6, 0x51, 0x76},  {7, 0x47, 0x77},  {8, 0x4F, 0x75},  {11, 0x3B, 0x5E}, {12, 0x3C, 0x5F},
    {13, 0x3D, 0x60}, {14, 0x3E, 0x61}, {15, 0x3F, 0x62}, {17, 0x40, 0x63}, {18, 0x41, 0x64},
    {19, 0x42, 0x65}, {20, 0x43, 0x66}, {21, 0x44, 0x67}, {23, 0x85, 0x89}, {24, 0x86, 0x8A},
};

// The linux console's CSI [ A .. E for F1 to F5.
constexpr uint8_t LinuxFunctionKeys[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// Alt with a letter: the PC scan code of the letter's key.
constexpr uint8_t AltLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

int Extended(uint8_t scan) {
  return ExtendedKey | scan;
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
      if (count <= 4) params[count - 1] = params[count - 1] * 10 + (c - '0');
    } else if (c == ';') {
      if (count == 0) count = 1;
      ++count;
    } else if (c >= 0x40 && c <= 0x7E) {
      consumed = i + 1;
      int modifier = count >= 2 ? params[1] : (ss3 && count == 1 ? params[0] : 1);
      bool control = modifier > 1 && ((modifier - 1) & 4) != 0;
      if (c == '~' || c == '^') {
        for (const TildeKey& key : TildeKeys) {
          if (key.number == params[0]) {
            return Extended(control || c == '^' ? key.control : key.plain);
          }
        }
        return NoKey;
      }
      if (c == 'M' && ss3) return 13;  // keypad Enter
      for (const LetterKey& key : LetterKeys) {
        if (key.final == c) return Extended(control ? key.control : key.plain);
      }
      return NoKey;
    } else if (c < 0x20 || c > 0x7E) {
      consumed = i;  // broken sequence: drop what came so far
      return NoKey;
    }
  }
  if (more) return NeedMoreBytes;
  consumed = length;
  return NoKey;
}

}  // namespace

int DecodeKey(const uint8_t* bytes, size_t length, bool more, size_t& consumed) {
  consumed = 0;
  if (length == 0) return more ? NeedMoreBytes : NoKey;
  uint8_t c = bytes[0];
  if (c != 27) {
    consumed = 1;
    if (c == 127) return 8;  // the Backspace key
    if (c == 10) return 13;  // Enter, where the terminal turned it into a line feed
    return c;
  }
  if (length == 1) {
    if (more) return NeedMoreBytes;
    consumed = 1;
    return 27;
  }
  uint8_t next = bytes[1];
  if (next == '[' || next == 'O') {
    if (length == 2 && more) return NeedMoreBytes;
    if (length == 2) {  // Esc [ or Esc O alone: Alt-O, or Esc followed by '['
      consumed = next == 'O' ? 2 : 1;
      return next == 'O' ? Extended(AltLetterScan['O' - 'A']) : 27;
    }
    return DecodeSequence(bytes, length, more, consumed);
  }
  uint8_t upper = next >= 'a' && next <= 'z' ? static_cast<uint8_t>(next - 32) : next;
  if (upper >= 'A' && upper <= 'Z') {
    consumed = 2;
    return Extended(AltLetterScan[upper - 'A']);
  }
  consumed = 1;  // Esc followed by something else: a lone Esc
  return 27;
}

}  // namespace kavlo
