// The file system over Win32 calls: the executable's path, existence, wildcard listing, whole
// file reading. (The replacement of the settings file is in Win32FileReplace.cpp.)
#include "platform/FileSystem.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Handle.h"
#include "platform/win32/Win32Text.h"

namespace zk {

const char kPathSeparator = '\\';
// A drive letter's colon ends the folder part too ("C:Zelkit.exe"), and Windows takes "/" for a
// separator as well.
const char* const kPathDelimiters = "\\/:";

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
  win32::ScopedHandle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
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

}  // namespace zk
