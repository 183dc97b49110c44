#include "settings/SettingsFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>

#include "platform/Exception.h"
#include "settings/OsErrorText.h"

namespace zk {
namespace {

constexpr std::string_view kSettingsSuffix = "_ユーザー設定.ini";
constexpr const char* kWriteError = "ストリームへの書き込みエラー";
// Far beyond any real settings file; a bigger one (or a device that never ends) is refused
// instead of being read until memory runs out.
constexpr off_t kMaxSettingsBytes = 16 * 1024 * 1024;
// The system's texts that the open-failure message carries for a file that is no regular file
// (a FIFO, a device) and for one that is too large.
constexpr int kNotARegularFile = EINVAL;
constexpr int kTooLarge = EFBIG;

Exception OpenError(const std::string& path, int error) {
  return Exception("ファイル " + path + " は開けません。 " + OsErrorText(error) + " ");
}

Exception CreateError(const std::string& path, int error) {
  return Exception("ファイル \"" + path + "\" を作成できません。" + OsErrorText(error));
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

// A temporary file is named "." + the settings file's name + "." + eight of these letters.
constexpr char kTemporaryLetters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kTemporaryTagLength = 8;

std::string TemporaryPrefix(const std::string& targetName) {
  return "." + targetName + ".";
}

// The temporary file beside the target; removed again unless it was renamed into place. It is
// locked while it lives, so that the next save can tell the leftovers of a save that was
// killed (the lock went with its process) from a save that is still under way.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof kTemporaryLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = folder + TemporaryPrefix(name);
      for (size_t i = 0; i < kTemporaryTagLength; ++i) candidate += kTemporaryLetters[pick(random)];
      // 0644 goes through the umask as any newly created file would.
      fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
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

// Removes the temporary files that saves of this settings file left behind when they were
// killed: regular files named exactly as TemporaryFile names them, whose lock nobody holds.
// `current` is the one this save writes. Nothing here fails the save.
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

std::string SettingsPathFor(std::string_view executablePath) {
  const size_t slash = executablePath.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = executablePath.rfind('.');
  const size_t stemEnd =
      (dot != std::string_view::npos && dot >= nameStart) ? dot : executablePath.size();
  return std::string(executablePath.substr(0, stemEnd)) + std::string(kSettingsSuffix);
}

IniImage ReadSettingsImage(const std::string& path) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer; it has no effect on the reads
  // of a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return IniImage();
    throw OpenError(path, errno);
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw OpenError(path, error);
  }
  if (S_ISDIR(info.st_mode)) {
    // A folder of that name is no settings file: start from the defaults.
    ::close(fd);
    return IniImage();
  }
  if (!S_ISREG(info.st_mode) || info.st_size > kMaxSettingsBytes) {
    ::close(fd);
    throw OpenError(path, S_ISREG(info.st_mode) ? kTooLarge : kNotARegularFile);
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw OpenError(path, error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    // The file may grow while it is read.
    if (bytes.size() > static_cast<size_t>(kMaxSettingsBytes)) {
      ::close(fd);
      throw OpenError(path, kTooLarge);
    }
  }
  ::close(fd);
  return IniImage::Parse(bytes);
}

void WriteSettingsImage(const std::string& path, const IniImage& image,
                        const FileWriteCalls& calls) {
  const std::string target = ResolveLink(path);
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    // The rename below would replace a write-protected file without complaint, so ask the file
    // itself for write access first (without truncating it).
    // O_NONBLOCK keeps a FIFO from waiting for a reader; whatever is no regular file (a FIFO,
    // a device reached through a link) is never replaced.
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) throw CreateError(path, errno);
    struct stat opened;
    const bool regular = ::fstat(probe, &opened) == 0 && S_ISREG(opened.st_mode);
    ::close(probe);
    if (!regular) throw CreateError(path, kNotARegularFile);
  }

  TemporaryFile temporary(target);
  if (!temporary.Created()) throw CreateError(path, temporary.Error());
  RemoveStaleTemporaryFiles(target, temporary.Path());
  if (exists) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      // Only root can give the file back to its owner; anyone else keeps it as their own.
      [[maybe_unused]] const int ignored = ::fchown(temporary.Descriptor(), old.st_uid, old.st_gid);
    }
    if (::fchmod(temporary.Descriptor(), old.st_mode & 07777) != 0) {
      throw CreateError(path, errno);
    }
  }

  if (!WriteAll(temporary.Descriptor(), image.Serialize(), calls) ||
      calls.sync(temporary.Descriptor()) != 0 || !temporary.Close()) {
    throw Exception(kWriteError);
  }
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0) throw CreateError(path, errno);
  temporary.Keep();
  if (!SyncFolder(FolderOf(target))) throw Exception(kWriteError);
}

}  // namespace zk
