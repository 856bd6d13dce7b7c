// The banner kavlo puts on stdout before a load from the command line, as a terminal in a UTF-8
// locale shows it.
#pragma once

#include <string>

namespace kavlo::test {

inline const std::string Banner = [] {
  std::string rule;
  for (int i = 0; i < 42; ++i) rule += "═";
  return "\n╔" + rule + "╗\n" +
         "║ KAVLOPP                     Version 2.1  ║\n"
         "║ Loads, shows and edits EPROM emulator RAM║\n"
         "║                                          ║\n"
         "║ Printer Port                             ║\n"
         "╚" +
         rule + "╝\n";
}();

}  // namespace kavlo::test
