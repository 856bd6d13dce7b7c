// Keys while a load waits for a pipe's writer: the menu program stays alive, and Esc gives the
// load up.
#pragma once

namespace kavlo {

// Until EndLoadKeys, a read that waits for a pipe's data takes keys meanwhile: Esc (or the end
// of the keyboard's input) gives the read up; any other key is refused with the bell.
void StartLoadKeys();
void EndLoadKeys();

}  // namespace kavlo
