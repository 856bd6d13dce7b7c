#include "loaders/Settings.h"

namespace kavlo {

// Start-up gives the settings their values, and each load or fill sets its flags before they are
// read, so none of these starts with a value of its own.
uint8_t LoadMethod{};
char FileType = 'B';
bool VerifyWrites{};
EmulatorAddress CurrentAddress = 0;
bool RefreshView{};
bool LoadFailed{};
bool IgnoreChecksums = false;

}  // namespace kavlo
