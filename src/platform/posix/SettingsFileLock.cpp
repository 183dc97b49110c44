// The lock is a read lock of one byte of the program folder itself, opened as a directory, at a
// place named after the settings file's name (an open file description's lock: it belongs to
// this open folder, not to the process, and no file is made for it anywhere). The kernel drops
// it when the holder ends in any way (a crash, SIGKILL), so no lock left behind can keep a later
// start out; no environment variable, temporary folder or other user's file decides who runs,
// only the folder (and who may read it). A directory opens for reading only and read locks do
// not exclude each other, so a start looks for another's lock at that place and takes its own
// while it holds the folder's flock(), for a moment. The meeting point is named after the
// folder's identity (device and inode) and the file's name, so a start through another path or
// from another environment meets the same copy. Linux's own file systems compare names byte for
// byte, and so does the key.
#include "platform/SettingsFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace zk {
namespace {

// How long a start waits for another start's moment under the folder's flock() before it
// counts the lock as held (and asks again later).
constexpr int kFolderMomentTries = 50;
constexpr auto kFolderMomentPause = std::chrono::milliseconds(2);

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 64-bit FNV-1a: short, and the same in every run and on every machine.
std::uint64_t Hash(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char byte : text) {
    h ^= byte;
    h *= 1099511628211ull;
  }
  return h;
}

std::string MeetingPointOf(const struct stat& folder, std::uint64_t name) {
  char text[96];
  std::snprintf(
      text, sizeof text, "zelkit-%lu-%llx-%llx-%016llx", static_cast<unsigned long>(::geteuid()),
      static_cast<unsigned long long>(folder.st_dev),
      static_cast<unsigned long long>(folder.st_ino), static_cast<unsigned long long>(name));
  return text;
}

struct flock OneByteAt(long long place, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = place;
  lock.l_len = 1;
  return lock;
}

int Retrying(int (*call)(int, int), int fd, int operation) {
  int result;
  do result = call(fd, operation);
  while (result != 0 && errno == EINTR);
  return result;
}

// Holds the folder's flock() for the moment of a look and a take; false when other starts held
// it all the while. A file system without flock() (an error but EWOULDBLOCK) gives no moment,
// and the look and take go on without one.
bool TakeFolderMoment(int fd) {
  for (int tries = 0; tries < kFolderMomentTries; ++tries) {
    if (Retrying(::flock, fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return true;
    std::this_thread::sleep_for(kFolderMomentPause);
  }
  return false;
}

}  // namespace

SettingsFileLock::SettingsFileLock(const std::string& settingsPath) {
  fd_ = ::open(FolderOf(settingsPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat folder {};
  // A folder that cannot be opened (no read access) cannot be locked: that keeps nobody out.
  if (fd_ < 0 || ::fstat(fd_, &folder) != 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  const std::uint64_t name = Hash(NameOf(settingsPath));
  // A place in the file's range that any offset type holds.
  place_ = static_cast<long long>(name & 0x3FFFFFFFFFFFFFFFull);
  meetingPoint_ = MeetingPointOf(folder, name);
  TryAgain();
}

SettingsFileLock::~SettingsFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool SettingsFileLock::TryAgain() {
  if (fd_ < 0) return true;
  if (!TakeFolderMoment(fd_)) {
    heldElsewhere_ = true;
    return false;
  }
  // Another open folder's read lock at the place conflicts with a write lock there; this one's
  // own lock does not.
  struct flock look = OneByteAt(place_, F_WRLCK);
  if (::fcntl(fd_, F_OFD_GETLK, &look) == 0 && look.l_type != F_UNLCK) {
    heldElsewhere_ = true;
  } else {
    struct flock take = OneByteAt(place_, F_RDLCK);
    // A file system without such locks keeps nobody out either.
    (void)::fcntl(fd_, F_OFD_SETLK, &take);
    heldElsewhere_ = false;
  }
  Retrying(::flock, fd_, LOCK_UN);
  return !heldElsewhere_;
}

}  // namespace zk
