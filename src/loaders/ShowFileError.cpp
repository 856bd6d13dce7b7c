#include <string>

#include "loaders/LoadResult.h"
#include "platform/dos/Console.h"

namespace kavlo {

struct FileErrorMessage {
  uint16_t code;
  const char* text;
};

static constexpr FileErrorMessage FileErrorMessages[] = {
    {1, " Invalid Function Number"},
    {2, " File Not Found"},
    {3, " Path Not Found"},
    {4, " Too Many Open Files"},
    {5, " File Access Denied"},
    {6, " Invalid File Handle"},
    {12, " Invalid Acces Code"},
    {15, " Invalid Drive Number"},
    {16, " Cannot Remove Current Directory"},
    {17, " Cannot Rename Across Drive"},
    {100, " Disk Read Error"},
    {101, " Disk Write Error"},
    {102, " File Not Assigned"},
    {103, " File Not Open"},
    {104, " File Not Open For Input"},
    {105, " File Not Open For Output"},
    {106, " Invalid Numeric Format"},
    {150, " Disk Is Write Protected"},
    {151, " Unknow Unit"},
    {152, " Drive Not Read"},
    {153, " Unknow Command"},
    {154, " CRC Error"},
    {155, " Bad Drive Request Structure Length"},
    {156, " Disk Seek Error"},
    {157, " Unknow Media Type"},
    {158, " Sector Not Found"},
    {159, " Printer Out Of Paper"},
    {160, " Device Write Fault"},
    {161, " Device Read Fault"},
    {162, " Hardware Failure"},
    {VerifyMismatch, VerifyFailureMessage},
};

const char* FileErrorText(uint16_t code) {
  for (const FileErrorMessage& message : FileErrorMessages) {
    if (message.code == code) return message.text;
  }
  return nullptr;
}

std::string FileErrorCause(uint16_t code) {
  const char* text = FileErrorText(code);
  return text != nullptr ? text + 1 : "I/O error " + std::to_string(code);
}

void ShowFileError(uint16_t code) {
  if (const char* text = FileErrorText(code)) WriteLine(text);
}

}  // namespace kavlo
