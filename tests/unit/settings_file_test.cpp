// The settings file on disk: its path, reading it, and replacing it so that a failed save
// leaves the old file whole. Permission cases run with real permission bits: as root (which
// ignores them) the guarded step runs in a child process that has dropped to the user nobody.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/OsErrorText.h"
#include "platform/posix/FileReplace.h"
#include "settings/IniImage.h"
#include "settings/SettingsFile.h"

namespace zk {
namespace {

// A save whose bytes go to disk through `calls`.
void WriteWithCalls(const std::string& path, const IniImage& image, const FileWriteCalls& calls) {
  WriteSettingsImage(path, image, [&](const std::string& p, std::string_view bytes, int& error) {
    return ReplaceFile(p, bytes, error, calls);
  });
}

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const std::string kWriteError = "ストリームへの書き込みエラー";
const std::string kMappingError =
    "Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません";
const std::string kFileName = "Zelkit_ユーザー設定.ini";

std::string CreateMessage(const std::string& path, const std::string& osText) {
  return "ファイル \"" + path + "\" を作成できません。" + osText;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The message of the exception that `action` throws, or "" when it throws none.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& error) {
    return error.Message();
  }
  return "";
}

bool IsRoot() {
  return ::geteuid() == 0;
}

// Runs `action` where permission bits apply and returns its result. As root that is a child
// process that has given up root for the user nobody; otherwise this process.
std::string AsOrdinaryUser(const std::function<std::string()>& action) {
  if (!IsRoot()) return action();
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string result;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      result = "could not give up root";
    } else {
      result = action();
    }
    for (size_t done = 0; done < result.size();) {
      const ssize_t n = ::write(channel[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

// Gives a path to the user that AsOrdinaryUser runs as, so that its own permission bits decide.
void HandToOrdinaryUser(const std::string& path) {
  if (IsRoot()) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
  }
}

class SettingsFileTest : public testing::Test {
 protected:
  SettingsFileTest() {
    std::string pattern = (fs::temp_directory_path() / "zk_settings_XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    path_ = folder_ + "/" + kFileName;
  }
  ~SettingsFileTest() override {
    // Write-protected folders left by a test must become writable again to be removed.
    std::error_code ignored;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(folder_, ignored)) {
      if (entry.is_directory(ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(folder_, ignored);
  }

  static IniImage Image(int hours) {
    IniImage image;
    image.SetValue("Data1", "cb_Hr0", std::to_string(hours));
    image.SetValue("Data1", "edt_TimerName0", "タイマー1");
    return image;
  }

  std::string folder_;
  std::string path_;
};

TEST(SettingsPath, ExtensionIsReplacedBySuffix) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/x/Zelkit", "/x/Zelkit_ユーザー設定.ini"},
      {"/x/Zelkit.bin", "/x/Zelkit_ユーザー設定.ini"},
      {"/x/a.b/Zelkit", "/x/a.b/Zelkit_ユーザー設定.ini"},
      {"/x/Zelkit.tar.gz", "/x/Zelkit.tar_ユーザー設定.ini"},
      {"/x/Zelkit.", "/x/Zelkit_ユーザー設定.ini"},
      {"/opt/タイマー/Zelkit", "/opt/タイマー/Zelkit_ユーザー設定.ini"},
      {"Zelkit.bin", "Zelkit_ユーザー設定.ini"},
  };
  for (const auto& [executable, settings] : cases) {
    EXPECT_EQ(SettingsPathFor(executable), settings) << executable;
  }
}

TEST(SettingsMessages, SystemErrorTextLosesBlanksControlsAndStopsAtItsEnd) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Permission denied", "Permission denied"},
      {"Disk full.\r\n", "Disk full"},
      {"No space left. .\t \x7F", "No space left"},
      {"v1.2 failed", "v1.2 failed"},
      {"ディスクがいっぱいです。", "ディスクがいっぱいです。"},
      {" ..", ""},
  };
  for (const auto& [raw, cleaned] : cases) {
    EXPECT_EQ(WithoutTrailingStops(raw), cleaned) << raw;
  }
  EXPECT_EQ(OsErrorText(EACCES), "Permission denied");  // tests run in the C locale
}

TEST_F(SettingsFileTest, NoFileAtThePathGivesAnEmptyImage) {
  WriteBytes(folder_ + "/plain", "x");
  fs::create_directory(path_);
  for (const std::string& path : {folder_ + "/missing.ini", folder_ + "/no/such/folder.ini",
                                  folder_ + "/plain/x.ini", path_}) {
    EXPECT_TRUE(ReadSettingsImage(path).Sections().empty()) << path;
  }
}

TEST_F(SettingsFileTest, ReadsAFileWithoutByteOrderMarkAndWithLineFeeds) {
  WriteBytes(path_, "[Data1]\ncb_Hr0=5\n");
  EXPECT_EQ(ReadSettingsImage(path_).Value("Data1", "cb_Hr0"), "5");
}

TEST_F(SettingsFileTest, AFileInUtf16FailsWithTheMappingMessage) {
  WriteBytes(path_, std::string("\xFF\xFE[\0D\0]\0", 8));
  EXPECT_EQ(MessageOf([&] { ReadSettingsImage(path_); }), kMappingError);
}

TEST_F(SettingsFileTest, AFileThatCannotBeOpenedFailsWithTheOpenMessage) {
  WriteBytes(path_, "[Data1]\r\n");
  HandToOrdinaryUser(folder_);
  ASSERT_EQ(::chmod(path_.c_str(), 0), 0);
  const std::string message =
      AsOrdinaryUser([&] { return MessageOf([&] { ReadSettingsImage(path_); }); });
  EXPECT_EQ(message, "ファイル " + path_ + " は開けません。 Permission denied ");
}

TEST_F(SettingsFileTest, ANewFileGetsTheUsualPermissions) {
  const mode_t saved = ::umask(027);
  WriteSettingsImage(path_, Image(1));
  ::umask(saved);
  EXPECT_EQ(ReadBytes(path_), Image(1).Serialize());
  EXPECT_EQ(ModeOf(path_), 0640u);
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{kFileName});
}

TEST_F(SettingsFileTest, ReplacingTheFileKeepsItsPermissionsAndOwner) {
  WriteBytes(path_, "old");
  ASSERT_EQ(::chmod(path_.c_str(), 0604), 0);
  if (IsRoot()) HandToOrdinaryUser(path_);
  const mode_t saved = ::umask(077);
  WriteSettingsImage(path_, Image(2));
  ::umask(saved);
  EXPECT_EQ(ReadBytes(path_), Image(2).Serialize());
  EXPECT_EQ(ModeOf(path_), 0604u);
  if (IsRoot()) {
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody);
  }
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{kFileName});
}

