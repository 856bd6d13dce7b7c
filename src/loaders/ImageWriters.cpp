#include "loaders/ImageWriters.h"

#include <algorithm>

#include "loaders/HexText.h"

namespace kavlo {

namespace {

constexpr size_t RecordBytes = 16;

// One record of byte fields: every field as two hex digits, the sum of all kept for the check.
struct RecordText {
  std::string text;
  unsigned sum = 0;
  void Add(uint8_t value) {
    text += HexByte(value);
    sum += value;
  }
  void AddBytes(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) Add(bytes[i]);
  }
  void AddWord(uint16_t value) {  // high byte first
    Add(static_cast<uint8_t>(value >> 8));
    Add(static_cast<uint8_t>(value));
  }
};

void IntelRecord(std::string& out, uint8_t type, uint16_t address, const RecordText& data) {
  RecordText record;
  record.Add(static_cast<uint8_t>(data.text.size() / 2));
  record.AddWord(address);
  record.Add(type);
  record.text += data.text;
  record.sum += data.sum;
  out += ':' + record.text + HexByte(static_cast<uint8_t>(-record.sum)) + "\r\n";
}

// addressBytes 2 (S1, S9) or 3 (S2, S8).
void SRecord(std::string& out, char type, uint32_t address, int addressBytes, const uint8_t* bytes,
             size_t count) {
  RecordText record;
  record.Add(static_cast<uint8_t>(count + static_cast<size_t>(addressBytes) + 1));
  for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) {
    record.Add(static_cast<uint8_t>(address >> shift));
  }
  record.AddBytes(bytes, count);
  out +=
      std::string("S") + type + record.text + HexByte(static_cast<uint8_t>(~record.sum)) + "\r\n";
}

}  // namespace

void WriteBinaryImage(std::string& out, uint32_t, const uint8_t* bytes, size_t count) {
  out.append(reinterpret_cast<const char*>(bytes), count);
}

void WriteIntelHexImage(std::string& out, uint32_t start, const uint8_t* bytes, size_t count) {
  uint32_t upper = 0;  // a file starts in the first 64 KiB
  for (size_t done = 0; done < count;) {
    uint32_t address = start + static_cast<uint32_t>(done);
    if (address >> 16 != upper) {
      upper = address >> 16;
      RecordText base;  // the extended linear address: the upper half of the addresses after it
      base.AddWord(static_cast<uint16_t>(upper));
      IntelRecord(out, 0x04, 0, base);
    }
    size_t room = 0x10000 - (address & 0xFFFF);  // a record never crosses into the next 64 KiB
    size_t n = std::min({count - done, RecordBytes, room});
    RecordText data;
    data.AddBytes(bytes + done, n);
    IntelRecord(out, 0x00, static_cast<uint16_t>(address), data);
    done += n;
  }
  out += ":00000001FF\r\n";
}

void WriteSRecordImage(std::string& out, uint32_t start, const uint8_t* bytes, size_t count) {
  static constexpr uint8_t Header[] = {'K', 'A', 'V', 'L', 'O'};
  SRecord(out, '0', 0, 2, Header, sizeof Header);
  bool wide = count > 0 && start + count - 1 > 0xFFFF;
  for (size_t done = 0; done < count; done += RecordBytes) {
    size_t n = std::min(count - done, RecordBytes);
    SRecord(out, wide ? '2' : '1', start + static_cast<uint32_t>(done), wide ? 3 : 2, bytes + done,
            n);
  }
  SRecord(out, wide ? '8' : '9', 0, wide ? 3 : 2, nullptr, 0);
}

}  // namespace kavlo
