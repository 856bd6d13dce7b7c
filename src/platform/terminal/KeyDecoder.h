// Turns the bytes a terminal sends into PC keys: characters, and extended keys as ExtendedKey |
// scan code. Terminals differ: both the CSI and the SS3 forms of the cursor keys are taken, with
// modifiers, the tilde forms of Home, End and the editing keys, Esc + letter as Alt, and xterm's
// 8-bit Alt (the key's character with its top bit set, sent as the character of that code: C3 A1
// in UTF-8, E1 in an 8-bit charset, for Alt-A). A sequence the PC has no key for is the one
// extended key Scan::Unknown.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavlo {

constexpr int NeedMoreBytes = -2;
constexpr int NoKey = -3;  // bytes that make no key at all (a broken sequence): dropped

// How the terminal sends characters beyond ASCII: as UTF-8, or one byte each (the locale's charset
// is not UTF-8).
enum class KeyCharset { Utf8, EightBit };

// Decodes the first key of bytes[0..length). With more = true an unfinished sequence gives
// NeedMoreBytes; with more = false (nothing came within the wait) it is decoded as it stands.
int DecodeKey(const uint8_t* bytes, size_t length, bool more, size_t& consumed,
              KeyCharset charset = KeyCharset::Utf8);

}  // namespace kavlo
