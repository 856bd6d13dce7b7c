// Key input: a key with its scan code, a one-key answer out of a set, and a short line of text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavlo {

// key is the character, 0 for an extended key; the result is the scan code, 0 for a character.
uint16_t ReadKeyCode(uint8_t& key);
// answer: the accepted key, upper-cased, one of the characters of allowed; 27 for Esc when allowed
// holds it.
void ChooseKey(uint8_t& answer, std::string_view allowed, int x, int y);
// text: the line typed, or the one-character text holding 27 for Esc.
void LineEdit(std::string& text, int maxLength);

// A key upper-cased: letters a..z only.
uint8_t UpperCaseKey(uint8_t key);

const std::string& EscText();

}  // namespace kavlo
