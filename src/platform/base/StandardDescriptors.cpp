#include "platform/base/StandardDescriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/base/WriteAll.h"

namespace kavlo {

void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // An open gives the lowest closed number: fd itself, as those below it are open by now.
    if (open("/dev/null", O_RDWR) < 0) {
      // Where standard error is closed too, the write goes nowhere, as nothing else is open.
      static const char message[] =
          "kavlo: a standard descriptor is closed and /dev/null cannot be opened\n";
      WriteAll(STDERR_FILENO, message, sizeof message - 1);
      _exit(1);
    }
  }
}

}  // namespace kavlo
