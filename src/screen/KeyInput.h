// Key input: a key with its scan code, a one-key answer out of a set, and a short line of text.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

namespace kavlo {

using CharacterSet = std::bitset<256>;

// key is the character, 0 for an extended key; the result is the scan code, 0 for a character.
uint16_t ReadKeyCode(uint8_t& key);
// answer: the accepted key, upper-cased, or 27 for Esc when Esc is allowed.
void ChooseKey(uint8_t& answer, const CharacterSet& allowed, int x, int y);
// text: the line typed, or the one-character text holding 27 for Esc.
void LineEdit(std::string& text, int maxLength);

// A key upper-cased: letters a..z only.
uint8_t UpperCaseKey(uint8_t key);

CharacterSet Characters(const std::string& members);
const std::string& EscText();

}  // namespace kavlo
