// The lock is flock() on the program folder itself, opened as a directory. The kernel drops
// it when the holder ends in any way (a crash, SIGKILL), so no lock left behind can keep a
// later start out, and no file is made for it anywhere: no environment variable, temporary
// folder or other user's file decides who runs, only the folder (and who may read it). The
// meeting point is named after the folder's identity (device and inode), so a start through
// another path or from another environment meets the same copy.
#include "platform/ProgramFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zk {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string MeetingPointOf(const struct stat& folder) {
  char name[80];
  std::snprintf(name, sizeof name, "zelkit-%lu-%llx-%llx", static_cast<unsigned long>(::geteuid()),
                static_cast<unsigned long long>(folder.st_dev),
                static_cast<unsigned long long>(folder.st_ino));
  return name;
}

}  // namespace

ProgramFolderLock::ProgramFolderLock(const std::string& settingsPath) {
  fd_ = ::open(FolderOf(settingsPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat folder {};
  // A folder that cannot be opened (no read access) cannot be locked: that keeps nobody out.
  if (fd_ < 0 || ::fstat(fd_, &folder) != 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  meetingPoint_ = MeetingPointOf(folder);
  TryAgain();
}

ProgramFolderLock::~ProgramFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool ProgramFolderLock::TryAgain() {
  if (fd_ < 0) return true;
  int result;
  do result = ::flock(fd_, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  // A file system without locks (ENOLCK) keeps nobody out either.
  heldElsewhere_ = result != 0 && errno == EWOULDBLOCK;
  return !heldElsewhere_;
}

}  // namespace zk
