// The state of one run as start-up leaves it, set in one place for start-up and the tests.
#pragma once

namespace kavlo {

// The settings' defaults, the menus on their first entries, and the Options captions of the
// settings and of the chosen port. The memory view starts at 0 with the main screen.
void ResetSession();

}  // namespace kavlo
