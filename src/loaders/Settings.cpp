#include "loaders/Settings.h"

namespace kavlo {

LoadMethodCode LoadMethod = AllBytes;
char FileType = BinaryFileType;
bool VerifyWrites = false;
bool IgnoreChecksums = false;

LoadRequest RequestFromSettings(const std::string& fileName, int32_t offset) {
  LoadRequest request;
  request.fileName = fileName;
  request.offset = offset;
  request.target.verify = VerifyWrites;
  request.method = LoadMethod;
  request.checksums = !IgnoreChecksums;
  return request;
}

}  // namespace kavlo
