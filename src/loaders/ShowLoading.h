// The progress text every loader shows at the start of the next console line while it loads.
#pragma once

#include <string>

namespace kavlo {

// Where the progress text stands, so that a loader can write it again there once the load is done.
struct ProgressPlace {
  int column = 0;
  int row = 0;
};

// Blink on, line feed, carriage return and the text (" Loading..."); gives the progress place.
ProgressPlace ShowLoading(const std::string& text);

}  // namespace kavlo
