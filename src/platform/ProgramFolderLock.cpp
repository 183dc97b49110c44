// The lock is flock() on a small file in the user's runtime folder, named after the settings
// file's real path. The kernel drops it when the holder ends in any way (a crash, SIGKILL),
// so no lock left behind can keep a later start out; the file itself may stay and is reused.
#include "platform/ProgramFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zk {
namespace {

// The settings file's path with its folder resolved, so that a link to the program folder
// or a path spelled differently still names the same file.
std::string RealSettingsPath(const std::string& settingsPath) {
  const size_t slash = settingsPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : settingsPath.substr(0, slash + 1);
  const std::string name =
      slash == std::string::npos ? settingsPath : settingsPath.substr(slash + 1);
  char* real = ::realpath(folder.c_str(), nullptr);
  if (!real) return settingsPath;
  std::string resolved = std::string(real) + "/" + name;
  std::free(real);
  return resolved;
}

// 64-bit FNV-1a: short, stable across builds and runs.
std::string HashText(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// The user's private runtime folder, or a per-user name in /tmp where there is none.
std::string RuntimePrefix() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime && *runtime == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
    return std::string(runtime) + "/zelkit-";
  return "/tmp/zelkit-" + std::to_string(::getuid()) + "-";
}

}  // namespace

ProgramFolderLock::ProgramFolderLock(const std::string& settingsPath) {
  const std::string base = RuntimePrefix() + HashText(RealSettingsPath(settingsPath));
  meetingPoint_ = base + ".sock";
  fd_ = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A lock that cannot be used at all (no writable runtime folder) keeps nobody out.
  if (fd_ < 0) return;
  int result;
  do result = ::flock(fd_, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result == 0) return;
  heldElsewhere_ = errno == EWOULDBLOCK;
  ::close(fd_);
  fd_ = -1;
}

ProgramFolderLock::~ProgramFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zk
