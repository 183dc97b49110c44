#pragma once
// File-system services that the program relies on, the same on every backend.
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// The separator that the program puts between a folder and a name ('/' on Linux, '\\' on
// Windows), and every character that ends the folder part of a path there.
extern const char kPathSeparator;
extern const char* const kPathDelimiters;

// The running executable's full path.
std::string ExecutablePath();
// The executable's folder, ending with a separator.
std::string ProgramFolder();
// True when a regular file (or a link to one) exists at `path`; false for folders, FIFOs and
// devices.
bool FileExists(const std::string& path);

struct DirectoryEntry {
  std::string name;
  bool isDirectory = false;
};
// Every entry of `folder` whose name matches `pattern` ("*" and "?" wildcards; ASCII letters
// match without regard to case), hidden entries and folders included, "." and ".." left out,
// in the order the file system gives them. A missing folder gives no entries.
std::vector<DirectoryEntry> ListDirectory(const std::string& folder, const std::string& pattern);

// Reading a whole file and replacing it in one step, as the settings file needs them. `error` is
// the operating system's own code (errno, GetLastError), for OsErrorText.
enum class ReadFileResult { Read, Missing, Failed };
// Reads the whole file at `path` into `bytes`. Missing: nothing there (a folder counts as none).
ReadFileResult ReadWholeFile(const std::string& path, std::string& bytes, int& error);

enum class ReplaceFileResult { Replaced, CannotCreate, WriteFailed };
// Replaces the file at `path` (where a link points, if it is one) with `bytes` in one step: a
// temporary file beside it is flushed to disk and renamed over it, so a replacement that fails
// leaves the old file whole; the old file's permissions stay. CannotCreate: the file or its
// folder cannot be written (`error` tells why); WriteFailed: writing stopped part way.
ReplaceFileResult ReplaceFile(const std::string& path, std::string_view bytes, int& error);

}  // namespace zk
