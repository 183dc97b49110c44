// The settings file's replacement on Windows where the system's replacement call fails, made to
// fail through the seam as the system documents each failure, and the temporary files that
// killed saves leave behind. On a real folder of the temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/win32/Win32FileReplace.h"
#include "platform/win32/Win32Text.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

const std::wstring kFileName = L"Zelkit_ユーザー設定.ini";
const std::wstring kTemporaryMark = L".~";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Opens a file as a scanner or a sync client does: reading, letting others read and write,
// but not rename or delete it (or, with `share`, only what that names). Closed when the
// holder goes.
class Holder {
 public:
  explicit Holder(const std::wstring& path, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE)
      : handle_(
            ::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << ::GetLastError();
  }
  ~Holder() { Release(); }
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// What the replacement call does before it fails, for the test that runs now.
std::function<BOOL(LPCWSTR replaced, LPCWSTR replacement)> fake;

BOOL WINAPI FakeReplaceFile(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR, DWORD, LPVOID, LPVOID) {
  return fake(replaced, replacement);
}

class Win32FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    ASSERT_NE(::GetTempPathW(MAX_PATH, base), 0u);
    for (int k = 0; folder_.empty() && k < 100; ++k) {
      const fs::path candidate =
          fs::path(base) / (L"zk-replace-" + std::to_wstring(::GetTickCount64() + k));
      if (::CreateDirectoryW(candidate.c_str(), nullptr)) folder_ = candidate;
    }
    ASSERT_FALSE(folder_.empty());
    path_ = folder_ / kFileName;
  }
  void TearDown() override {
    win32::replaceFileCall = &::ReplaceFileW;
    fake = nullptr;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Every save goes through the seam from now on.
  void FailReplacementWith(std::function<BOOL(LPCWSTR, LPCWSTR)> replacement) {
    fake = std::move(replacement);
    win32::replaceFileCall = &FakeReplaceFile;
  }
  ReplaceFileResult Save(const std::string& bytes, int& error) {
    return ReplaceFile(win32::Utf8(path_.wstring()), bytes, error);
  }
  std::vector<std::wstring> Entries() const {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::wstring> TemporaryFiles() const {
    const std::wstring prefix = kFileName + kTemporaryMark;
    std::vector<std::wstring> names;
    for (const std::wstring& name : Entries())
      if (name.size() == prefix.size() + 8 && name.rfind(prefix, 0) == 0) names.push_back(name);
    return names;
  }
  std::wstring TemporaryPath(const std::wstring& tag) const {
    return (folder_ / (kFileName + kTemporaryMark + tag)).wstring();
  }

  fs::path folder_, path_;
};

// Each failure as the system documents it: what becomes of the old file, and the code. Where
// the old file stays whole the save fails and leaves it; where it has gone (or moved away) the
// new file is put in its place.
TEST_F(Win32FileReplaceTest, EveryFailureOfTheReplacementLeavesAWholeFileAtThePath) {
  enum class OldFile { Stays, Gone, Renamed };
  struct Case {
    const char* what;
    DWORD code;
    OldFile old;
  };
  const Case cases[] = {
      {"the old file cannot be removed", ERROR_UNABLE_TO_REMOVE_REPLACED, OldFile::Stays},
      {"the new file cannot be moved: the old one is gone", ERROR_UNABLE_TO_MOVE_REPLACEMENT,
       OldFile::Gone},
      {"the new file cannot be moved: the old one is under another name",
       ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, OldFile::Renamed},
      {"the old file is in use", ERROR_SHARING_VIOLATION, OldFile::Stays},
      {"access denied", ERROR_ACCESS_DENIED, OldFile::Stays},
      {"a failure not documented, the old file gone", ERROR_GEN_FAILURE, OldFile::Gone},
  };
  const std::wstring movedAway = (folder_ / L"moved-away.tmp").wstring();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win32::replaceFileCall = &::ReplaceFileW;
    int error = 0;
    ASSERT_EQ(Save("old", error), ReplaceFileResult::Replaced);
    FailReplacementWith([&](LPCWSTR replaced, LPCWSTR) {
      if (c.old == OldFile::Gone) {
        EXPECT_TRUE(::DeleteFileW(replaced));
      } else if (c.old == OldFile::Renamed) {
        EXPECT_TRUE(::MoveFileW(replaced, movedAway.c_str()));
      }
      ::SetLastError(c.code);
      return FALSE;
    });
    error = 0;
    const ReplaceFileResult result = Save("new", error);
    if (c.old == OldFile::Stays) {
      EXPECT_EQ(result, ReplaceFileResult::CannotCreate);
      EXPECT_EQ(error, static_cast<int>(c.code));
      EXPECT_EQ(ReadBytes(path_), "old");
    } else {
      EXPECT_EQ(result, ReplaceFileResult::Replaced);
      EXPECT_EQ(ReadBytes(path_), "new");
    }
    EXPECT_EQ(TemporaryFiles(), std::vector<std::wstring>{});
    ::DeleteFileW(movedAway.c_str());
  }
}

