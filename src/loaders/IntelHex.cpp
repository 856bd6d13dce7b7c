#include "loaders/IntelHex.h"

#include "loaders/Settings.h"

namespace kavlo {

void HandleIntelHexRecord(std::string_view line, TextLoad& load) {
  if (line[0] != ':') {
    RejectRecord();
    return;
  }
  line.remove_prefix(1);
  // count, address (2), type, data, checksum: all of them add up to 0
  if (!CheckRecordSum(line, 5, 0x00, load)) return;
  int count = TakeHexField(line, 2) & 0xFF;
  uint32_t address = TakeHexField(line, 4);
  uint16_t type = TakeHexField(line, 2);
  switch (type) {
    case 0x02:  // extended segment address: paragraphs
      load.AddressBase = static_cast<uint32_t>(TakeHexField(line, 4)) << 4;
      return;
    case 0x04:  // extended linear address: the upper 16 bits
      load.AddressBase = static_cast<uint32_t>(TakeHexField(line, 4)) << 16;
      return;
    case 0x03:  // start addresses carry no memory data
    case 0x05:
      return;
    default:
      break;
  }
  uint32_t w = (load.AddressBase + address + static_cast<uint32_t>(load.Offset)) & 0x1FFFFu;
  if (load.FirstRecord) {
    CurrentAddress = static_cast<EmulatorAddress>(w);
    load.FirstRecord = false;
    RefreshView = true;
  }
  if (type == 0x01) return;  // end of file: no data
  WriteRecordBytes(line, w, count);
}

void LoadIntelHex(const std::string& fileName, int32_t offset, LoadResult& result) {
  LoadTextRecords(fileName, offset, result, HandleIntelHexRecord);
}

}  // namespace kavlo