// The mode of each file in `folder` at the moment something opens it while `action` runs on a
// thread of its own, with the file's path: each open waits (fanotify's permission event) until
// this thread has looked, so the moment a file is made is caught too, when the open that
// makes it has given it its first mode and before anything else can change that. Empty, with
// `unsupported` set, where fanotify needs more rights than this process has.
std::vector<std::pair<std::string, mode_t>> ModesAtEachOpen(const std::string& folder,
                                                            const std::function<void()>& action,
                                                            std::string& unsupported) {
  std::vector<std::pair<std::string, mode_t>> seen;
  const int group = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
  if (group < 0 || ::fanotify_mark(group, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD,
                                   AT_FDCWD, folder.c_str()) != 0) {
    unsupported = std::strerror(errno);
    if (group >= 0) ::close(group);
    return seen;
  }
  std::atomic<bool> done{false};
  std::thread worker([&] {
    action();
    done = true;
  });
  // Every open of the action has been answered once it is done: what is left to read is none.
  for (bool last = false; !last;) {
    last = done;
    pollfd ready{group, POLLIN, 0};
    if (::poll(&ready, 1, 20) <= 0) continue;
    alignas(fanotify_event_metadata) char buffer[4096];
    const ssize_t length = ::read(group, buffer, sizeof buffer);
    auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
    for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
      if (event->fd < 0) continue;
      struct stat info {};
      char path[PATH_MAX] = {};
      const std::string link = "/proc/self/fd/" + std::to_string(event->fd);
      if (::fstat(event->fd, &info) == 0 && ::readlink(link.c_str(), path, sizeof path - 1) > 0)
        seen.emplace_back(path, info.st_mode & 07777);
      const fanotify_response allow{event->fd, FAN_ALLOW};
      EXPECT_EQ(::write(group, &allow, sizeof allow), ssize_t{sizeof allow});
      ::close(event->fd);
    }
    last = last && length <= 0;
  }
  worker.join();
  ::close(group);
  return seen;
}

