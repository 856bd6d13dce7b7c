// The diagrams of the five EPROM types: twelve marks in two boxed groups, one per pattern bit.
#pragma once

#include <cstdint>

namespace kavlo {

// Draws with console writes at window position (x, y); leaves the cursor just right of the last
// corner drawn, at (x + 17, y + 2).
void DrawTypeDiagram(uint16_t pattern, int x, int y);

// The page of all five diagrams, each with its label on the line below it.
void DrawTypeDiagrams();

}  // namespace kavlo
