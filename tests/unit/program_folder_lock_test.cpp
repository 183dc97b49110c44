// Which start is the running copy of a program folder: the lock on real folders and processes.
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

// Sets or removes one environment variable for the scope, and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = std::make_unique<std::string>(old);
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnvironment() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::unique_ptr<std::string> old_;
};

class ProgramFolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zk-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* folder : {"runtime-a", "runtime-b", "one", "two"})
      fs::create_directories(root_ / folder);
    fs::create_directory_symlink(root_ / "one", root_ / "link-to-one");
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Settings(const std::string& folder, const std::string& name = "Zelkit") const {
    return (root_ / folder / (name + "_ユーザー設定.ini")).string();
  }

  fs::path root_;
};

// The folder alone decides: not the path it is reached by, not the executable's name, not the
// start's runtime folder (a desktop session's, none from cron or su, one where nothing can be
// made).
TEST_F(ProgramFolderLockTest, EveryStartOfTheSameFolderFindsItHeldWhateverItsEnvironment) {
  const std::string runtimeA = (root_ / "runtime-a").string();
  const std::string runtimeB = (root_ / "runtime-b").string();
  struct Case {
    const char* what;
    std::string second;
    const char* secondRuntime;
    bool held;
  };
  const Case kCases[] = {
      {"same folder", Settings("one"), runtimeA.c_str(), true},
      {"same folder through a link", Settings("link-to-one"), runtimeA.c_str(), true},
      {"same folder, renamed executable", Settings("one", "Kitchen"), runtimeA.c_str(), true},
      {"same folder, no runtime folder", Settings("one"), nullptr, true},
      {"same folder, another runtime folder", Settings("one"), runtimeB.c_str(), true},
      {"same folder, a runtime folder where nothing can be made", Settings("one"), "/proc/self",
       true},
      {"other folder", Settings("two"), runtimeA.c_str(), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<zk::ProgramFolderLock> first;
    {
      ScopedEnvironment runtime("XDG_RUNTIME_DIR", runtimeA.c_str());
      first = std::make_unique<zk::ProgramFolderLock>(Settings("one"));
    }
    ASSERT_FALSE(first->HeldElsewhere());
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", c.secondRuntime);
    zk::ProgramFolderLock second(c.second);
    EXPECT_EQ(second.HeldElsewhere(), c.held);
    EXPECT_EQ(second.MeetingPoint() == first->MeetingPoint(), c.held);
  }
}

TEST_F(ProgramFolderLockTest, LockIsFreeAgainWhenItsHolderEndsInAnyWay) {
  {
    zk::ProgramFolderLock closed(Settings("one"));
    ASSERT_FALSE(closed.HeldElsewhere());
  }
  EXPECT_FALSE(zk::ProgramFolderLock(Settings("one")).HeldElsewhere());

  // A holder killed outright leaves no lock behind, and a start that found it held can take
  // it once the holder is gone.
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
  zk::ProgramFolderLock later(Settings("one"));
  EXPECT_TRUE(later.HeldElsewhere());
  EXPECT_FALSE(later.TryAgain());
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(later.TryAgain());
  EXPECT_FALSE(later.HeldElsewhere());
  EXPECT_TRUE(zk::ProgramFolderLock(Settings("one")).HeldElsewhere());
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
