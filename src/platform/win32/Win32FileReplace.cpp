// Replacing the settings file in one step over Win32 calls: a temporary file beside it, flushed
// to disk, takes the old file's place. A temporary that holds the only copy of the settings is
// never removed; those that killed saves left behind go at the next save that succeeds.
#include "platform/win32/Win32FileReplace.h"

#include <random>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/win32/Win32Handle.h"
#include "platform/win32/Win32Text.h"

namespace zk {
namespace win32 {

ReplaceFileCall replaceFileCall = &::ReplaceFileW;

}  // namespace win32

namespace {

using win32::ScopedHandle;

// A temporary file is named after the target: its name, ".~" and eight of these letters.
constexpr std::wstring_view kTemporaryMark = L".~";
constexpr std::wstring_view kTemporaryLetters = L"abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kTemporaryTagLength = 8;

// A scanner, an indexer or a sync client that has just opened a file keeps it from being
// written, replaced or renamed for a moment: a step that meets such a holder is tried again
// every 50 ms, for about a second.
constexpr ULONGLONG kHolderWaitMs = 1000;
constexpr DWORD kRetryMs = 50;

// The time a save still waits for holders to let go.
class HolderWait {
 public:
  // False once the second is up; otherwise true after a pause before the next try.
  bool Again() {
    if (::GetTickCount64() - start_ >= kHolderWaitMs) return false;
    ::Sleep(kRetryMs);
    return true;
  }

