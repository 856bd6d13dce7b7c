// The progress text every loader shows at the start of the next console line while it loads.
#pragma once

namespace kavlo {

// Where " Loading..." stands, so that a loader can write it again there once the load is done.
struct ProgressPlace {
  int column = 0;
  int row = 0;
};

// Blink on, line feed, carriage return and " Loading..."; gives the progress place.
ProgressPlace ShowLoading();

}  // namespace kavlo
