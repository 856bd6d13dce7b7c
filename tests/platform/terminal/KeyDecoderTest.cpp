// What terminals send, as literal bytes, and the PC keys they must give.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/terminal/KeyDecoder.h"
#include "platform/terminal/Keyboard.h"

namespace kavlo {
namespace {

int Decode(const std::string& bytes, bool more = false, size_t* used = nullptr) {
  size_t consumed = 99;  // left from an earlier key: the decoder sets it every time
  int key = DecodeKey(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), more, consumed);
  if (used != nullptr) *used = consumed;
  return key;
}

TEST(KeyDecoder, SequencesOfEveryForm) {
  struct Case {
    const char* bytes;
    int key;
  };
  constexpr int X = ExtendedKey;
  for (Case c : {Case{"a", 'a'},
                 Case{"\r", 13},
                 Case{"\n", 10},      // Ctrl-J: a character, no Enter
                 Case{"\x1bOM", 13},  // keypad Enter
                 Case{"\x7f", 8},
                 Case{"\b", 8},
                 Case{"\x1b[A", X | Scan::Up},
                 Case{"\x1bOA", X | Scan::Up},
                 Case{"\x1b[B", X | Scan::Down},
                 Case{"\x1b[C", X | Scan::Right},
                 Case{"\x1b[D", X | Scan::Left},
                 Case{"\x1bOD", X | Scan::Left},
                 Case{"\x1b[H", X | Scan::Home},
                 Case{"\x1bOH", X | Scan::Home},
                 Case{"\x1b[1~", X | Scan::Home},
                 Case{"\x1b[7~", X | Scan::Home},
                 Case{"\x1b[F", X | Scan::End},
                 Case{"\x1bOF", X | Scan::End},
                 Case{"\x1b[4~", X | Scan::End},
                 Case{"\x1b[8~", X | Scan::End},
                 Case{"\x1b[1;5H", X | Scan::CtrlHome},
                 Case{"\x1b[1;5F", X | Scan::CtrlEnd},
                 Case{"\x1b[7^", X | Scan::CtrlHome},
                 Case{"\x1b[8^", X | Scan::CtrlEnd},
                 Case{"\x1b[5~", X | Scan::PgUp},
                 Case{"\x1b[6~", X | Scan::PgDn},
                 Case{"\x1b[2~", X | Scan::Insert},
                 Case{"\x1b[3~", X | Scan::Delete},
                 Case{"\x1bOP", X | Scan::F1},
                 Case{"\x1b[11~", X | Scan::F1},
                 Case{"\x1b[[A", X | Scan::F1},
                 Case{"\x1b[21~", X | (Scan::F1 + 9)},
                 Case{"\x1b[1;2A", X | Scan::Up},
                 Case{"\x1b[1;0A", X | Scan::Up},  // a modifier of 0: none
                 Case{"\x1b"
                      "a",
                      X | Scan::AltA},
                 Case{"\x1b"
                      "A",
                      X | Scan::AltA},
                 Case{"\x1bq", X | Scan::AltQ},
                 Case{"\x1bz", X | Scan::AltZ},
                 Case{"\x1b[1;5A", X | Scan::CtrlUp},
                 Case{"\x1b[5;5~", X | Scan::CtrlPgUp},
                 Case{"\x1b[24~", X | (Scan::F11 + 1)},
                 Case{"\x1b", 27}}) {
    EXPECT_EQ(Decode(c.bytes), c.key) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, UnfinishedSequencesWaitAndLoneEscIsEsc) {
  EXPECT_EQ(Decode("\x1b", true), NeedMoreBytes);
  EXPECT_EQ(Decode("\x1b[", true), NeedMoreBytes);
  EXPECT_EQ(Decode("\x1b[1;5", true), NeedMoreBytes);
  size_t used = 0;
  EXPECT_EQ(Decode("\x1b", false, &used), 27);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(Decode("\x1b[A\x1b[B", true, &used), ExtendedKey | Scan::Up);
  EXPECT_EQ(used, 3u);
  EXPECT_EQ(Decode("\x1b\x1b[A", false, &used), 27);  // Esc, then Up on its own
  EXPECT_EQ(used, 1u);
  // A sequence of no PC key: one key that means nothing here, its bytes taken whole.
  for (const char* bytes : {"\x1b[99~", "\x1b[25~", "\x1b[200~", "\x1b[E", "\x1bOE", "\x1b[1;5E",
                            "\x1b[[F", "\x1b[99$"}) {
    EXPECT_EQ(Decode(bytes, false, &used), ExtendedKey | Scan::Unknown) << bytes + 1;
    EXPECT_EQ(used, std::string(bytes).size()) << bytes + 1;
  }
  // A terminal's report (a private parameter) is no key at all.
  for (const char* bytes : {"\x1b[?1;2c", "\x1b[<0;10;5M", "\x1b[>1;2;3c"}) {
    EXPECT_EQ(Decode(bytes, false, &used), NoKey) << bytes + 1;
    EXPECT_EQ(used, std::string(bytes).size()) << bytes + 1;
  }
}

// Each row: the bytes, whether more may follow, the key, how many bytes it takes.
struct Consumption {
  std::string_view bytes;
  bool more;
  int key;
  size_t used;
};

TEST(KeyDecoder, TakesExactlyTheBytesOfOneKey) {
  using namespace std::string_view_literals;
  constexpr int Unknown = ExtendedKey | Scan::Unknown;
  for (Consumption c : {
           Consumption{"\0M"sv, false, NoKey, 1},  // NUL is no key; M is a key of its own
           Consumption{"\0"sv, true, NoKey, 1},
           Consumption{"\x1b[1\rX"sv, false, NoKey, 3},  // a broken sequence leaves the Enter
           Consumption{"\x1b[\x1b[A"sv, false, NoKey, 2},
           Consumption{"\x1b[1\x7f"
                       "A"sv,
                       false, NoKey, 3},  // DEL breaks it too: Backspace, then A
           Consumption{"\x1bO\x01"sv, false, NoKey, 2},
           Consumption{"\x1b[[Ax"sv, false, ExtendedKey | Scan::F1, 4},  // linux console F1
           Consumption{"\x1b[["sv, true, NeedMoreBytes, 0},
           Consumption{"\x1b[["sv, false, NoKey, 2},  // cut short: the [ is a key of its own
           Consumption{"\xc2\xa9"
                       "x"sv,
                       false, Unknown, 2},                    // the copyright sign: one key
           Consumption{"\xc2\xa0"sv, false, Unknown, 2},      // the lowest two-byte lead
           Consumption{"\xdf\xbf"sv, false, Unknown, 2},      // the highest two-byte lead
           Consumption{"\xe0\xa0\x80"sv, false, Unknown, 3},  // the lowest three-byte lead
           Consumption{"\xe2\x82\xac"sv, false, Unknown, 3},
           Consumption{"\xf0\x9f\x98\x80"sv, false, Unknown, 4},
           Consumption{"\xc3"sv, true, NeedMoreBytes, 0},
           Consumption{"\xe2\x82"sv, true, NeedMoreBytes, 0},
           Consumption{"\xc3"sv, false, Unknown, 1},
           Consumption{"\xc3"
                       "A"sv,
                       true, Unknown, 1},  // cut short: the A is a key of its own
           Consumption{"\xa9\xa9"sv, false, Unknown, 1},
           Consumption{"\xff"sv, false, Unknown, 1},
           Consumption{"\x1b"
                       "1"sv,
                       false, Unknown, 2},  // Alt-1: a key with no meaning, not Esc
           Consumption{"\x1b\r"sv, false, Unknown, 2},
           Consumption{"\x1b["sv, false, Unknown, 2},
           Consumption{"\x1b\xc3\xa9"sv, false, Unknown, 3},
           Consumption{"\x1b\xc3"sv, true, NeedMoreBytes, 0},
           Consumption{"\x1bO"sv, false, ExtendedKey | Scan::AltO, 2},
           Consumption{"\x1b[99999999999999~"sv, false, Unknown, 17},
           Consumption{"\x1b[99999999999999999;5A"sv, false, ExtendedKey | Scan::CtrlUp, 22},
           Consumption{"\x1b[1;;;;;;;;;;;;5H"sv, false, ExtendedKey | Scan::Home, 17},
       }) {
    size_t used = 0;
    int key = Decode(std::string(c.bytes), c.more, &used);
    EXPECT_EQ(key, c.key) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(used, c.used) << testing::PrintToString(std::string(c.bytes));  // 0: still waiting
  }
}

// xterm's 8-bit Alt: the key's character with its top bit set, as UTF-8 or as one byte.
TEST(KeyDecoder, EightBitAltInUtf8AndInAnEightBitCharset) {
  using namespace std::string_view_literals;
  constexpr int Unknown = ExtendedKey | Scan::Unknown;
  struct Case {
    KeyCharset charset;
    Consumption c;
  };
  constexpr KeyCharset U = KeyCharset::Utf8, E = KeyCharset::EightBit;
  for (Case row : {
           Case{U,
                {"\xc3\xa1"
                 "x"sv,
                 false, ExtendedKey | Scan::AltA, 2}},                   // U+00E1: Alt-a
           Case{U, {"\xc3\x81"sv, false, ExtendedKey | Scan::AltA, 2}},  // U+00C1: Alt-A
           Case{U, {"\xc3\xba"sv, false, ExtendedKey | Scan::AltZ, 2}},
           Case{U, {"\xc3\x9a"sv, false, ExtendedKey | Scan::AltZ, 2}},
           Case{U, {"\xc3\xb1"sv, false, ExtendedKey | Scan::AltQ, 2}},
           Case{U, {"\xc3\xa0"sv, false, Unknown, 2}},  // Alt-`
           Case{U, {"\xc3\xbb"sv, false, Unknown, 2}},  // Alt-{
           Case{U, {"\xc3\x80"sv, false, Unknown, 2}},  // Alt-@
           Case{U, {"\xc3\x9b"sv, false, Unknown, 2}},  // Alt-[
           Case{U, {"\xc2\xb1"sv, false, Unknown, 2}},  // Alt-1
           Case{U, {"\xc5\xa1"sv, false, Unknown, 2}},  // U+0161, no 8-bit code
           Case{U, {"\xe1\x85\x81"sv, false, Unknown, 3}},
           Case{U, {"\xc3"sv, true, NeedMoreBytes, 0}},
           Case{U, {"\x1b\xc3\xa1"sv, false, Unknown, 3}},  // Esc and the character: no Alt
           Case{E,
                {"\xe1"
                 "x"sv,
                 false, ExtendedKey | Scan::AltA, 1}},
           Case{E, {"\xc1"sv, false, ExtendedKey | Scan::AltA, 1}},
           Case{E, {"\xfa"sv, true, ExtendedKey | Scan::AltZ, 1}},
           Case{E, {"\xda"sv, false, ExtendedKey | Scan::AltZ, 1}},
           Case{E, {"\xed\xed"sv, false, ExtendedKey | Scan::AltM, 1}},
           Case{E, {"\xc3"sv, true, ExtendedKey | Scan::AltC, 1}},  // never a UTF-8 lead
           Case{E, {"\xe0"sv, false, Unknown, 1}},
           Case{E, {"\xfb"sv, false, Unknown, 1}},
           Case{E, {"\xc0"sv, false, Unknown, 1}},
           Case{E, {"\xdb"sv, false, Unknown, 1}},
           Case{E, {"\xb1"sv, false, Unknown, 1}},
           Case{E, {"\xff"sv, false, Unknown, 1}},
           Case{E, {"\x1b\xe1"sv, false, Unknown, 2}},
           Case{E,
                {"\x1b"
                 "a"sv,
                 false, ExtendedKey | Scan::AltA, 2}},  // the Esc form stays
           Case{E, {"a"sv, false, 'a', 1}},
       }) {
    size_t used = 99;
    const Consumption& c = row.c;
    int key = DecodeKey(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.more,
                        used, row.charset);
    std::string shown = testing::PrintToString(std::string(c.bytes)) +
                        (row.charset == U ? " in UTF-8" : " in 8 bits");
    EXPECT_EQ(key, c.key) << shown;
    EXPECT_EQ(used, c.used) << shown;
  }
}

TEST(KeyDecoder, EveryFunctionKeyInEveryForm) {
  // The tilde numbers of F1..F12 (15 and 16, 22 skipped), the linux console's F1..F5, and the
  // scan codes F1..F10 (0x3B on), F11 and F12 (0x85, 0x86), with Shift 0x54 on and 0x87, 0x88,
  // with Ctrl 0x5E on and 0x89, 0x8A, with Alt 0x68 on and 0x8B, 0x8C.
  constexpr int Numbers[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int f = 0; f < 12; ++f) {
    int plain = f < 10 ? 0x3B + f : 0x85 + f - 10, control = f < 10 ? 0x5E + f : 0x89 + f - 10;
    int shift = f < 10 ? 0x54 + f : 0x87 + f - 10, alt = f < 10 ? 0x68 + f : 0x8B + f - 10;
    std::string number = std::to_string(Numbers[f]);
    EXPECT_EQ(Decode("\x1b[" + number + "~"), ExtendedKey | plain) << "F" << f + 1;
    EXPECT_EQ(Decode("\x1b[" + number + ";5~"), ExtendedKey | control) << "Ctrl-F" << f + 1;
    EXPECT_EQ(Decode("\x1b[" + number + ";2~"), ExtendedKey | shift) << "Shift-F" << f + 1;
    EXPECT_EQ(Decode("\x1b[" + number + ";3~"), ExtendedKey | alt) << "Alt-F" << f + 1;
    if (f < 5) {
      EXPECT_EQ(Decode(std::string("\x1b[[") + static_cast<char>('A' + f)), ExtendedKey | plain);
    }
    if (f < 4) {
      std::string letter(1, static_cast<char>('P' + f));
      EXPECT_EQ(Decode("\x1bO" + letter), ExtendedKey | plain);
      EXPECT_EQ(Decode("\x1b[1;2" + letter), ExtendedKey | shift);
      EXPECT_EQ(Decode("\x1b[1;3" + letter), ExtendedKey | alt);
    }
  }
}

TEST(KeyDecoder, CursorAndEditingKeysGiveThePcScanCodes) {
  // Each key plain, with Ctrl (modifier 5) and with Alt (modifier 3), with the PC's scan codes as
  // numbers: two keys that shared a code would do the same thing on the screen. Shift leaves
  // the key plain, as on the PC; Alt wins over Ctrl, and Meta counts as Alt.
  struct Row {
    const char* plain;
    const char* control;
    const char* alt;
    int plainScan, controlScan, altScan;
  };
  for (Row row : {Row{"\x1b[H", "\x1b[1;5H", "\x1b[1;3H", 0x47, 0x77, 0x97},
                  Row{"\x1b[A", "\x1b[1;5A", "\x1b[1;3A", 0x48, 0x8D, 0x98},
                  Row{"\x1b[5~", "\x1b[5;5~", "\x1b[5;3~", 0x49, 0x84, 0x99},
                  Row{"\x1b[D", "\x1b[1;5D", "\x1b[1;3D", 0x4B, 0x73, 0x9B},
                  Row{"\x1b[C", "\x1b[1;5C", "\x1b[1;3C", 0x4D, 0x74, 0x9D},
                  Row{"\x1b[F", "\x1b[1;5F", "\x1b[1;3F", 0x4F, 0x75, 0x9F},
                  Row{"\x1b[B", "\x1b[1;5B", "\x1b[1;3B", 0x50, 0x91, 0xA0},
                  Row{"\x1b[6~", "\x1b[6;5~", "\x1b[6;3~", 0x51, 0x76, 0xA1},
                  Row{"\x1b[2~", "\x1b[2;5~", "\x1b[2;3~", 0x52, 0x92, 0xA2},
                  Row{"\x1b[3~", "\x1b[3;5~", "\x1b[3;3~", 0x53, 0x93, 0xA3}}) {
    EXPECT_EQ(Decode(row.plain), ExtendedKey | row.plainScan) << row.plain + 1;
    EXPECT_EQ(Decode(row.control), ExtendedKey | row.controlScan) << row.control + 1;
    EXPECT_EQ(Decode(row.alt), ExtendedKey | row.altScan) << row.alt + 1;
  }
  struct Case {
    const char* bytes;
    int scan;
  };
  for (Case c :
       {Case{"\x1b[1;2C", 0x4D}, Case{"\x1b[6;2~", 0x51}, Case{"\x1b[1;6C", 0x74},
        Case{"\x1b[1;7C", 0x9D}, Case{"\x1b[1;9C", 0x9D}, Case{"\x1bO5C", 0x74},
        Case{"\x1b[1;3Z", 0xA5}, Case{"\x1b[Z", 0x0F}, Case{"\x1b[1;5Z", 0x94},
        // rxvt: Shift-arrows after CSI and Ctrl-arrows after SS3 in lower case, and $
        // for Shift, ^ for Ctrl and @ for both after an editing key's number.
        Case{"\x1b[a", 0x48}, Case{"\x1b[d", 0x4B}, Case{"\x1bOc", 0x74}, Case{"\x1bOb", 0x91},
        Case{"\x1b[5$", 0x49}, Case{"\x1b[2^", 0x92}, Case{"\x1b[3@", 0x93}}) {
    EXPECT_EQ(Decode(c.bytes), ExtendedKey | c.scan) << c.bytes + 1;
  }
}

TEST(KeyDecoder, AltWithEveryLetterGivesThatKeysScanCode) {
  // The letter rows of the PC keyboard and the scan code of each row's first key.
  struct Row {
    const char* letters;
    int first;
  };
  int checked = 0;
  for (Row row : {Row{"qwertyuiop", 0x10}, Row{"asdfghjkl", 0x1E}, Row{"zxcvbnm", 0x2C}}) {
    for (int i = 0; row.letters[i] != 0; ++i, ++checked) {
      for (char letter : {row.letters[i], static_cast<char>(row.letters[i] - 32)}) {
        EXPECT_EQ(Decode(std::string("\x1b") + letter), ExtendedKey | (row.first + i)) << letter;
      }
    }
  }
  EXPECT_EQ(checked, 26);
}

}  // namespace
}  // namespace kavlo
