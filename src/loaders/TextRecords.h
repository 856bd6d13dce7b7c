// The text-file load driver shared by the Intel HEX and the S-record loaders: it reads the file
// once, handing every non-empty line to a record handler, into the plan of what the load writes,
// and runs that plan as the load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loaders/LoadResult.h"
#include "loaders/RecordPlan.h"

namespace kavlo {

// What a record handler sees of the load it runs in.
struct TextLoad {
  const LoadRequest& request;
  LoadOutcome& outcome;
  RecordPlan& plan;
  bool firstRecord = true;
  uint32_t addressBase = 0;  // Intel HEX extended address (types 02 and 04), 0 at each load
  uint32_t lineNumber = 0;   // of the line being handled, from 1
  // The record's two-digit fields from its count on, as many as DecodeRecord read.
  std::vector<uint8_t> fields{};
};

// A handler takes one non-empty line apart (RecordHandler); fields are cut off the front of the
// view.

// The load of request: its plan, when the request brings one made for it, else one made now, run.
LoadOutcome LoadTextRecords(const LoadRequest& request, RecordHandler handler);
// Reads the named file into plan for a load with request's settings, writing nothing and saying
// nothing: the whole of it, or as much as the request's planLimit lets the plan hold.
void PlanTextRecords(const LoadRequest& request, RecordHandler handler, RecordPlan& plan);
// The next part of a plan that stopped at its limit, in place of its runs; false when the plan
// holds the end of its file.
bool PlanMore(RecordPlan& plan);

// Removes the first width characters of line (fewer if it is shorter) and gives them.
std::string_view TakeField(std::string_view& line, size_t width);
// A field taken as TakeField takes it; its ParseHexWord value.
uint16_t TakeHexField(std::string_view& line, size_t width);

// Reads a record's two-digit fields into load.fields, once for the check and the data. text holds
// them from the count on; the count gives how many follow it, extraBytes more than that (the
// count itself and what it leaves out). Unless the request ignores checksums all of them,
// checksum last, must add up to sum: a record that fails stops the reading, its message and line
// number in the outcome for the load to report.
bool DecodeRecord(std::string_view text, unsigned extraBytes, uint8_t sum, TextLoad& load);

// A record's address less the request's base. False for an address below the base: a record with
// data there stops the reading as DecodeRecord's fault does; one without is to be passed over.
bool TakeBase(TextLoad& load, uint32_t& address, bool hasData);

// Where the data of a record address go, before the format's mask: the address, halved when the
// load takes only even or odd ones, plus the offset.
uint64_t PlaceOf(const TextLoad& load, uint32_t address);

// Plans the write of count data bytes of the decoded record (none for a count below 1), from its
// field first on, for the record address on: all of them, or those at the even or odd addresses
// the load method takes. The first goes to PlaceOf reduced by mask (0x1FFFF for the formats that
// keep their addresses to 17 bits), the rest after it.
void PlanRecordBytes(TextLoad& load, size_t first, uint32_t address, uint32_t mask, int count);

// "Invalid file type": the reading stops, and the load reports it with a bell.
void RejectRecord(TextLoad& load);

}  // namespace kavlo
