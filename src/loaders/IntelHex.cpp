#include "loaders/IntelHex.h"

#include "loaders/HexText.h"

namespace kavlo {

// The fields of a record after its count: the address (two), the type, and the data.
constexpr size_t DataField = 4;
// A record's start is kept to the emulator's 17 bits.
constexpr uint32_t Mask = 0x1FFFF;

void HandleIntelHexRecord(std::string_view line, TextLoad& load) {
  if (line[0] != ':') {
    RejectRecord(load);
    return;
  }
  line.remove_prefix(1);
  // Types 00 to 05 are all the format has: any other is no record.
  uint16_t type = ParseHexWord(line.size() > 6 ? line.substr(6, 2) : std::string_view());
  if (type > 0x05) {
    RejectRecord(load);
    return;
  }
  // count, address (2), type, data, checksum: all of them add up to 0
  if (!DecodeRecord(line, 5, 0x00, load)) return;
  int count = TakeHexField(line, 2) & 0xFF;
  uint32_t address = TakeHexField(line, 4);
  TakeField(line, 2);  // the type, read above
  switch (type) {
    case 0x02:  // extended segment address: paragraphs
      load.addressBase = static_cast<uint32_t>(TakeHexField(line, 4)) << 4;
      return;
    case 0x04:  // extended linear address: the upper 16 bits
      load.addressBase = static_cast<uint32_t>(TakeHexField(line, 4)) << 16;
      return;
    case 0x03:  // start addresses carry no memory data
    case 0x05:
      return;
    default:
      break;
  }
  address += load.addressBase;
  if (!TakeBase(load, address, type != 0x01 && count > 0)) return;
  if (load.firstRecord) {
    load.outcome.firstAddress = static_cast<EmulatorAddress>(PlaceOf(load, address) & Mask);
    load.firstRecord = false;
    load.outcome.refresh = true;
  }
  if (type == 0x01) return;  // end of file: no data
  PlanRecordBytes(load, DataField, address, Mask, count);
}

LoadOutcome LoadIntelHex(const LoadRequest& request) {
  return LoadTextRecords(request, HandleIntelHexRecord);
}

}  // namespace kavlo
