#include "loaders/FileFormats.h"

#include <algorithm>

#include "loaders/BinaryLoader.h"
#include "loaders/HexText.h"
#include "loaders/IntelHex.h"
#include "loaders/MotorolaHex.h"
#include "loaders/Settings.h"
#include "platform/files/FileHead.h"

namespace kavlo {

namespace {

bool AllHexDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, IsHexDigit);
}

// ':' and hex digits.
bool IsIntelHexLine(std::string_view line) {
  return line.starts_with(':') && AllHexDigits(line.substr(1));
}

// 'S', a type digit and hex digits.
bool IsSRecordLine(std::string_view line) {
  return line.size() > 2 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9' &&
         AllHexDigits(line.substr(2));
}

bool IsPrintable(char c) {
  return c >= 0x20 && c <= 0x7E;
}

// The name endings that say a record format.
constexpr struct {
  const char* ending;
  char fileType;
} NameEndings[] = {
    {".hex", IntelHexFileType}, {".ihx", IntelHexFileType}, {".ihex", IntelHexFileType},
    {".s19", SRecordFileType},  {".s28", SRecordFileType},  {".s37", SRecordFileType},
    {".srec", SRecordFileType}, {".mot", SRecordFileType},
};

char LowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

const FileFormat FileFormats[3] = {
    {BinaryFileType, "raw binary", LoadBinaryImage, WriteBinaryImage, " File      Bin ",
     " Start Address :"},
    {IntelHexFileType, "Intel HEX", LoadIntelHex, WriteIntelHexImage, " Intel     Hex ",
     " Offset    : ", IsIntelHexLine, "Intel HEX records", HandleIntelHexRecord},
    {SRecordFileType, "Motorola S-record", LoadMotorolaHex, WriteSRecordImage, " Motorola  Hex ",
     " Offset    : ", IsSRecordLine, "Motorola S-records", HandleSRecord},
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

const FileFormat* FormatOfText(std::string_view head, bool whole) {
  if (whole && head.ends_with('\x1A')) head.remove_suffix(1);
  const FileFormat* found = nullptr;
  while (!head.empty()) {
    size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
    bool cut = end == std::string_view::npos && !whole;
    if ((end != std::string_view::npos || cut) && line.ends_with('\r')) line.remove_suffix(1);
    if (!std::ranges::all_of(line, IsPrintable)) return nullptr;
    if (line.empty() || cut) continue;
    if (found == nullptr) {
      found = std::ranges::find_if(FileFormats, [line](const FileFormat& format) {
        return format.isRecordLine != nullptr && format.isRecordLine(line);
      });
      if (found == std::end(FileFormats)) return nullptr;
    } else if (!found->isRecordLine(line)) {
      return nullptr;
    }
  }
  return found;
}

const FileFormat* FormatOfFileName(std::string_view name) {
  for (const auto& row : NameEndings) {
    std::string_view ending = row.ending;
    if (name.size() > ending.size() &&
        std::ranges::equal(name.substr(name.size() - ending.size()), ending, {}, LowerCase)) {
      return FindFileFormat(row.fileType);
    }
  }
  return nullptr;
}

const FileFormat* FormatOfFileContent(const std::string& fileName) {
  FileHead head = ReadPlainFileHead(fileName, FormatLookLimit);
  return FormatOfText(head.bytes, head.whole);
}

}  // namespace kavlo
