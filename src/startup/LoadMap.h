// The command line's --map: where a load wrote, as merged address ranges with their sizes and a
// picture of the whole memory, so that a wrong offset or base shows at a glance.
#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "loaders/LoadTarget.h"

namespace kavlo {

using WrittenAddresses = std::bitset<LoadImage::Size>;

// The picture's columns and the addresses each one stands for.
constexpr int MapColumns = 64;
constexpr uint32_t MapColumnBytes = LoadImage::Size / MapColumns;
// The marks of a column: every address written, some, none; and for an update, a column with
// no byte sent whose addresses were all held already, or some.
constexpr char MapFull = '#', MapPartly = '+', MapUntouched = '.';
constexpr char MapHeldFull = '=', MapHeldPartly = '-';
// Ranges listed one a line; the rest are counted in one more line.
constexpr size_t MapRangeLines = 16;

// The lines of the map, without line ends: " VERB START-END  N bytes" for each range (or
// " VERB nothing"), then " 00000 ", the picture's columns and " 1FFFF". verb says what the
// load did at the addresses: "Written", or "Compared" when it wrote nothing.
std::vector<std::string> LoadMapLines(const WrittenAddresses& written, const std::string& verb);
// The map of an update: the ranges " Sent ..." and " Held ..." (the emulator held those bytes
// already, so they were left out) in the order of their addresses, and the picture with the held
// columns marked apart.
std::vector<std::string> UpdateMapLines(const WrittenAddresses& sent, const WrittenAddresses& held);

}  // namespace kavlo
