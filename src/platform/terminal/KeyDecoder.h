// Turns the bytes a terminal sends into PC keys: characters, and extended keys as ExtendedKey |
// scan code. Terminals differ: both the CSI and the SS3 forms of the cursor keys are taken, with
// modifiers, the tilde forms of Home, End and the editing keys, and Esc + letter as Alt. A
// sequence the PC has no key for is the one extended key Scan::Unknown.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavlo {

constexpr int NeedMoreBytes = -2;
constexpr int NoKey = -3;  // bytes that make no key at all (a broken sequence): dropped

// Decodes the first key of bytes[0..length). With more = true an unfinished sequence gives
// NeedMoreBytes; with more = false (nothing came within the wait) it is decoded as it stands.
int DecodeKey(const uint8_t* bytes, size_t length, bool more, size_t& consumed);

}  // namespace kavlo
