// One running copy per settings file on Windows: the lock knows the folder by its identity,
// whatever path reaches it, and the file by its name as the file system compares it; it lives in
// the user's session; a later start reaches the running copy, or finds that it does not answer,
// or takes the lock once the running copy has ended. Two copies here are two objects of one
// process: the system's objects behave the same between processes (the end-to-end tests start real
// ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32RunningCopy.h"
#include "platform/win32/Win32Text.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

const std::wstring kFileName = L"Zelkit_ユーザー設定.ini";

std::string Utf8(const std::wstring& path) {
  return win32::Utf8(path);
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class Win32RunningCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    ASSERT_NE(::GetTempPathW(MAX_PATH, base), 0u);
    root_ = fs::path(base) / (L"zk-copy-" + std::to_wstring(::GetCurrentProcessId()));
    fs::create_directories(root_ / L"Program");
    fs::create_directories(root_ / L"Other");
    folder_ = (root_ / L"Program").wstring();
  }
  void TearDown() override {
    if (!drive_.empty()) ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive_.c_str(), nullptr);
    std::error_code ignored;
    fs::remove(root_ / L"Link", ignored);
    fs::remove_all(root_, ignored);
  }
  // The folder under a drive letter of its own, as a mapped drive; empty where the system
  // makes none.
  std::wstring MappedDrive() {
    for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
      const std::wstring drive = {letter, L':'};
      if (::GetDriveTypeW((drive + L"\\").c_str()) != DRIVE_NO_ROOT_DIR) continue;
      if (!::DefineDosDeviceW(0, drive.c_str(), folder_.c_str())) return {};
      drive_ = drive;
      // Wine 8 defines the name but does not follow it to the folder.
      return IsFolder(drive + L"\\") ? drive + L"\\" : std::wstring();
    }
    return {};
  }
  // A symbolic link to the folder; empty where the system makes none for this user.
  std::wstring Link() {
    const fs::path link = root_ / L"Link";
    // Wine 8 answers that it made one, and makes none.
    if (!::CreateSymbolicLinkW(link.c_str(), folder_.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) ||
        !IsFolder(link.wstring()))
      return {};
    return link.wstring() + L"\\";
  }

  fs::path root_;
  std::wstring folder_;
  std::wstring drive_;
};

TEST_F(Win32RunningCopyTest, OneLockPerSettingsFileWhicheverPathReachesIt) {
  const Win32RunningCopy first(Utf8(folder_ + L"\\" + kFileName));
  ASSERT_FALSE(first.HeldElsewhere());
  // In the user's own session, and there only.
  const HANDLE local = ::OpenMutexW(SYNCHRONIZE, FALSE, (L"Local\\" + first.Key()).c_str());
  EXPECT_NE(local, nullptr);
  if (local) ::CloseHandle(local);
  EXPECT_EQ(::OpenMutexW(SYNCHRONIZE, FALSE, (L"Global\\" + first.Key()).c_str()), nullptr);

  std::wstring upper = folder_;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::towupper);
  std::wstring slashes = folder_;
  std::replace(slashes.begin(), slashes.end(), L'\\', L'/');
  std::vector<std::pair<std::string, std::wstring>> sameFolder = {
      {"another case", upper + L"\\ZELKIT_ユーザー設定.INI"},
      {"forward slashes", slashes + L"/" + kFileName},
      {"a detour", folder_ + L"\\..\\Program\\.\\" + kFileName},
      {"the long-path form", L"\\\\?\\" + folder_ + L"\\" + kFileName},
  };
  if (const std::wstring drive = MappedDrive(); !drive.empty())
    sameFolder.push_back({"a mapped drive", drive + kFileName});
  else
    std::printf("note: this system maps no drive letter here\n");
  if (const std::wstring link = Link(); !link.empty())
    sameFolder.push_back({"a symbolic link", link + kFileName});
  else
    std::printf("note: this system makes no symbolic link here\n");
  for (const auto& [what, path] : sameFolder) {
    SCOPED_TRACE(what);
    const Win32RunningCopy later(Utf8(path));
    EXPECT_TRUE(later.HeldElsewhere());
    EXPECT_EQ(later.Key(), first.Key());
  }

  // A renamed copy of the program in the same folder has a settings file of its own.
  const Win32RunningCopy renamed(Utf8(folder_ + L"\\Other_ユーザー設定.ini"));
  EXPECT_FALSE(renamed.HeldElsewhere());
  EXPECT_NE(renamed.Key(), first.Key());

  const Win32RunningCopy other(Utf8((root_ / L"Other" / kFileName).wstring()));
  EXPECT_FALSE(other.HeldElsewhere());
  EXPECT_NE(other.Key(), first.Key());
}

TEST_F(Win32RunningCopyTest, TheLockGoesWithItsHolder) {
  const std::string path = Utf8(folder_ + L"\\" + kFileName);
  { const Win32RunningCopy first(path); }
  const Win32RunningCopy next(path);
  EXPECT_FALSE(next.HeldElsewhere());
}

TEST_F(Win32RunningCopyTest, ALaterStartGetsTheRunningCopysOwnAnswerOrTheLock) {
  using Answer = Win32RunningCopy::Answer;
  const std::string path = Utf8(folder_ + L"\\" + kFileName);
  auto first = std::make_unique<Win32RunningCopy>(path);
  Win32RunningCopy later(path);
  ASSERT_TRUE(later.HeldElsewhere());
  // Holding the lock but not (yet) listening: no answer.
  EXPECT_EQ(later.Ask(1, 0, 300), Answer::NoAnswer);
  std::vector<std::pair<long long, long long>> taken;
  first->Listen([](long long kind, long long slot) { return kind == 3 && slot >= 1 && slot <= 9; },
                [&](long long kind, long long slot) {
                  taken.push_back({kind, slot});
                });
  EXPECT_EQ(later.Ask(3, 2, 300), Answer::Taken);
  EXPECT_EQ(later.Ask(3, 10, 300), Answer::Refused);
  EXPECT_EQ(later.Ask(7, 2, 300), Answer::Refused);
  // Only what was taken reaches the board, once each, through the message loop.
  EXPECT_EQ(taken, (std::vector<std::pair<long long, long long>>{{3, 2}}));
  // A later start never listens: it holds no lock.
  Win32RunningCopy third(path);
  third.Listen([](long long, long long) { return true; },
               [&](long long, long long) {
                 taken.push_back({0, 0});
               });
  EXPECT_EQ(later.Ask(3, 5, 300), Answer::Taken);
  EXPECT_EQ(taken.size(), 2u);

  // A copy that is going answers nothing; once it has ended, the waiting start holds the lock.
  first->StopListening();
  EXPECT_EQ(later.Ask(3, 1, 300), Answer::NoAnswer);
  EXPECT_TRUE(later.HeldElsewhere());
  first.reset();
  EXPECT_EQ(later.Ask(3, 1, 300), Answer::Gone);
  EXPECT_FALSE(later.HeldElsewhere());
  EXPECT_EQ(taken.size(), 2u);
}

}  // namespace
}  // namespace zk
