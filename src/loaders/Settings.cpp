#include "loaders/Settings.h"

namespace kavlo {

uint8_t LoadMethod = 3;
char FileType = 'B';
bool VerifyWrites = false;
EmulatorAddress CurrentAddress = 0;
bool RefreshView = false;
bool LoadFailed = false;
bool IgnoreChecksums = false;

}  // namespace kavlo