 private:
  ULONGLONG start_ = ::GetTickCount64();
};

ReplaceFileResult Failed(ReplaceFileResult result, DWORD cause, int& error) {
  error = static_cast<int>(cause);
  return result;
}

size_t NameStart(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/:");
  return cut == std::wstring::npos ? 0 : cut + 1;
}

std::wstring TemporaryNameFor(const std::wstring& target) {
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<size_t> pick(0, kTemporaryLetters.size() - 1);
  std::wstring name = target + std::wstring(kTemporaryMark);
  for (size_t i = 0; i < kTemporaryTagLength; ++i) name += kTemporaryLetters[pick(random)];
  return name;
}

bool IsTemporaryName(std::wstring_view name, std::wstring_view prefix) {
  if (name.size() != prefix.size() + kTemporaryTagLength) return false;
  // The file system compares names without regard to case.
  if (::CompareStringOrdinal(name.data(), static_cast<int>(prefix.size()), prefix.data(),
                             static_cast<int>(prefix.size()), TRUE) != CSTR_EQUAL)
    return false;
  for (wchar_t c : name.substr(prefix.size()))
    if (kTemporaryLetters.find(c) == std::wstring_view::npos) return false;
  return true;
}

bool FileThere(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Deletes the regular file at `path` unless someone has it open: a save under way holds its
// temporary without sharing it, so that this open fails for it.
void RemoveIfNobodyHoldsIt(const std::wstring& path) {
  ScopedHandle file(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.Valid()) return;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return;
  FILE_DISPOSITION_INFO gone{TRUE};
  ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &gone, sizeof gone);
}

// Removes the temporary files that earlier saves of this target left behind: named exactly as
// TemporaryNameFor names them, regular files, held by nobody. `current` is this save's.
// Nothing here fails the save.
void RemoveStaleTemporaryFiles(const std::wstring& target, const std::wstring& current) {
  const std::wstring folder = target.substr(0, NameStart(target));
  const std::wstring prefix = target.substr(NameStart(target)) + std::wstring(kTemporaryMark);
  const std::wstring currentName = current.substr(NameStart(current));
  WIN32_FIND_DATAW found;
  const HANDLE find = ::FindFirstFileExW((folder + prefix + L"*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring_view name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsTemporaryName(name, prefix) ||
        name == currentName)
      continue;
    RemoveIfNobodyHoldsIt(folder + std::wstring(name));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
}

bool IsSharingOrLockViolation(DWORD cause) {
  return cause == ERROR_SHARING_VIOLATION || cause == ERROR_LOCK_VIOLATION;
}

// A file that is about to be deleted (its last holder closing it) refuses a rename with
// "access denied" too.
bool IsHeldByAnother(DWORD cause) {
  return IsSharingOrLockViolation(cause) || cause == ERROR_ACCESS_DENIED;
}

// Moves the finished temporary to the target's name; 0, or the system's error code.
DWORD MoveIntoPlace(const std::wstring& temporary, const std::wstring& target) {
  for (HolderWait wait;;) {
    if (::MoveFileExW(temporary.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return 0;
    const DWORD cause = ::GetLastError();
    if (!IsHeldByAnother(cause) || !wait.Again()) return cause;
  }
}

// Asks the existing file itself for write access (without truncating it), since the
// replacement would also replace a file that may not be written; 0, or the system's error
// code. A program that reads the file sharing reading alone refuses it until it lets go.
DWORD CheckWriteAccess(const std::wstring& target, HolderWait& wait) {
  for (;;) {
    ScopedHandle probe(::CreateFileW(target.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (probe.Valid()) return 0;
    const DWORD cause = ::GetLastError();
    if (!IsSharingOrLockViolation(cause) || !wait.Again()) return cause;
  }
}

// Swaps the temporary in for the existing file, keeping the old file's attributes and
// security settings; false with the system's error code in `cause` when it fails. A program
// that holds the old file without sharing deletion makes the swap fail while the old file
// stays whole in its place; the swap is tried again until it lets go. Other failures are
// final here.
bool SwapIn(const std::wstring& temporary, const std::wstring& target, HolderWait& wait,
            DWORD& cause) {
  for (;;) {
    if (win32::replaceFileCall(target.c_str(), temporary.c_str(), nullptr,
                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
      return true;
    cause = ::GetLastError();
    const bool oldFileHeld =
        IsSharingOrLockViolation(cause) || cause == ERROR_UNABLE_TO_REMOVE_REPLACED;
    if (!oldFileHeld || !FileThere(target) || !wait.Again()) return false;
  }
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

ReplaceFileResult ReplaceFile(const std::string& path, std::string_view bytes, int& error) {
  const std::wstring target = win32::Wide(path);
  const bool exists = FileThere(target);
  // One second in all for the old file's holders, from the check to the swap.
  HolderWait wait;
  if (exists) {
    if (const DWORD cause = CheckWriteAccess(target, wait))
      return Failed(ReplaceFileResult::CannotCreate, cause, error);
  }

  // Held without sharing while it is written: no other save takes it for a leftover.
  std::wstring temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryNameFor(target);
    created = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE)
    return Failed(ReplaceFileResult::CannotCreate, ::GetLastError(), error);
  ScopedHandle file(created);
  // For a save that failed while the target still holds what it held before.
  auto giveUp = [&](ReplaceFileResult result, DWORD cause) {
    if (file.Valid()) file.Close();
    ::DeleteFileW(temporary.c_str());
    return Failed(result, cause, error);
  };

  // On the disk before it takes the old file's place, so a crash leaves one whole file.
  if (!WriteAll(file.Get(), bytes) || !::FlushFileBuffers(file.Get()))
    return giveUp(ReplaceFileResult::WriteFailed, ::GetLastError());
  if (!file.Close()) return giveUp(ReplaceFileResult::WriteFailed, ::GetLastError());

  if (!exists) {
    // A new file takes the folder's security settings.
    if (const DWORD cause = MoveIntoPlace(temporary, target))
      return giveUp(ReplaceFileResult::CannotCreate, cause);
  } else if (DWORD cause = 0; !SwapIn(temporary, target, wait, cause)) {
    // When the swap fails, the old file mostly stays whole in its place. But it can fail after
    // moving the old file away (ERROR_UNABLE_TO_MOVE_REPLACEMENT: gone; ..._2: under another
    // name): the temporary then holds the only copy of the settings and is moved into place
    // instead (with a second of its own for the holders), and kept if even that fails.
    const bool oldFileGone = cause == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                             cause == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 || !FileThere(target);
    if (!oldFileGone) return giveUp(ReplaceFileResult::CannotCreate, cause);
    if (const DWORD moveCause = MoveIntoPlace(temporary, target))
      return Failed(ReplaceFileResult::CannotCreate, moveCause, error);
  }
  RemoveStaleTemporaryFiles(target, temporary);
  return ReplaceFileResult::Replaced;
}

}  // namespace zk
