#include "loaders/MotorolaHex.h"

#include "loaders/HexText.h"
#include "loaders/Settings.h"

namespace kavlo {

void HandleSRecord(std::string_view line, TextLoad& load) {
  if (line[0] != 'S') {
    RejectRecord();
    return;
  }
  line.remove_prefix(1);
  if (line.empty()) return;  // no type character
  char type = line[0];
  line.remove_prefix(1);
  // S0 to S9: count, address, data and checksum add up to FF
  if (type >= '0' && type <= '9' && !CheckRecordSum(line, 1, 0xFF, load)) return;
  int count = TakeHexField(line, 2) & 0xFF;
  uint32_t w = 0;
  int n = 0;
  switch (type) {
    case '1':
      w = (TakeHexField(line, 4) + static_cast<uint32_t>(load.Offset)) & 0x1FFFFu;
      n = count - 3;
      break;
    case '2':
      w = ParseHexLong(TakeField(line, 6)) + static_cast<uint32_t>(load.Offset);
      n = count - 4;
      break;
    case '3':
      w = ParseHexLong(TakeField(line, 8)) + static_cast<uint32_t>(load.Offset);
      n = count - 5;
      break;
    default:  // S0 header, S5..S9 counts and starts, and anything else carry no data
      return;
  }
  if (load.FirstRecord) {
    CurrentAddress = static_cast<EmulatorAddress>(w);
    load.FirstRecord = false;
  }
  if (n > 0 && !WriteRecordBytes(line, w, n)) return;
  RefreshView = true;
}

void LoadMotorolaHex(const std::string& fileName, int32_t offset, LoadResult& result) {
  LoadTextRecords(fileName, offset, result, HandleSRecord);
}

}  // namespace kavlo
