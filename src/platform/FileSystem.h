#pragma once
// File-system services that the program relies on, the same on every backend.
#include <string>
#include <vector>

namespace zk {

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

}  // namespace zk