// Nobody whom the old file shuts out can open the new contents while they are written: the
// temporary file gives group and others no more than the old file does from the moment it is
// made, and the new file ends with the old file's mode.
TEST_F(SettingsFileTest, TheTemporaryFileIsNeverMoreOpenThanTheFileItReplaces) {
  const std::string temporaryPrefix = folder_ + "/." + kFileName + ".";
  for (const mode_t mode : {0600, 0640, 0644}) {
    SCOPED_TRACE(testing::Message() << "mode " << std::oct << mode);
    WriteBytes(path_, "old");
    ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
    const mode_t saved = ::umask(022);
    std::string unsupported;
    const auto seen = ModesAtEachOpen(
        folder_, [&] { WriteSettingsImage(path_, Image(int(mode))); }, unsupported);
    ::umask(saved);
    if (!unsupported.empty())
      GTEST_SKIP() << "fanotify is not open to this process: " << unsupported;
    int temporaryOpens = 0;
    for (const auto& [path, modeThen] : seen) {
      if (path.rfind(temporaryPrefix, 0) != 0) continue;
      ++temporaryOpens;
      EXPECT_EQ(modeThen & 077 & ~mode, 0u) << path << " was " << std::oct << modeThen;
    }
    EXPECT_EQ(temporaryOpens, 1) << "the open that makes the temporary file";
    EXPECT_EQ(ModeOf(path_), mode);
    EXPECT_EQ(ReadBytes(path_), Image(int(mode)).Serialize());
  }
}

