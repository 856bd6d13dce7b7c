#include "screen/FileNameEdit.h"

#include <algorithm>

#include "platform/dos/Console.h"
#include "platform/terminal/Keyboard.h"
#include "screen/FileNameCompletion.h"
#include "screen/KeyInput.h"
#include "screen/ScreenAreas.h"

namespace kavlo {

namespace {

constexpr size_t HistoryLimit = 100;

// A control byte shows in caret form, ^H for a backspace, so that none moves the cursor, rings
// the bell or breaks the line; every other byte shows as itself.
bool IsControlByte(char c) {
  return static_cast<uint8_t>(c) < 32;
}
size_t VisibleSize(char c) {
  return IsControlByte(c) ? 2 : 1;
}
void AppendVisible(std::string& shown, char c) {
  if (IsControlByte(c)) {
    shown += '^';
    shown += static_cast<char>(c + 64);
  } else {
    shown += c;
  }
}

// The field on the screen: its first cell (window position), how many characters it shows whole
// (so that the cursor after them stays in the field and on its line) and how many cells it shows.
struct NameField {
  int x, y;
  size_t capacity;
  size_t drawn;
};

void Draw(NameField& field, const std::string& text) {
  std::string shown = ShownFileName(text, field.capacity);
  std::string cells = shown;
  if (cells.size() < field.drawn) cells.append(field.drawn - cells.size(), ' ');
  GoToXY(field.x, field.y);
  WriteText(cells);
  field.drawn = shown.size();
  GoToXY(field.x + static_cast<int>(field.drawn), field.y);
}

// The window line that lists the candidates of a completion: the one below the field, or above
// it on the window's last line. It gets its cells back when the field is left.
struct CandidateLine {
  int row = 0;  // window row; 0 while no list is shown
  AreaBuffer saved;
};

int ScreenRowOf(int windowRow) {
  return CurrentWindow().top + windowRow - 1;
}

void ShowCandidates(CandidateLine& line, const NameField& field,
                    const std::vector<FolderEntry>& candidates) {
  ConsoleWindow window = CurrentWindow();
  int rows = window.bottom - window.top + 1;
  size_t room = static_cast<size_t>(window.right - window.left);  // the last column would wrap
  if (line.row == 0) {
    line.row = field.y < rows ? field.y + 1 : field.y - 1;
    int y = ScreenRowOf(line.row);
    SaveArea(window.left - 1, y, window.right - 1, y, line.saved);
  }
  const std::string more = " ...";
  std::string text;
  for (size_t i = 0; i < candidates.size(); ++i) {
    std::string item(1, ' ');
    item += VisibleFileName(candidates[i].name);
    if (candidates[i].folder) item += '/';
    size_t after = i + 1 < candidates.size() ? more.size() : 0;
    if (text.size() + item.size() + after > room) {
      text += more;
      break;
    }
    text += item;
  }
  GoToXY(1, line.row);
  ClearToEndOfLine();
  WriteText(text);
  GoToXY(field.x + static_cast<int>(field.drawn), field.y);
}

void HideCandidates(CandidateLine& line) {
  if (line.row == 0) return;
  ConsoleWindow window = CurrentWindow();
  int y = ScreenRowOf(line.row);
  RestoreArea(window.left - 1, y, window.right - 1, y, line.saved);
}

// The completion of the last Tab, with the folder it listed. A Tab right after it in the same
// folder has the same candidates (the common part it added keeps every one of them), so the
// folder is not read again.
struct LastCompletion {
  bool valid = false;
  std::string folder;
  FileNameCompletion completion;
};

// Tab: the longest completion; on a second Tab in a row, the candidates; none, the bell.
void Complete(std::string& text, NameField& field, CandidateLine& line, LastCompletion& last,
              bool secondTab) {
  std::string folder = SplitPath(text).folder;
  if (!secondTab || !last.valid || last.folder != folder || last.completion.completed != text)
    last = {true, folder, CompleteFileName(text)};
  const FileNameCompletion& completion = last.completion;
  if (completion.candidates.empty() || completion.completed.size() > FileNameLimit) {
    WriteChar(7);
  } else if (completion.completed != text) {
    text = completion.completed;
    Draw(field, text);
  } else if (secondTab && completion.candidates.size() > 1) {
    ShowCandidates(line, field, completion.candidates);
  }
}

// Up and Down through the history; past its newest name, the name that was being typed.
struct Recall {
  size_t position;  // index into the history; its size for the name being typed
  std::string typing;
};

void MoveInHistory(uint8_t scan, std::string& text, NameField& field, Recall& recall,
                   const FileNameHistory& history) {
  const std::vector<std::string>& names = history.names;
  if (scan == Scan::Up && recall.position > 0) {
    if (recall.position == names.size()) recall.typing = text;
    text = names[--recall.position];
  } else if (scan == Scan::Down && recall.position < names.size()) {
    ++recall.position;
    text = recall.position == names.size() ? recall.typing : names[recall.position];
  } else {
    WriteChar(7);
    return;
  }
  Draw(field, text);
}

void Remember(const std::string& text, FileNameHistory& history) {
  std::vector<std::string>& names = history.names;
  if (text.empty() || (!names.empty() && names.back() == text)) return;
  names.push_back(text);
  if (names.size() > HistoryLimit) names.erase(names.begin());
}

}  // namespace

std::string VisibleFileName(const std::string& name) {
  std::string shown;
  for (char c : name) AppendVisible(shown, c);
  return shown;
}

std::string ShownFileName(const std::string& name, size_t width) {
  std::string shown = VisibleFileName(name);
  if (shown.size() <= width || width == 0) return shown;
  // The end of the name that fits in width - 1 cells, with no caret form cut in two.
  size_t start = name.size(), cells = 0;
  while (start > 0 && cells + VisibleSize(name[start - 1]) <= width - 1)
    cells += VisibleSize(name[--start]);
  return HiddenPartMark + VisibleFileName(name.substr(start));
}

void FileNameEdit(std::string& text, int width, FileNameHistory& history) {
  text.clear();
  ConsoleWindow window = CurrentWindow();
  int room = window.right - window.left + 1 - WhereX();
  NameField field{WhereX(), WhereY(), static_cast<size_t>(std::max(1, std::min(width, room))), 0};
  CandidateLine line;
  LastCompletion last;
  Recall recall{history.names.size(), ""};
  bool afterTab = false;
  while (true) {
    int c = ReadKeyValue();
    if (c == 27) {
      HideCandidates(line);
      text = EscText();
      return;
    }
    if (IsExtendedKey(c)) {
      MoveInHistory(ScanCodeOf(c), text, field, recall, history);
    } else if (c == 9) {
      Complete(text, field, line, last, afterTab);
    } else if (c == 8) {
      if (text.empty()) {
        WriteChar(7);
      } else {
        text.pop_back();
        Draw(field, text);
      }
    } else if (c >= 32 && c <= 127 && text.size() < FileNameLimit) {
      text += static_cast<char>(c);
      Draw(field, text);
    } else if (c != 13) {
      WriteChar(7);
    }
    afterTab = c == 9;
    if (c == 13) {
      HideCandidates(line);
      Remember(text, history);
      return;
    }
  }
}

}  // namespace kavlo
