// The line Ctrl-C leaves on stderr when it ends work that stands half done: what became of the
// file or of the emulator ("kavlo: save given up; FILE unchanged"). The console's text, the
// terminal and the ports are given back first, and the program ends of the signal as it would
// have without the word.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

namespace kavlo {

// Where the work stands, for a word that tells it: the address of the byte it writes now, or -1
// before its first. Cheap enough for every byte.
extern volatile sig_atomic_t GivenUpAddress;
inline void NoteGivenUpAddress(uint32_t address) {
  GivenUpAddress = static_cast<sig_atomic_t>(address);
}

// From now on Ctrl-C writes "kavlo: " before "0x" and the address after, or, before the first
// byte, "kavlo: " early; without an address to tell, before alone is the word and the others
// are "". GivenUpAddress starts at -1.
void SetGivenUpWord(const std::string& before, const std::string& after, const std::string& early);
void SetGivenUpWord(const std::string& word);
// Ctrl-C says nothing again.
void ClearGivenUpWord();

// An address as the word shows it (0x1234, 0x1ABCD), into out with room for 11
// bytes; the count written. Safe in a signal handler.
size_t GivenUpHex(uint32_t address, char* out);

}  // namespace kavlo
