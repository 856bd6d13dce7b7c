#include "app/LoadDialog.h"

#include <string>

#include "app/DialogBox.h"
#include "app/PipeWait.h"
#include "app/ViewState.h"
#include "link/EmulatorTurn.h"
#include "loaders/FileFormats.h"
#include "loaders/HexText.h"
#include "loaders/LoadFit.h"
#include "loaders/Settings.h"
#include "platform/base/ByteCount.h"
#include "platform/base/Fatal.h"
#include "platform/dos/Console.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "screen/FileNameEdit.h"
#include "screen/KeyInput.h"

namespace kavlo {

namespace {

constexpr int NameField = 36;
constexpr int AddressField = 5;
FileNameHistory LoadHistory;

// One file to load: its name as typed, the format it loads as, and the address.
struct LoadChoice {
  std::string name;
  const FileFormat* format = nullptr;
  int32_t offset = 0;
};

// Asks for the file name and the address below it; false when the dialog is to close. With the
// file type Bin, a file that is plainly text records loads as them: the prompt is theirs, and
// the format stands to the right of the address field.
bool AskNameAndOffset(const FileFormat& chosen, LoadChoice& choice) {
  std::string& name = choice.name;
  DeleteLine();
  WriteText(" FILE NAME :");
  FileNameEdit(name, NameField, LoadHistory);  // kept as typed: file names here are case-sensitive
  if (name.empty() || name == EscText()) return false;
  const FileFormat* found =
      chosen.isRecordLine == nullptr ? FormatOfFileContent(ExpandHomeFolder(name)) : nullptr;
  choice.format = found != nullptr ? found : &chosen;
  SetForeground(11);
  WriteText("\r\n");
  WriteText(choice.format->prompt);
  if (found != nullptr) {
    int x = WhereX(), y = WhereY();
    WriteText(std::string(AddressField + 2, ' ') + "reads as " + found->name);
    GoToXY(x, y);
  }
  std::string address;
  LineEdit(address, AddressField);
  if (address == EscText()) return false;
  choice.offset = static_cast<int32_t>(ParseHexLong(address));
  return true;
}

// What stands in the way of a load before the emulator is taken.
enum class Hindrance { None, GivenUp, TooLong, DoesNotFit };

// A stream is read to its end before the emulator is taken, Esc giving up the wait for its
// data; what it holds then tells its format, as a file's content does with the file type Bin.
// An image that does not fit is refused, as fit says; plan receives the pass over a record file,
// for the load to run.
Hindrance PrepareLoad(const FileFormat& chosen, const std::string& path, LoadChoice& choice,
                      LoadFit& fit, RecordPlan& plan) {
  uint16_t code = 0;
  if (IsUnreadStream(path)) {
    // Said on the line below the prompt while it lasts; the load's own lines then go there.
    int x = WhereX();
    WriteText("\n\r Waiting for data (Esc gives up)");
    StartLoadKeys();
    code = ReadStreamAhead(path, StreamLimit);
    EndLoadKeys();
    GoToXY(1, WhereY());
    ClearToEndOfLine();
    GoToXY(x, WhereY() - 1);
  }
  if (code == ReadGivenUp) return Hindrance::GivenUp;
  if (code == StreamTooLong) return Hindrance::TooLong;
  if (code != 0) FatalIoError(code);
  if (StreamReadAhead(path) != nullptr && chosen.isRecordLine == nullptr) {
    if (const FileFormat* found = FormatOfFileContent(path)) choice.format = found;
  }
  fit = CheckLoadFit(*choice.format, RequestFromSettings(path, choice.offset), &plan);
  return fit.overlapping > 0 ? Hindrance::DoesNotFit : Hindrance::None;
}

// The lines of a load refused before it began, under the prompt; each fits the dialog's width.
void ReportHindrance(Hindrance hindrance, const LoadFit& fit) {
  WriteText("\n\r");
  if (hindrance == Hindrance::GivenUp) {
    WriteLine(" Load given up (Esc) while waiting for data");
  } else if (hindrance == Hindrance::TooLong) {
    WriteLine(" More than 16 MiB: nothing loaded");
  } else {
    WriteLine(" Does not fit the 128 KB: nothing loaded");
    WriteLine("   " + ByteCount(fit.overlapping) + (fit.overlapping == 1 ? " wraps" : " wrap") +
              " onto its own at " + HexAddress(static_cast<EmulatorAddress>(fit.first), '0'));
  }
}

// Loads the file, and again while the drive is not ready; a text-record file with a bad record
// waits for a key. False when Esc at such a prompt closes the dialog. The first load runs plan,
// a retry reads the file again.
bool LoadWithRetries(const FileFormat& format, const std::string& path, int32_t offset,
                     RecordPlan* plan, LoadResult& result) {
  while (true) {
    LoadOutcome outcome;
    {
      EmulatorTurn turn("loading");
      if (!turn.taken) return false;  // given up: the dialog closes
      StartLoadKeys();                // Esc gives up a wait for a pipe's data
      LoadRequest request = RequestFromSettings(path, offset);
      request.plan = plan;
      plan = nullptr;
      outcome = format.load(request);
      EndLoadKeys();
    }
    TakeLoadIntoView(outcome);
    result = outcome.result;
    if (result == 152) {
      ClearWindow();
      ShowFileError(152);
    } else if (!outcome.failed) {
      return true;
    }
    WriteText(" Strike any key...");
    if (WaitForKeyPress() == 27) return false;
    if (result != 152) return true;
  }
}

// The message of a failed load under the prompt; a missing file also by its name.
void ReportFailure(const std::string& name, LoadResult result) {
  WriteText("\n\r");
  if (result == LoadGivenUp) WriteLine(" Load given up (Esc) while waiting for data");
  ShowFileError(result);
  if (result == 2) WriteLine("   \"" + ShownFileName(name, NameField) + "\"");
}

}  // namespace

void LoadFileDialog() {
  AreaBuffer saved;
  OpenFileDialogBox(saved, " LOAD FILE ");
  const FileFormat& format = CurrentFileFormat();
  bool nextFile = true;
  while (true) {
    if (nextFile) {  // after a load that worked the window starts afresh; a failure stays above
      SetBackground(7);
      ClearWindow();
    }
    LoadChoice choice;
    LoadResult result = 0;
    if (!AskNameAndOffset(format, choice)) break;
    std::string path = ExpandHomeFolder(choice.name);
    LoadFit fit;
    RecordPlan plan;
    if (Hindrance hindrance = PrepareLoad(format, path, choice, fit, plan);
        hindrance != Hindrance::None) {
      ForgetStreamAhead();
      ReportHindrance(hindrance, fit);
      nextFile = false;
      continue;
    }
    bool go = LoadWithRetries(*choice.format, path, choice.offset, &plan, result);
    ForgetStreamAhead();
    if (!go) break;
    nextFile = result == 0;
    if (!nextFile) ReportFailure(choice.name, result);
  }
  CloseFileDialogBox(saved);
}

}  // namespace kavlo