// A settings file that is a link (to a file kept elsewhere, on another drive) is written where
// the link points and the link stays; a link to a folder that is not there (a drive that is
// not mounted) is refused and left as it is, so the user's real file is never cut off.
TEST_F(SettingsFileTest, AFileReachedThroughALinkIsReplacedWhereTheLinkPoints) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name in the folder, its target
    bool targetExists;
    std::string target;   // where the file is written, relative to the folder
    const char* refusal;  // or the system's text of the refusal
  };
  const std::string absolute = folder_ + "/real/settings.ini";
  const std::vector<Case> cases = {
      {"link to a file", {{kFileName, "real/settings.ini"}}, true, "real/settings.ini", nullptr},
      {"link to no file yet",
       {{kFileName, "real/settings.ini"}},
       false,
       "real/settings.ini",
       nullptr},
      {"absolute link to no file yet",
       {{kFileName, absolute}},
       false,
       "real/settings.ini",
       nullptr},
      {"link to a link to no file yet",
       {{kFileName, "middle.ini"}, {"middle.ini", "real/settings.ini"}},
       false,
       "real/settings.ini",
       nullptr},
      {"link into a folder that is missing",
       {{kFileName, "unmounted/settings.ini"}},
       false,
       "",
       "No such file or directory"},
      {"link to a link into a folder that is missing",
       {{kFileName, "middle.ini"}, {"middle.ini", "unmounted/settings.ini"}},
       false,
       "",
       "No such file or directory"},
      {"links in a loop",
       {{kFileName, "middle.ini"}, {"middle.ini", kFileName}},
       false,
       "",
       "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_ + "/real");
    fs::create_directory(folder_ + "/real");
    for (const auto& [name, target] : c.links) {
      fs::remove(folder_ + "/" + name);
      fs::create_symlink(target, folder_ + "/" + name);
    }
    if (c.targetExists) WriteBytes(absolute, "old");

    const std::string message = MessageOf([&] { WriteSettingsImage(path_, Image(3)); });
    for (const auto& [name, target] : c.links) {
      ASSERT_TRUE(fs::is_symlink(folder_ + "/" + name)) << name;
      EXPECT_EQ(fs::read_symlink(folder_ + "/" + name), target) << name;
    }
    if (c.refusal) {
      EXPECT_EQ(message, CreateMessage(path_, c.refusal));
      EXPECT_TRUE(fs::is_empty(folder_ + "/real"));
    } else {
      EXPECT_EQ(message, "");
      EXPECT_EQ(ReadBytes(folder_ + "/" + c.target), Image(3).Serialize());
      EXPECT_EQ(Entries(folder_ + "/real"), std::vector<std::string>{"settings.ini"});
    }
    for (const auto& link : c.links) fs::remove(folder_ + "/" + link.first);
  }
}

TEST_F(SettingsFileTest, WritingThatStopsPartWayLeavesTheOldFileWhole) {
  struct Case {
    const char* name;
    std::function<FileWriteCalls()> calls;
  };
  const std::vector<Case> cases = {
      {"disk full after ten bytes",
       [] {
         FileWriteCalls calls;
         calls.write = [written = size_t{0}](int fd, const void* data, size_t size) mutable {
           if (written >= 10) {
             errno = ENOSPC;
             return ssize_t{-1};
           }
           const ssize_t n = ::write(fd, data, std::min<size_t>(size, 10 - written));
           written += static_cast<size_t>(n);
           return n;
         };
         return calls;
       }},
      {"input/output error",
       [] {
         FileWriteCalls calls;
         calls.write = [](int, const void*, size_t) {
           errno = EIO;
           return ssize_t{-1};
         };
         return calls;
       }},
      {"no progress",
       [] {
         FileWriteCalls calls;
         calls.write = [](int, const void*, size_t) { return ssize_t{0}; };
         return calls;
       }},
      {"flush to disk fails",
       [] {
         FileWriteCalls calls;
         calls.sync = [](int) {
           errno = EIO;
           return -1;
         };
         return calls;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fresh = folder_ + "/fresh.ini";
    WriteSettingsImage(path_, Image(1));
    EXPECT_EQ(MessageOf([&] { WriteWithCalls(path_, Image(2), c.calls()); }), kWriteError);
    EXPECT_EQ(ReadBytes(path_), Image(1).Serialize());
    EXPECT_EQ(MessageOf([&] { WriteWithCalls(fresh, Image(2), c.calls()); }), kWriteError);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{kFileName});
  }
}

TEST_F(SettingsFileTest, ShortAndInterruptedWritesStillWriteEverything) {
  FileWriteCalls calls;
  calls.write = [interrupted = false](int fd, const void* data, size_t size) mutable {
    if (!interrupted) {
      interrupted = true;
      errno = EINTR;
      return ssize_t{-1};
    }
    return ::write(fd, data, std::min<size_t>(size, 7));
  };
  WriteWithCalls(path_, Image(4), calls);
  EXPECT_EQ(ReadBytes(path_), Image(4).Serialize());
}

TEST_F(SettingsFileTest, DiskFullOnARealFileSystem) {
  const std::string small = folder_ + "/small";
  fs::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
    GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string point;
    ~Unmount() { ::umount2(point.c_str(), MNT_DETACH); }
  } unmount{small};

  const std::string path = small + "/" + kFileName;
  WriteSettingsImage(path, Image(1));
  IniImage big = Image(2);
  for (int i = 0; i < 3000; ++i)
    big.SetValue("Notes", "n" + std::to_string(i), std::string(100, 'x'));
  ASSERT_GT(big.Serialize().size(), 4 * 64 * 1024u);

  EXPECT_EQ(MessageOf([&] { WriteSettingsImage(path, big); }), kWriteError);
  EXPECT_EQ(ReadBytes(path), Image(1).Serialize());
  EXPECT_EQ(Entries(small), std::vector<std::string>{kFileName});
  // The partial temporary file is gone, so its space is free for the next save.
  WriteSettingsImage(path, Image(3));
  EXPECT_EQ(ReadBytes(path), Image(3).Serialize());
}

