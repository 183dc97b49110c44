// Reading a whole file, and replacing one in a single step over POSIX calls.
#include "platform/posix/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>

namespace zk {
namespace {

// Far beyond any real settings file; a bigger one (or a device that never ends) is refused
// instead of being read until memory runs out.
constexpr off_t kMaxFileBytes = 16 * 1024 * 1024;
// The system's texts for a file that is no regular file (a FIFO, a device) and for one that
// is too large.
constexpr int kNotARegularFile = EINVAL;
constexpr int kTooLarge = EFBIG;

template <class Result>
Result Failed(Result result, int cause, int& error) {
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
// link itself survives the save; so is one whose link points at no file yet, as long as the
// folder it names exists. Links are followed one at a time (as the system would, at most
// kMaxLinks of them). False, with `error` set, when the link leads nowhere that a file could
// be made: a folder that is missing (a drive that is not mounted), or a loop.
constexpr int kMaxLinks = 40;

bool ResolveLink(const std::string& path, std::string& target, int& error) {
  target = path;
  for (int followed = 0;; ++followed) {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0) {
      if (target == path || errno != ENOENT) return true;  // the save reports what it meets
      // A link to nothing: its target is made where it names, in a folder that is there.
      struct stat folder;
      if (::stat(FolderOf(target).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        error = ENOENT;
        return false;
      }
      return true;
    }
    if (!S_ISLNK(info.st_mode)) return true;
    if (followed == kMaxLinks) {
      error = ELOOP;
      return false;
    }
    std::string next(static_cast<size_t>(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
    const ssize_t length = ::readlink(target.c_str(), next.data(), next.size());
    if (length < 0 || static_cast<size_t>(length) == next.size()) {
      error = length < 0 ? errno : ENAMETOOLONG;  // or the link grew meanwhile
      return false;
    }
    next.resize(static_cast<size_t>(length));
    // A relative link is read from the folder that holds it.
    if (next.empty() || next[0] != '/') next = FolderOf(target) + "/" + next;
    target = next;
  }
}

// A temporary file is named "." + the target's name + "." + eight of these letters.
constexpr char kTemporaryLetters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kTemporaryTagLength = 8;

std::string TemporaryPrefix(const std::string& targetName) {
  return "." + targetName + ".";
}

// The temporary file beside the target; removed again unless it was renamed into place. It is
// locked while it lives, so that the next replacement can tell the leftovers of one that was
// killed (the lock went with its process) from one that is still under way.
class TemporaryFile {
 public:
  // `mode` goes through the umask as any newly created file's would.
  TemporaryFile(const std::string& target, mode_t mode) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof kTemporaryLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = folder + TemporaryPrefix(name);
      for (size_t i = 0; i < kTemporaryTagLength; ++i) candidate += kTemporaryLetters[pick(random)];
      fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
      if (fd_ >= 0) {
        path_ = candidate;
        ::flock(fd_, LOCK_EX | LOCK_NB);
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

bool IsTemporaryName(const std::string& entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + kTemporaryTagLength ||
      entry.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (size_t i = prefix.size(); i < entry.size(); ++i) {
    if (std::string_view(kTemporaryLetters).find(entry[i]) == std::string_view::npos) return false;
  }
  return true;
}

// Removes the temporary files that replacements of this target left behind when they were
// killed: regular files named exactly as TemporaryFile names them, whose lock nobody holds.
// `current` is the one this replacement writes. Nothing here fails the replacement.
void RemoveStaleTemporaryFiles(const std::string& target, const std::string& current) {
  const std::string folder = FolderOf(target);
  const size_t slash = target.rfind('/');
  const std::string prefix =
      TemporaryPrefix(slash == std::string::npos ? target : target.substr(slash + 1));
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!IsTemporaryName(name, prefix)) continue;
    if (name == current.substr(current.rfind('/') + 1)) continue;
    const std::string path = (folder == "/" ? "" : folder) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
}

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
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer; it has no effect on the reads
  // of a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ReadFileResult::Missing;
    return Failed(ReadFileResult::Failed, errno, error);
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int cause = errno;
    ::close(fd);
    return Failed(ReadFileResult::Failed, cause, error);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return ReadFileResult::Missing;
  }
  if (!S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes) {
    ::close(fd);
    return Failed(ReadFileResult::Failed, S_ISREG(info.st_mode) ? kTooLarge : kNotARegularFile,
                  error);
  }
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int cause = errno;
      ::close(fd);
      return Failed(ReadFileResult::Failed, cause, error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    // The file may grow while it is read.
    if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) {
      ::close(fd);
      return Failed(ReadFileResult::Failed, kTooLarge, error);
    }
  }
  ::close(fd);
  return ReadFileResult::Read;
}

ReplaceFileResult ReplaceFile(const std::string& path, std::string_view bytes, int& error,
                              const FileWriteCalls& calls) {
  std::string target;
  if (!ResolveLink(path, target, error)) return ReplaceFileResult::CannotCreate;
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    // The rename below would replace a write-protected file without complaint, so ask the file
    // itself for write access first (without truncating it).
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) return Failed(ReplaceFileResult::CannotCreate, errno, error);
    // O_NONBLOCK keeps a FIFO from waiting for a reader; whatever is no regular file (a FIFO,
    // a device reached through a link) is never replaced.
    struct stat opened;
    const bool regular = ::fstat(probe, &opened) == 0 && S_ISREG(opened.st_mode);
    ::close(probe);
    if (!regular) return Failed(ReplaceFileResult::CannotCreate, kNotARegularFile, error);
  }

  // Over an existing file the temporary one is made 0600, so that nobody whom the old file
  // shuts out can open it in the meantime and keep reading what is written; it takes the old
  // file's mode (usually a wider one) only afterwards, and only where that differs. A new file
  // is made with the usual 0644 less the umask at once: that is its final mode.
  TemporaryFile temporary(target, exists ? 0600 : 0644);
  if (!temporary.Created())
    return Failed(ReplaceFileResult::CannotCreate, temporary.Error(), error);
  RemoveStaleTemporaryFiles(target, temporary.Path());
  if (exists) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      // Only root can give the file back to its owner; anyone else keeps it as their own.
      [[maybe_unused]] const int ignored = ::fchown(temporary.Descriptor(), old.st_uid, old.st_gid);
    }
    struct stat made;
    if (::fstat(temporary.Descriptor(), &made) != 0)
      return Failed(ReplaceFileResult::CannotCreate, errno, error);
    if ((made.st_mode & 07777) != (old.st_mode & 07777) &&
        ::fchmod(temporary.Descriptor(), old.st_mode & 07777) != 0)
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
