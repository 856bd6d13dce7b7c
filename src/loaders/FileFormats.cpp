#include "loaders/FileFormats.h"

#include "loaders/BinaryLoader.h"
#include "loaders/IntelHex.h"
#include "loaders/MotorolaHex.h"
#include "loaders/Settings.h"

namespace kavlo {

const FileFormat FileFormats[3] = {
    {BinaryFileType, "raw binary", LoadBinaryImage, WriteBinaryImage, " File      Bin ",
     " Start Address :"},
    {IntelHexFileType, "Intel HEX", LoadIntelHex, WriteIntelHexImage, " Intel     Hex ",
     " Offset    : "},
    {SRecordFileType, "Motorola S-record", LoadMotorolaHex, WriteSRecordImage, " Motorola  Hex ",
     " Offset    : "},
};

const FileFormat* FindFileFormat(char letter) {
  for (const FileFormat& format : FileFormats) {
    if (format.letter == letter) return &format;
  }
  return nullptr;
}

const FileFormat& CurrentFileFormat() {
  const FileFormat* format = FindFileFormat(FileType);
  return format != nullptr ? *format : FileFormats[0];
}

}  // namespace kavlo
