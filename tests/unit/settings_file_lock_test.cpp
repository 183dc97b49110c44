// Which start is the running copy of a settings file: the lock on real folders and processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/SettingsFileLock.h"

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

class SettingsFileLockTest : public ::testing::Test {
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

// The settings file alone decides, that is the folder and the executable's name: not the path
// the folder is reached by, not the start's runtime folder (a desktop session's, none from cron
// or su, one where nothing can be made). A renamed executable beside the first has a file of
// its own.
TEST_F(SettingsFileLockTest, EveryStartOfTheSameFolderFindsItHeldWhateverItsEnvironment) {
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
      {"same folder, renamed executable", Settings("one", "Kitchen"), runtimeA.c_str(), false},
      {"same folder, a name that differs in case", Settings("one", "zelkit"), runtimeA.c_str(),
       false},
      {"same folder by a detour",
       (root_ / "two" / ".." / "one" / "Zelkit_ユーザー設定.ini").string(), runtimeA.c_str(), true},
      {"same folder, no runtime folder", Settings("one"), nullptr, true},
      {"same folder, another runtime folder", Settings("one"), runtimeB.c_str(), true},
      {"same folder, a runtime folder where nothing can be made", Settings("one"), "/proc/self",
       true},
      {"other folder", Settings("two"), runtimeA.c_str(), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<zk::SettingsFileLock> first;
    {
      ScopedEnvironment runtime("XDG_RUNTIME_DIR", runtimeA.c_str());
      first = std::make_unique<zk::SettingsFileLock>(Settings("one"));
    }
    ASSERT_FALSE(first->HeldElsewhere());
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", c.secondRuntime);
    zk::SettingsFileLock second(c.second);
    EXPECT_EQ(second.HeldElsewhere(), c.held);
    EXPECT_EQ(second.MeetingPoint() == first->MeetingPoint(), c.held);
  }
}

TEST_F(SettingsFileLockTest, LockIsFreeAgainWhenItsHolderEndsInAnyWay) {
  {
    zk::SettingsFileLock closed(Settings("one"));
    ASSERT_FALSE(closed.HeldElsewhere());
  }
  EXPECT_FALSE(zk::SettingsFileLock(Settings("one")).HeldElsewhere());

  // A holder killed outright leaves no lock behind, and a start that found it held can take
  // it once the holder is gone.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    zk::SettingsFileLock held(Settings("one"));
    const char ok = held.HeldElsewhere() ? 'n' : 'y';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  zk::SettingsFileLock later(Settings("one"));
  EXPECT_TRUE(later.HeldElsewhere());
  EXPECT_FALSE(later.TryAgain());
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(later.TryAgain());
  EXPECT_FALSE(later.HeldElsewhere());
  EXPECT_TRUE(zk::SettingsFileLock(Settings("one")).HeldElsewhere());
  ::close(ready[0]);
  ::close(ready[1]);
}

// Starts that come at the same moment: exactly one of them holds the lock, for each file.
TEST_F(SettingsFileLockTest, OfManyStartsAtOnceExactlyOneHoldsEachFile) {
  constexpr int kStarts = 12;
  int go[2], told[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(told), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kStarts; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      char start = 0;
      if (::read(go[0], &start, 1) != 0) ::_exit(2);  // all begin when the pipe closes
      zk::SettingsFileLock lock(Settings("one", i % 2 ? "Zelkit" : "Kitchen"));
      const char held = lock.HeldElsewhere() ? (i % 2 ? 'z' : 'k') : (i % 2 ? 'Z' : 'K');
      if (::write(told[1], &held, 1) != 1) ::_exit(2);
      ::pause();  // holding its lock until the test has counted
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(go[0]);
  ::close(told[1]);
  ::close(go[1]);
  std::string answers;
  char answer;
  while (answers.size() < kStarts && ::read(told[0], &answer, 1) == 1) answers += answer;
  ::close(told[0]);
  for (const pid_t child : children) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  ASSERT_EQ(answers.size(), static_cast<size_t>(kStarts));
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 'Z'), 1) << answers;
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 'K'), 1) << answers;
}

}  // namespace
