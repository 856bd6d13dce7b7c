// Every program a test starts ends with the test, however the program runs and however the test
// ends: killed at the end of each test, and once the test process has ended, also by a kill.
#pragma once

namespace kavlo::test {

// Makes this process a test process of its own, as each test program is from its start: what it
// starts from now on is killed once it has ended. For a forked child that stands for a test
// process.
void MarkAsTestProcess();

}  // namespace kavlo::test
