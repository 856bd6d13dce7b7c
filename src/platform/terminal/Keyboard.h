// Keys as the PC keyboard gives them: a character, or an extended key with its scan code. The
// backend behind the console's key reading can be swapped (tests script the keys).
//
// A key travels as one value from the decoder through the console to the toolkit and the app:
// a character 0..255, or ExtendedKey | scan code. So Left (scan 0x4B) is never the letter K.
#pragma once

#include <cstdint>

namespace kavlo {

constexpr int EndOfInput = -1;
constexpr int NoKeyYet = -2;        // a wait with a time limit ran out
constexpr int ExtendedKey = 0x100;  // ExtendedKey | scan code

constexpr int ExtendedKeyOf(uint8_t scan) {
  return ExtendedKey | scan;
}
constexpr bool IsExtendedKey(int key) {
  return (key & ExtendedKey) != 0;
}
constexpr uint8_t ScanCodeOf(int key) {
  return static_cast<uint8_t>(key & 0xFF);
}

// PC scan codes of the extended keys: what ReadKeyCode gives, and what a backend sends as
// ExtendedKey | code.
namespace Scan {
// Alt with a letter: the scan code of the letter's key. AltA is the editor's "go to address".
constexpr uint8_t AltQ = 0x10, AltW = 0x11, AltE = 0x12, AltR = 0x13, AltT = 0x14, AltY = 0x15,
                  AltU = 0x16, AltI = 0x17, AltO = 0x18, AltP = 0x19, AltA = 0x1E, AltS = 0x1F,
                  AltD = 0x20, AltF = 0x21, AltG = 0x22, AltH = 0x23, AltJ = 0x24, AltK = 0x25,
                  AltL = 0x26, AltZ = 0x2C, AltX = 0x2D, AltC = 0x2E, AltV = 0x2F, AltB = 0x30,
                  AltN = 0x31, AltM = 0x32;
// F1..F10 run on from F1, and with Shift, Ctrl or Alt from ShiftF1, CtrlF1 or AltF1; F12 follows
// F11 in each of the four.
constexpr uint8_t F1 = 0x3B, F11 = 0x85, ShiftF1 = 0x54, ShiftF11 = 0x87, CtrlF1 = 0x5E,
                  CtrlF11 = 0x89, AltF1 = 0x68, AltF11 = 0x8B;
constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D, End = 0x4F,
                  Down = 0x50, PgDn = 0x51, Insert = 0x52, Delete = 0x53;
constexpr uint8_t CtrlLeft = 0x73, CtrlRight = 0x74, CtrlEnd = 0x75, CtrlPgDn = 0x76,
                  CtrlHome = 0x77, CtrlPgUp = 0x84, CtrlUp = 0x8D, CtrlDown = 0x91,
                  CtrlInsert = 0x92, CtrlDelete = 0x93;
// With Alt the cursor and editing keys have codes of their own: none of them moves anything.
constexpr uint8_t AltHome = 0x97, AltUp = 0x98, AltPgUp = 0x99, AltLeft = 0x9B, AltRight = 0x9D,
                  AltEnd = 0x9F, AltDown = 0xA0, AltPgDn = 0xA1, AltInsert = 0xA2, AltDelete = 0xA3;
constexpr uint8_t ShiftTab = 0x0F, CtrlTab = 0x94, AltTab = 0xA5;
// A key the PC keyboard has no code for (an Alt key with no letter, a character beyond ASCII, a
// terminal's key sequence the PC has no key for): it means nothing here, and a field refuses it
// as it refuses every extended key.
constexpr uint8_t Unknown = 0xFF;
}  // namespace Scan

// What NextKeyOr gives when its file can be read before a key came.
constexpr int ReadyToRead = -3;

struct KeyboardBackend {
  virtual ~KeyboardBackend() = default;
  // The next key: a character 0..255, ExtendedKey | scan, or EndOfInput.
  virtual int NextKey() = 0;
  // The next key, or ReadyToRead as soon as fd can be read, whichever comes first. A backend
  // that cannot wait for both gives ReadyToRead at once.
  virtual int NextKeyOr(int /*fd*/) { return ReadyToRead; }
  // The next key, waiting up to limitMs for it; NoKeyYet when none came. A backend whose keys are
  // always there (a script) gives the next at once.
  virtual int NextKeyWithin(int limitMs) {
    (void)limitMs;
    return NextKey();
  }
};

void SetKeyboardBackend(KeyboardBackend* backend);
KeyboardBackend* CurrentKeyboardBackend();

}  // namespace kavlo
