#include "loaders/Settings.h"

namespace kavlo {

// Their defaults are set by ResetSession at start-up, before anything reads them.
LoadMethodCode LoadMethod;
char FileType;
bool VerifyWrites;
bool IgnoreChecksums;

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
