// A record file read once: what its load writes, line by line in the order of the file, and how
// the reading ended. The pass that tells whether a load fits makes it before the emulator is
// taken; the load then runs it, and reads the file no more.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "loaders/LoadResult.h"

namespace kavlo {

struct TextLoad;
using RecordHandler = void (*)(std::string_view line, TextLoad& load);

// The bytes of lines that follow one another in the file and in their places, count of them each
// (the common run of records of one length): line k of the run writes its bytes to place +
// k * count on, kept by the emulator from that place reduced by mask, on from there.
struct PlannedRun {
  uint64_t place = 0;      // the first byte's, as the file and the offset make it
  uint32_t mask = 0;       // 0x1FFFF for the records whose starts the emulator's 17 bits keep
  uint32_t firstLine = 0;  // the file's line of the first, from 1
  uint32_t lines = 0;
  uint16_t count = 0;
  bool refreshedBefore = false;  // the load's view had something to show before the first

  // The place of the first byte of line k, and the address the emulator keeps it at.
  uint64_t PlaceOf(uint32_t k) const { return place + uint64_t{k} * count; }
  uint32_t StartOf(uint32_t k) const { return static_cast<uint32_t>(PlaceOf(k)) & mask; }
};

// The file as far as a plan has read it, when it stopped at its limit with more to read.
struct PlanReading;

struct RecordPlan {
  // What the plan was made for: a load with other settings reads the file again. The handlers
  // take the settings of the reading from request.
  RecordHandler handler = nullptr;
  LoadRequest request{};

  std::vector<PlannedRun> runs{};
  std::vector<uint8_t> bytes{};  // the runs' bytes, one after another
  uint64_t highestPlace = 0;     // of any byte; a plan without bytes has 0
  // How the reading ended: the open's result (nothing else holds then); the record fault that
  // stopped it, with its line (outcome.failure, failureLine), where the view goes
  // (firstAddress) and whether it shows the load (refresh), as the load reports them.
  LoadOutcome outcome{};
  bool givenUp = false;     // the wait for a pipe's data was given up part way
  uint16_t readError = 0;   // a read failed part way: the text ended there
  uint16_t closeError = 0;  // the close failed
  // Set while the plan stopped at its limit: the rest of the file is planned by PlanMore.
  std::unique_ptr<PlanReading> reading;
  bool fromStart = true;  // its runs are the file's first; false once PlanMore went on

  RecordPlan();
  ~RecordPlan();
  RecordPlan(const RecordPlan&) = delete;
  RecordPlan& operator=(const RecordPlan&) = delete;
};

// Whether plan was made by handler for a load with request's file and settings, from the start
// of the file.
bool PlanServes(const RecordPlan& plan, RecordHandler handler, const LoadRequest& request);

// Runs plan as the load of request: the progress text, each line's bytes to request's target in
// the order of the file, and the end of the load as its reading ended, unless a byte written
// stops it first. A plan that stopped at its limit is planned on (PlanMore) as it runs. A failed
// read or close ends the program after the progress text, before a byte of the part it stopped is
// written, unless the load is silent, where a failed read ends the text.
LoadOutcome RunRecordPlan(RecordPlan& plan, const LoadRequest& request);

}  // namespace kavlo
