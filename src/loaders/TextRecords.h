// The text-file load driver shared by the Intel HEX and the S-record loaders: it opens the file,
// shows the progress line, hands every non-empty line to a record handler and ends the load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "loaders/LoadResult.h"

namespace kavlo {

// What a record handler sees of the load it runs in.
struct TextLoad {
  int32_t Offset = 0;
  bool FirstRecord = true;
  uint32_t AddressBase = 0;  // Intel HEX extended address (types 02 and 04), 0 at each load
  uint32_t LineNumber = 0;   // of the line being handled, from 1
};

// A handler takes one non-empty line apart; fields are cut off the front of the view.
using RecordHandler = void (*)(std::string_view line, TextLoad& load);

// The longest line taken whole; the rest of a longer line is skipped up to its end.
constexpr size_t LineLimit = 4096;

void LoadTextRecords(const std::string& fileName, int32_t offset, LoadResult& result,
                     RecordHandler handler);

// Removes the first width characters of line (fewer if it is shorter) and gives them.
std::string_view TakeField(std::string_view& line, size_t width);
// A field taken as TakeField takes it; its ParseHexWord value.
uint16_t TakeHexField(std::string_view& line, size_t width);

// Writes a record's data bytes from W on, reading each back when VerifyWrites asks for it. False
// after a mismatch, which has been reported and has set LoadFailed.
bool WriteRecordBytes(std::string_view& line, uint32_t w, int count);

// "Invalid file type" with a bell; the load stops.
void RejectRecord();

// The message of the fault that stopped the last text load, without its bell; empty when none did.
extern std::string LoadFailure;

// Checks a record's checksum unless IgnoreChecksums is set. fields holds the record's two-digit
// byte fields from its count on; the count gives how many follow it, extraBytes more than that
// (the count itself and what it leaves out); all of them, checksum last, must add up to sum.
// A record that fails has been reported with its line number and has set LoadFailed.
bool CheckRecordSum(std::string_view fields, unsigned extraBytes, uint8_t sum,
                    const TextLoad& load);

}  // namespace kavlo
