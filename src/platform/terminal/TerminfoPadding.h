// Terminfo strings as text to write: their delays ("$<2>", "$<5*>", "$<1.5/>") are for the
// library's output routine, which waits or sends pad characters for them; written as they stand
// they show on the terminal. A pseudo-terminal or today's serial line needs no delay.
#pragma once

#include <string>
#include <string_view>

namespace kavlo {

// text without its well-formed delays; anything else that starts with "$<" is kept, as the
// library's output routine keeps it.
std::string WithoutPadding(std::string_view text);

}  // namespace kavlo
