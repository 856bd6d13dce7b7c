#include "platform/files/FileWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/base/MonotonicClock.h"
#include "platform/base/Signals.h"
#include "platform/files/Folders.h"

namespace kavlo {

namespace {

// Every change of a name in a folder, and the folder itself going away.
constexpr uint32_t FolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                  IN_MOVE_SELF | IN_ONLYDIR;
// A watched folder itself gone, moved or no longer watched.
constexpr uint32_t SelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
// The events after which the names that lead to the file are found again.
constexpr uint32_t PathEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | SelfEvents | IN_Q_OVERFLOW;
constexpr int LinksFollowed = 8;  // as far as a chain of symbolic links is followed
constexpr int ForegroundCheckMs = 200;

// Ctrl-C wakes the wait through this pipe; it does not block, and when it is full a wake-up is
// already waiting in it.
int WakePipe[2] = {-1, -1};
volatile sig_atomic_t Interrupted = 0;

void OnInterrupt(int) {
  Interrupted = 1;
  char byte = 1;
  [[maybe_unused]] ssize_t n = write(WakePipe[1], &byte, 1);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The path and, when it is a symbolic link, the files its chain of links names.
std::vector<std::string> PathsToWatch(const std::string& path) {
  std::vector<std::string> paths = {path};
  for (int i = 0; i < LinksFollowed; ++i) {
    struct stat info {};
    if (lstat(paths.back().c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::string target = LinkTarget(paths.back());
    if (target.empty()) break;
    paths.push_back(target);
  }
  return paths;
}

std::string LimitMessage(const char* what, const char* setting) {
  return std::string("inotify's limit on ") + what + " per user is reached (raise " + setting +
         " with sysctl)";
}

// Watches the nearest folder on path's way that exists; into gets the name in it that leads to
// path.
bool WatchNearest(int inotify, const std::string& path, WatchedName& into, std::string& error) {
  std::string leaf = WithoutTrailingSlashes(path);
  for (int step = 0; step < 256; ++step) {
    std::string folder = FolderOfPath(leaf);
    int watch = inotify_add_watch(inotify, folder.c_str(), FolderEvents);
    if (watch >= 0) {
      into = WatchedName{watch, SplitPath(leaf).name};
      // A missing folder made between the two calls would never be seen: start again from path.
      if (leaf == WithoutTrailingSlashes(path) || !Exists(leaf)) return true;
      leaf = WithoutTrailingSlashes(path);
      continue;
    }
    if (errno == ENOSPC) {
      error = LimitMessage("watches", "fs.inotify.max_user_watches");
      return false;
    }
    if ((errno != ENOENT && errno != ENOTDIR) || folder == "/" || folder == ".") {
      error = "cannot watch the folder " + folder + ": " + std::strerror(errno);
      return false;
    }
    leaf = WithoutTrailingSlashes(folder);
  }
  return true;
}

// Finds the names that lead to the file again and drops the watches no longer on its way.
bool WatchPath(FileWatch& watch, std::string& error) {
  std::vector<WatchedName> names;
  for (const std::string& path : PathsToWatch(watch.path)) {
    if (!WatchNearest(watch.inotify, path, names.emplace_back(), error)) return false;
  }
  for (const WatchedName& old : watch.names) {
    auto same = [&](const WatchedName& name) { return name.watch == old.watch; };
    if (std::none_of(names.begin(), names.end(), same)) inotify_rm_watch(watch.inotify, old.watch);
  }
  watch.names = std::move(names);
  return true;
}

// Whether an event concerns the file: a name on its way, a folder on its way itself, or an
// overflow of the queue, in which any change may have been lost.
bool OnTheWay(const FileWatch& watch, const inotify_event& event) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) return true;
  for (const WatchedName& name : watch.names) {
    if (name.watch != event.wd) continue;
    if (event.len == 0 ? (event.mask & SelfEvents) != 0 : name.name == event.name) return true;
  }
  return false;
}

// Reads the pending inotify events. A change on the file's way starts its settle wait again, and
// one that may move the way finds it again. False with the watch's trouble when that fails.
bool TakeFileEvents(FileWatch& watch) {
  alignas(inotify_event) char buffer[4096];
  bool ours = false, moved = false;
  while (true) {
    ssize_t n = read(watch.inotify, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      auto* event = reinterpret_cast<inotify_event*>(buffer + at);
      if (OnTheWay(watch, *event)) {
        ours = true;
        moved = moved || (event->mask & PathEvents) != 0;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (ours) watch.due = watch.clock() + watch.settleMs;
  std::string error;
  if (!moved || WatchPath(watch, error)) return true;
  watch.trouble = "cannot watch " + watch.path + " any longer: " + error;
  return false;
}

// Keys belong to this process unless standard input is its terminal and another process group
// holds that terminal's foreground: a read from the background would stop the process.
bool KeysAreOurs() {
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == getpgrp();
}

// Standard input, once poll found it ready: true when a line end came. At its end, keys are no
// longer read.
bool TakeKeys(FileWatch& watch) {
  char buffer[256];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    bool later = n < 0 && (errno == EAGAIN || errno == EINTR || (errno == EIO && !KeysAreOurs()));
    if (!later) watch.readKeys = false;
    return false;
  }
  return std::memchr(buffer, '\n', static_cast<size_t>(n)) != nullptr ||
         std::memchr(buffer, '\r', static_cast<size_t>(n)) != nullptr;
}

// Once the file has stood still long enough: Changed, or Missing the first time it is gone.
WatchEvent SettledEvent(FileWatch& watch) {
  if (watch.due < 0 || watch.clock() < watch.due) return WatchEvent::Nothing;
  watch.due = -1;
  if (Exists(watch.path)) {
    watch.missingTold = false;
    return WatchEvent::Changed;
  }
  if (watch.missingTold) return WatchEvent::Nothing;
  watch.missingTold = true;
  return WatchEvent::Missing;
}

// One wait for the wake pipe, inotify and the keys: until the settle wait ends when blocking,
// else not at all. From the background the terminal is not read, and whether the process is back
// in the foreground is asked again now and then: nothing tells it so.
int PollOnce(FileWatch& watch, bool block, pollfd (&fds)[3]) {
  bool keys = watch.readKeys && KeysAreOurs();
  int timeout = watch.due < 0 ? -1 : static_cast<int>(std::max(0LL, watch.due - watch.clock()));
  if (watch.readKeys && !keys && (timeout < 0 || timeout > ForegroundCheckMs)) {
    timeout = ForegroundCheckMs;
  }
  fds[0] = {WakePipe[0], POLLIN, 0};
  fds[1] = {watch.inotify, POLLIN, 0};
  fds[2] = {keys ? STDIN_FILENO : -1, POLLIN, 0};
  return poll(fds, std::size(fds), block ? timeout : 0);
}

WatchEvent NextEvent(FileWatch& watch, bool block) {
  while (true) {
    if (Interrupted) return WatchEvent::Interrupt;
    pollfd fds[3];
    int ready = PollOnce(watch, block, fds);
    if (ready < 0 && errno != EINTR) {
      watch.trouble = std::string("cannot wait for the file: ") + std::strerror(errno);
      return WatchEvent::Failed;
    }
    if (Interrupted) return WatchEvent::Interrupt;
    if (ready > 0) {
      if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && TakeKeys(watch)) {
        return WatchEvent::Enter;
      }
      if ((fds[1].revents & POLLIN) != 0 && !TakeFileEvents(watch)) return WatchEvent::Failed;
    }
    if (WatchEvent event = SettledEvent(watch); event != WatchEvent::Nothing || !block) {
      return event;
    }
  }
}

}  // namespace

long long WatchClockNow() {
  return static_cast<long long>(MonotonicNanos() / 1000000);
}

bool StartFileWatch(FileWatch& watch, const std::string& path, std::string& error) {
  watch.path = path;
  watch.names.clear();
  watch.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch.inotify < 0) {
    // The instance limit and a process out of descriptors both say EMFILE.
    int probe = errno == EMFILE ? open("/", O_RDONLY | O_CLOEXEC) : -1;
    if (probe >= 0) close(probe);
    error = "cannot watch " + path + ": " +
            (probe >= 0 ? LimitMessage("instances", "fs.inotify.max_user_instances")
                        : std::strerror(errno));
    return false;
  }
  if (!WatchPath(watch, error)) {
    error = "cannot watch " + path + ": " + error;
    return false;
  }
  if (WakePipe[0] < 0 && pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("cannot watch: ") + std::strerror(errno);
    return false;
  }
  // A read that races a move to the background fails instead of stopping the process.
  SetSignalHandler(SIGTTIN, SIG_IGN);
  return true;
}

void EndFileWatch(FileWatch& watch) {
  if (watch.inotify >= 0) close(watch.inotify);
  watch.inotify = -1;
  watch.names.clear();
  watch.due = -1;
  watch.missingTold = false;
}

void CatchInterrupt() {
  SetSignalHandler(SIGINT, OnInterrupt);
}

WatchEvent WaitForWatchEvent(FileWatch& watch) {
  return NextEvent(watch, true);
}

WatchEvent TakeWatchEvent(FileWatch& watch) {
  return NextEvent(watch, false);
}

bool WatchInterrupted() {
  return Interrupted != 0;
}

bool WaitForPipeUnlessInterrupted(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
  while (!Interrupted) {
    if (poll(fds, std::size(fds), -1) < 0 && errno != EINTR) return true;  // the read tells why
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return true;
  }
  return false;
}

}  // namespace kavlo