TEST_F(SettingsFileTest, AWriteProtectedFileOrFolderIsLeftAsItWas) {
  struct Case {
    const char* name;
    bool fileExists;
    mode_t fileMode;
    mode_t folderMode;
  };
  const std::vector<Case> cases = {
      {"read-only file", true, 0444, 0755},
      {"read-only folder", true, 0644, 0555},
      {"read-only folder without a file", false, 0644, 0555},
  };
  HandToOrdinaryUser(folder_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sub = folder_ + "/" + c.name;
    const std::string path = sub + "/" + kFileName;
    fs::create_directory(sub);
    HandToOrdinaryUser(sub);
    if (c.fileExists) {
      WriteBytes(path, "old");
      HandToOrdinaryUser(path);
      ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
    }
    ASSERT_EQ(::chmod(sub.c_str(), c.folderMode), 0);

    const std::string message =
        AsOrdinaryUser([&] { return MessageOf([&] { WriteSettingsImage(path, Image(5)); }); });
    EXPECT_EQ(message, CreateMessage(path, "Permission denied"));
    if (c.fileExists) {
      EXPECT_EQ(ReadBytes(path), "old");
      EXPECT_EQ(Entries(sub), std::vector<std::string>{kFileName});
    } else {
      EXPECT_TRUE(Entries(sub).empty());
    }
  }
}