// Another program reads the settings file as a save comes, and lets go of it 300 ms later: one
// that does not share deleting keeps the file from being replaced, one that shares reading
// alone keeps it from being written; the system's replacement may also say that it cannot
// remove the old file while that stays in place. The save waits for it and succeeds.
TEST_F(Win32FileReplaceTest, AFileHeldAMomentByAnotherProgramIsReplacedOnceLetGo) {
  struct Case {
    const char* what;
    DWORD share;        // how the other program shares the file it holds
    bool cannotRemove;  // the replacement says so while the file is held
  };
  const Case cases[] = {
      {"held without sharing deleting", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {"held sharing reading alone", FILE_SHARE_READ, false},
      {"the old file cannot be removed while it is held", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win32::replaceFileCall = &::ReplaceFileW;
    int error = 0;
    ASSERT_EQ(Save("old", error), ReplaceFileResult::Replaced);
    Holder reader(path_.wstring(), c.share);
    std::atomic<bool> held{true};
    if (c.cannotRemove) {
      FailReplacementWith([&](LPCWSTR replaced, LPCWSTR replacement) {
        if (!held) return ::ReplaceFileW(replaced, replacement, nullptr, 0, nullptr, nullptr);
        ::SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
        return FALSE;
      });
    }
    std::thread letGo([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      reader.Release();
      held = false;
    });
    error = 0;
    EXPECT_EQ(Save("new", error), ReplaceFileResult::Replaced) << "error " << error;
    letGo.join();
    EXPECT_EQ(ReadBytes(path_), "new");
    EXPECT_EQ(TemporaryFiles(), std::vector<std::wstring>{});
  }
}

// The new file, left under its temporary name, is held a moment by a scanner: the move is
// tried again until it is let go. Held for good, the temporary stays as the only copy of the
// settings, the save fails with the system's reason, and the next save puts things right.
TEST_F(Win32FileReplaceTest, ANewFileHeldByAnotherProgramIsMovedOnceLetGoOrElseKept) {
  int error = 0;
  ASSERT_EQ(Save("old", error), ReplaceFileResult::Replaced);
  std::unique_ptr<Holder> scanner;
  const auto oldFileGoneAndNewOneHeld = [&](LPCWSTR replaced, LPCWSTR replacement) {
    EXPECT_TRUE(::DeleteFileW(replaced));
    scanner = std::make_unique<Holder>(replacement);
    ::SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    return FALSE;
  };

  std::thread letGo;
  FailReplacementWith([&](LPCWSTR replaced, LPCWSTR replacement) {
    const BOOL result = oldFileGoneAndNewOneHeld(replaced, replacement);
    letGo = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      scanner->Release();
    });
    return result;
  });
  EXPECT_EQ(Save("held a moment", error), ReplaceFileResult::Replaced);
  letGo.join();
  EXPECT_EQ(ReadBytes(path_), "held a moment");
  EXPECT_EQ(TemporaryFiles(), std::vector<std::wstring>{});

  FailReplacementWith(oldFileGoneAndNewOneHeld);
  error = 0;
  EXPECT_EQ(Save("held for good", error), ReplaceFileResult::CannotCreate);
  EXPECT_EQ(error, static_cast<int>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(fs::exists(path_));
  const std::vector<std::wstring> kept = TemporaryFiles();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadBytes(folder_ / kept[0]), "held for good");

  scanner->Release();
  win32::replaceFileCall = &::ReplaceFileW;
  EXPECT_EQ(Save("next", error), ReplaceFileResult::Replaced);
  EXPECT_EQ(ReadBytes(path_), "next");
  EXPECT_EQ(TemporaryFiles(), std::vector<std::wstring>{});
}

// A save that is killed leaves its temporary file behind; the next save removes such files,
// and only those: this settings file's own temporary names (in any case, as the file system
// compares names), regular files, none that a save still writes.
TEST_F(Win32FileReplaceTest, TemporaryFilesOfKilledSavesGoAtTheNextSave) {
  int error = 0;
  ASSERT_EQ(Save("first", error), ReplaceFileResult::Replaced);
  const std::vector<std::wstring> leftovers = {
      TemporaryPath(L"a1b2c3d4"), TemporaryPath(L"zz99zz99"),
      (folder_ / (L"ZELKIT_ユーザー設定.INI" + kTemporaryMark + L"k1lled00")).wstring()};
  for (const std::wstring& path : leftovers) WriteBytes(path, "killed");
  // A save under way holds its temporary without sharing it.
  const std::wstring running = TemporaryPath(L"running0");
  const HANDLE held = ::CreateFileW(running.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Look-alikes that are no leftovers of this program's saves.
  const std::wstring prefix = kFileName + kTemporaryMark;
  const std::vector<std::wstring> others = {
      prefix + L"abc",                      // too short
      prefix + L"abcdefgh1",                // too long
      prefix + L"abcd-fgh",                 // a letter that is never used
      L"Other_ユーザー設定.ini.~abcdefgh",  // another program's file
      kFileName + L".abcdefgh",             // no "~"
      L"victim",
  };
  for (const std::wstring& name : others) WriteBytes(folder_ / name, "keep");
  ASSERT_TRUE(::CreateDirectoryW(TemporaryPath(L"folder00").c_str(), nullptr));

  EXPECT_EQ(Save("second", error), ReplaceFileResult::Replaced);
  EXPECT_EQ(ReadBytes(path_), "second");
  for (const std::wstring& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::is_directory(TemporaryPath(L"folder00")));
  for (const std::wstring& name : others) EXPECT_EQ(ReadBytes(folder_ / name), "keep");
  ::CloseHandle(held);
}

}  // namespace
}  // namespace zk
