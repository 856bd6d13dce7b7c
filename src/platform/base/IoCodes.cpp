#include "platform/base/IoCodes.h"

#include <cerrno>

namespace kavlo {

// errno to DOS I/O result code. Anything not named falls to the direction's general code:
// access denied for an open, disk read error for a read, disk write error for a write.
uint16_t IoCodeFromErrno(int error, IoDirection direction) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case EBADF:
      return 6;
    case EROFS:
      return 150;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      return 152;
    case EIO:
      return direction == IoDirection::Write ? 101 : 100;
    default:
      return direction == IoDirection::Open ? 5 : direction == IoDirection::Read ? 100 : 101;
  }
}

const char* IoCodeMeaning(uint16_t code) {
  switch (code) {
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 4:
      return "too many open files";
    case 5:
      return "file access denied";
    case 6:
      return "invalid file handle";
    case 100:
      return "disk read error";
    case 101:
      return "disk write error";
    case 150:
      return "disk is write protected";
    case 152:
      return "drive not ready";
    default:
      return "I/O error";
  }
}

}  // namespace kavlo
