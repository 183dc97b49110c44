// The meeting point through which a later start reaches the running copy: a plain local socket.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/LocalMeeting.h"

namespace fs = std::filesystem;

namespace {

class LocalMeetingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zk-meet-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Path() const { return (root_ / "zelkit-1234.sock").string(); }

  fs::path root_;
};

TEST_F(LocalMeetingTest, EachConnectionIsOneRequestWhileTheListenerLives) {
  {
    zk::LocalMeetingListener listener(Path());
    ASSERT_TRUE(listener.Valid());
    EXPECT_EQ(listener.AcceptPending(), 0);
    EXPECT_TRUE(zk::ConnectToLocalMeeting(Path()));
    EXPECT_TRUE(zk::ConnectToLocalMeeting(Path()));
    EXPECT_EQ(listener.AcceptPending(), 2);
    EXPECT_EQ(listener.AcceptPending(), 0);
    // Only the user may knock.
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  // Gone with its listener: nobody answers, and no file is left behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path())));
  EXPECT_FALSE(zk::ConnectToLocalMeeting(Path()));
}

TEST_F(LocalMeetingTest, AFileLeftByAKilledCopyIsReplaced) {
  for (const bool socketLeft : {false, true}) {
    SCOPED_TRACE(socketLeft ? "socket left" : "plain file left");
    if (socketLeft) {
      // A copy that ends without removing its socket file: nothing listens there.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        zk::LocalMeetingListener left(Path());
        ::_exit(left.Valid() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      ASSERT_TRUE(fs::exists(fs::symlink_status(Path())));
    } else {
      std::ofstream(Path()) << "left";
    }
    EXPECT_FALSE(zk::ConnectToLocalMeeting(Path()));
    zk::LocalMeetingListener listener(Path());
    ASSERT_TRUE(listener.Valid());
    EXPECT_TRUE(zk::ConnectToLocalMeeting(Path()));
    EXPECT_EQ(listener.AcceptPending(), 1);
  }
}

TEST_F(LocalMeetingTest, APathTooLongForASocketListensNowhere) {
  const std::string path = (root_ / std::string(120, 'x')).string();
  zk::LocalMeetingListener listener(path);
  EXPECT_FALSE(listener.Valid());
  EXPECT_FALSE(zk::ConnectToLocalMeeting(path));
}

}  // namespace
