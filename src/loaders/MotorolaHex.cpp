#include "loaders/MotorolaHex.h"

#include "loaders/HexText.h"

namespace kavlo {

void HandleSRecord(std::string_view line, TextLoad& load) {
  if (line[0] != 'S') {
    RejectRecord(load);
    return;
  }
  line.remove_prefix(1);
  if (line.empty()) return;  // no type character
  char type = line[0];
  line.remove_prefix(1);
  // Every record, whatever its type: count, address, data and checksum add up to FF.
  if (!DecodeRecord(line, 1, 0xFF, load)) return;
  int count = TakeHexField(line, 2) & 0xFF;
  uint32_t address = 0;
  uint32_t mask = 0xFFFFFFFF;  // S2 and S3 starts are not kept to 17 bits
  size_t addressBytes = 0;
  switch (type) {
    case '1':
      address = TakeHexField(line, 4);
      mask = 0x1FFFF;
      addressBytes = 2;
      break;
    case '2':
      address = ParseHexLong(TakeField(line, 6));
      addressBytes = 3;
      break;
    case '3':
      address = ParseHexLong(TakeField(line, 8));
      addressBytes = 4;
      break;
    default:  // S0 header, S5..S9 counts and starts, and anything else carry no data
      return;
  }
  // The count covers the address, the data and the checksum; the data follow the address.
  int n = count - static_cast<int>(addressBytes) - 1;
  if (!TakeBase(load, address, n > 0)) return;
  if (load.firstRecord) {
    load.outcome.firstAddress = static_cast<EmulatorAddress>(PlaceOf(load, address) & mask);
    load.firstRecord = false;
  }
  PlanRecordBytes(load, 1 + addressBytes, address, mask, n);
  load.outcome.refresh = true;
}

LoadOutcome LoadMotorolaHex(const LoadRequest& request) {
  return LoadTextRecords(request, HandleSRecord);
}

}  // namespace kavlo
