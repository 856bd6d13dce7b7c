// Waiting for a file to change, for a watch that reloads it: inotify on the folder that holds the
// file (and, for a symbolic link, on the folder of its target), so that a file replaced by rename
// or deleted and made again is still seen; while a folder on the way is missing, on the nearest
// one that exists, until it is back. A change counts once the file has stood still for a short
// moment. Enter on standard input and Ctrl-C are events too.
#pragma once

#include <string>
#include <vector>

namespace kavlo {

enum class WatchEvent {
  Changed,    // the file stood still after a change
  Missing,    // the file is gone (reported once until it is back)
  Enter,      // a line end on standard input
  Interrupt,  // Ctrl-C
  Failed,     // the file can no longer be watched; the watch's trouble says why
  Nothing,    // only from TakeWatchEvent: nothing is due yet
};

// A name that leads to the watched file, in a folder inotify watches: the file's own name (or a
// link target's) in its folder, or, while a folder on the way is missing, that folder's name in
// the nearest folder that exists.
struct WatchedName {
  int watch = -1;  // the inotify watch of the folder
  std::string name;
};

// Milliseconds from some fixed moment.
using WatchClock = long long (*)();
long long WatchClockNow();

struct FileWatch {
  std::string path;
  int inotify = -1;
  std::vector<WatchedName> names;
  long long settleMs = 150;  // how long a changed file must stand still
  WatchClock clock = WatchClockNow;
  long long due = -1;  // when the last change of the file will have stood long enough; -1 none
  bool missingTold = false;
  bool readKeys = true;  // false once standard input has ended or failed
  std::string trouble;   // why the watch failed
};

// Starts watching path; false with a message in error.
bool StartFileWatch(FileWatch& watch, const std::string& path, std::string& error);
// Closes the watch; a pending settle wait and the missing notice go with it.
void EndFileWatch(FileWatch& watch);

// From now on Ctrl-C is an event instead of the end of the program.
void CatchInterrupt();

// Blocks until the next event.
WatchEvent WaitForWatchEvent(FileWatch& watch);

// Takes what has happened so far without waiting, and the event due by the watch's clock now, or
// Nothing.
WatchEvent TakeWatchEvent(FileWatch& watch);

// True once Ctrl-C came, so that long work can stop between bytes.
bool WatchInterrupted();

// For a reload that reads a pipe or FIFO: waits for its data (or for a writer to come), and gives
// the wait up once Ctrl-C came. A wait for a ByteFile's read (SetPipeWait).
bool WaitForPipeUnlessInterrupted(int fd);

}  // namespace kavlo
