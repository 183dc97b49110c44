// The file system over Win32 calls: the executable's path, existence, wildcard listing, whole
// file reading, and the crash-safe replacement of the settings file.
#include <random>

#include "platform/FileSystem.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Text.h"

namespace zk {

const char kPathSeparator = '\\';
// A drive letter's colon ends the folder part too ("C:Zelkit.exe"), and Windows takes "/" for a
// separator as well.
const char* const kPathDelimiters = "\\/:";

namespace {

// Closes a handle when the scope ends.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (Valid()) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE Get() const { return h_; }
  bool Close() {
    const bool closed = ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE h_;
};

ReplaceFileResult Failed(ReplaceFileResult result, DWORD cause, int& error) {
  error = static_cast<int>(cause);
  return result;
}

// A name beside the target that no other file has: the target's name, "~" and random letters.
std::wstring TemporaryNameFor(const std::wstring& target) {
  static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<size_t> pick(0, std::size(kLetters) - 2);
  std::wstring name = target + L".~";
  for (int i = 0; i < 8; ++i) name += kLetters[pick(random)];
  return name;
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

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return win32::Utf8(path);
    }
    path.resize(path.size() * 2);  // cut off: try with more room
  }
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(win32::Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<DirectoryEntry> ListDirectory(const std::string& folder, const std::string& pattern) {
  std::vector<DirectoryEntry> entries;
  if (pattern.empty()) return entries;
  std::string search = folder;
  if (!search.empty() && search.back() != '\\' && search.back() != '/') search += '\\';
  search += pattern;
  WIN32_FIND_DATAW found;
  // The file system's own matching, hidden and system entries and folders included.
  const HANDLE find = ::FindFirstFileExW(win32::Wide(search).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back(
        {win32::Utf8(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return entries;
}

ReadFileResult ReadWholeFile(const std::string& path, std::string& bytes, int& error) {
  bytes.clear();
  const std::wstring wide = win32::Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return ReadFileResult::Missing;
  // Others may read the file meanwhile; nobody may write it while it is read.
  Handle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    const DWORD cause = ::GetLastError();
    if (cause == ERROR_FILE_NOT_FOUND || cause == ERROR_PATH_NOT_FOUND)
      return ReadFileResult::Missing;
    error = static_cast<int>(cause);
    return ReadFileResult::Failed;
  }
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) {
      error = static_cast<int>(::GetLastError());
      return ReadFileResult::Failed;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return ReadFileResult::Read;
}

ReplaceFileResult ReplaceFile(const std::string& path, std::string_view bytes, int& error) {
  const std::wstring target = win32::Wide(path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    // The replacement below would also replace a file that may not be written: ask the file
    // itself for write access first (without truncating it).
    Handle probe(::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.Valid()) return Failed(ReplaceFileResult::CannotCreate, ::GetLastError(), error);
  }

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
  Handle file(created);
  auto giveUp = [&](ReplaceFileResult result, DWORD cause) {
    if (file.Valid()) file.Close();
    ::DeleteFileW(temporary.c_str());
    return Failed(result, cause, error);
  };

  // On the disk before it takes the old file's place, so a crash leaves one whole file.
  if (!WriteAll(file.Get(), bytes) || !::FlushFileBuffers(file.Get()))
    return giveUp(ReplaceFileResult::WriteFailed, ::GetLastError());
  if (!file.Close()) return giveUp(ReplaceFileResult::WriteFailed, ::GetLastError());
  // An existing file keeps its attributes and security settings; a new one takes the folder's.
  const bool replaced =
      exists ? ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
             : ::MoveFileExW(temporary.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!replaced) return giveUp(ReplaceFileResult::CannotCreate, ::GetLastError());
  return ReplaceFileResult::Replaced;
}

}  // namespace zk