// A FIFO would block the open until something writes to it, and a device such as /dev/zero
// never ends: neither is read, and neither is replaced. (ctest's timeout catches a hang.)
TEST_F(SettingsFileTest, OnlyARegularFileOfSaneSizeIsReadOrReplaced) {
  const std::string fifo = folder_ + "/fifo.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string zero = folder_ + "/zero.ini";
  fs::create_symlink("/dev/zero", zero);
  const std::string huge = folder_ + "/huge.ini";
  const std::string largest = folder_ + "/largest.ini";
  constexpr off_t kLimit = 16 * 1024 * 1024;
  WriteBytes(huge, "");
  ASSERT_EQ(::truncate(huge.c_str(), kLimit + 1), 0);  // sparse: no disk space needed
  WriteBytes(largest, "");
  ASSERT_EQ(::truncate(largest.c_str(), kLimit), 0);

  const std::vector<std::pair<std::string, std::string>> refused = {
      {fifo, "Invalid argument"},
      {zero, "Invalid argument"},
      {huge, "File too large"},
  };
  for (const auto& refusal : refused) {
    const std::string& path = refusal.first;
    EXPECT_EQ(MessageOf([&] { ReadSettingsImage(path); }),
              "ファイル " + path + " は開けません。 " + refusal.second + " ");
  }
  EXPECT_EQ(MessageOf([&] { ReadSettingsImage(largest); }), "");

  // A FIFO that has a reader would take the open for writing; it still is no settings file.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(MessageOf([&] { WriteSettingsImage(fifo, Image(1)); }),
            CreateMessage(fifo, "Invalid argument"));
  ::close(reader);
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A save that is killed leaves its temporary file behind; the next save removes such files,
// and only those: this settings file's own temporary names, regular files, no save's file that
// is still being written.
TEST_F(SettingsFileTest, TemporaryFilesOfKilledSavesGoAtTheNextSave) {
  const std::string prefix = "." + kFileName + ".";
  // Saves in child processes that hang in their first write until they are killed (at the
  // latest when this process ends, however the test ends).
  struct HangingSaves {
    std::vector<pid_t> pids;
    ~HangingSaves() {
      for (pid_t pid : pids) Kill(pid);
    }
    static void Kill(pid_t pid) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } saves;
  // Returns once the save has reached its write: its temporary file is made and locked by then
  // (a file that is there but not yet locked is a leftover to the next save).
  const auto startHangingSave = [&] {
    int writing[2];
    if (::pipe(writing) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(writing[0]);
      FileWriteCalls calls;
      calls.write = [&writing](int, const void*, size_t) {
        [[maybe_unused]] const ssize_t told = ::write(writing[1], "w", 1);
        for (;;) ::pause();
        return ssize_t{-1};
      };
      WriteWithCalls(path_, Image(9), calls);
      ::_exit(1);
    }
    ::close(writing[1]);
    if (child > 0) saves.pids.push_back(child);
    char byte = 0;
    const bool reached = child > 0 && ::read(writing[0], &byte, 1) == 1;
    ::close(writing[0]);
    return reached;
  };
  const auto temporaryFiles = [&] {
    std::vector<std::string> names;
    for (const std::string& name : Entries(folder_)) {
      if (name.size() == prefix.size() + 8 && name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
  };

  // Three saves under way at once; a save under way keeps the others' files. Then two of them
  // are killed, as by a logout in the middle of a save.
  WriteSettingsImage(path_, Image(1));
  std::vector<std::string> earlier;
  for (size_t k = 1; k <= 3; ++k) {
    earlier = temporaryFiles();
    ASSERT_TRUE(startHangingSave());
    ASSERT_EQ(temporaryFiles().size(), k);
  }
  std::string runningFile;  // the third save's: the one that was not there before it
  for (const std::string& name : temporaryFiles()) {
    if (std::count(earlier.begin(), earlier.end(), name) == 0) runningFile = name;
  }
  HangingSaves::Kill(saves.pids[0]);
  HangingSaves::Kill(saves.pids[1]);
  ASSERT_EQ(temporaryFiles().size(), 3u) << "killed saves leave their files";

  // Look-alikes that are no leftovers of this program's saves.
  const std::vector<std::string> others = {
      prefix + "abc",                      // too short
      prefix + "abcdefgh1",                // too long
      prefix + "abcd-fgh",                 // a letter that is never used
      ".Other_ユーザー設定.ini.abcdefgh",  // another program's file
      kFileName + ".abcdefgh",             // no leading dot
      "victim",
  };
  for (const std::string& name : others) WriteBytes(folder_ + "/" + name, "keep");
  fs::create_directory(folder_ + "/" + prefix + "folder00");
  fs::create_symlink("victim", folder_ + "/" + prefix + "linkLINK");

  WriteSettingsImage(path_, Image(2));
  EXPECT_EQ(ReadBytes(path_), Image(2).Serialize());

  const std::vector<std::string> after = temporaryFiles();
  // Of the names of a temporary file's length, the look-alikes and the running save's remain.
  const std::vector<std::string> expected = {prefix + "abcd-fgh", prefix + "folder00",
                                             prefix + "linkLINK", runningFile};
  EXPECT_EQ(after.size(), expected.size()) << testing::PrintToString(after);
  for (const std::string& name : expected) {
    EXPECT_EQ(std::count(after.begin(), after.end(), name), 1) << name;
  }
  for (const std::string& name : others) {
    EXPECT_EQ(ReadBytes(folder_ + "/" + name), "keep") << name;
  }
}

}  // namespace
}  // namespace zk
