// Reading a whole file, and replacing one in a single step over POSIX calls.
#include "platform/posix/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

namespace zk {
namespace {

ReplaceFileResult Failed(ReplaceFileResult result, int cause, int& error) {
  error = cause;
  return result;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A settings file reached through a symbolic link is replaced where the link points, so the
// link itself survives the save.
std::string ResolveLink(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

// The temporary file beside the target; removed again unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = folder + "." + name + ".";
      for (int i = 0; i < 8; ++i) candidate += kLetters[pick(random)];
      // 0644 goes through the umask as any newly created file would.
      fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
      if (fd_ >= 0) {
        path_ = candidate;
        return;
      }
      if (errno != EEXIST) break;
    }
    error_ = errno;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool Created() const { return fd_ >= 0; }
  int Error() const { return error_; }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }

  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  // After a successful rename there is nothing left to remove.
  void Keep() { path_.clear(); }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string path_;
};

bool WriteAll(int fd, std::string_view bytes, const FileWriteCalls& calls) {
  while (!bytes.empty()) {
    const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Makes the rename itself durable. File systems that cannot sync a folder say EINVAL; that is
// no failure of the save.
bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return synced;
}

}  // namespace

ReadFileResult ReadWholeFile(const std::string& path, std::string& bytes, int& error) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ReadFileResult::Missing;
    error = errno;
    return ReadFileResult::Failed;
  }
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return ReadFileResult::Missing;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      ::close(fd);
      return ReadFileResult::Failed;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return ReadFileResult::Read;
}

ReplaceFileResult ReplaceFile(const std::string& path, std::string_view bytes, int& error,
                              const FileWriteCalls& calls) {
  const std::string target = ResolveLink(path);
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    // The rename below would replace a write-protected file without complaint, so ask the file
    // itself for write access first (without truncating it).
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) return Failed(ReplaceFileResult::CannotCreate, errno, error);
    ::close(probe);
  }

  TemporaryFile temporary(target);
  if (!temporary.Created())
    return Failed(ReplaceFileResult::CannotCreate, temporary.Error(), error);
  if (exists) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      // Only root can give the file back to its owner; anyone else keeps it as their own.
      [[maybe_unused]] const int ignored = ::fchown(temporary.Descriptor(), old.st_uid, old.st_gid);
    }
    if (::fchmod(temporary.Descriptor(), old.st_mode & 07777) != 0)
      return Failed(ReplaceFileResult::CannotCreate, errno, error);
  }

  if (!WriteAll(temporary.Descriptor(), bytes, calls) || calls.sync(temporary.Descriptor()) != 0 ||
      !temporary.Close())
    return Failed(ReplaceFileResult::WriteFailed, errno, error);
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0)
    return Failed(ReplaceFileResult::CannotCreate, errno, error);
  temporary.Keep();
  if (!SyncFolder(FolderOf(target))) return Failed(ReplaceFileResult::WriteFailed, errno, error);
  return ReplaceFileResult::Replaced;
}

ReplaceFileResult ReplaceFile(const std::string& path, std::string_view bytes, int& error) {
  return ReplaceFile(path, bytes, error, FileWriteCalls{});
}

}  // namespace zk
