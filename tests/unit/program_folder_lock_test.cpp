// Which start is the running copy of a program folder: the lock on real files and processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ProgramFolderLock.h"

namespace fs = std::filesystem;

namespace {

class ProgramFolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zk-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "runtime");
    fs::create_directories(root_ / "one");
    fs::create_directories(root_ / "two");
    fs::create_directory_symlink(root_ / "one", root_ / "link-to-one");
    // The locks of this test stay apart from those of a program that may be running.
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) oldRuntime_ = std::make_unique<std::string>(old);
    ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
  }
  void TearDown() override {
    if (oldRuntime_)
      ::setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(root_);
  }
  std::string Settings(const std::string& folder, const std::string& name = "Zelkit") const {
    return (root_ / folder / (name + "_ユーザー設定.ini")).string();
  }

  fs::path root_;
  std::unique_ptr<std::string> oldRuntime_;
};

TEST_F(ProgramFolderLockTest, SecondStartOfTheSameSettingsFileFindsItHeld) {
  struct Case {
    const char* what;
    std::string first, second;
    bool held;
  };
  const Case kCases[] = {
      {"same folder", Settings("one"), Settings("one"), true},
      {"same folder through a link", Settings("one"), Settings("link-to-one"), true},
      {"other folder", Settings("one"), Settings("two"), false},
      {"same folder, renamed executable", Settings("one"), Settings("one", "Kitchen"), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    zk::ProgramFolderLock first(c.first);
    ASSERT_FALSE(first.HeldElsewhere());
    zk::ProgramFolderLock second(c.second);
    EXPECT_EQ(second.HeldElsewhere(), c.held);
    EXPECT_EQ(second.MeetingPoint() == first.MeetingPoint(), c.held);
    EXPECT_EQ(first.MeetingPoint().rfind((root_ / "runtime").string() + "/", 0), 0u);
  }
}

TEST_F(ProgramFolderLockTest, LockIsFreeAgainWhenItsHolderEndsInAnyWay) {
  {
    zk::ProgramFolderLock closed(Settings("one"));
    ASSERT_FALSE(closed.HeldElsewhere());
  }
  EXPECT_FALSE(zk::ProgramFolderLock(Settings("one")).HeldElsewhere());

  // A holder killed outright leaves its lock file behind but not its lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    zk::ProgramFolderLock held(Settings("one"));
    const char ok = held.HeldElsewhere() ? 'n' : 'y';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_TRUE(zk::ProgramFolderLock(Settings("one")).HeldElsewhere());
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(zk::ProgramFolderLock(Settings("one")).HeldElsewhere());
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
