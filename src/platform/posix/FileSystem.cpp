// File-system services over POSIX calls.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <memory>


namespace zk {

const char kPathSeparator = '/';
const char* const kPathDelimiters = "/";

namespace {

// One character of a UTF-8 name: the lead byte with its continuation bytes. Broken sequences
// count one byte per character, so every name can be matched.
size_t CharLength(const std::string& s, size_t at) {
  size_t end = at + 1;
  while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
  return end - at;
}

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameChar(const std::string& a, size_t atA, size_t lenA, const std::string& b, size_t atB,
              size_t lenB) {
  if (lenA != lenB) return false;
  for (size_t k = 0; k < lenA; ++k) {
    if (FoldAscii(a[atA + k]) != FoldAscii(b[atB + k])) return false;
  }
  return true;
}

// "*" matches any run of characters, "?" exactly one; nothing else is special (brackets and
// backslashes are ordinary characters in file names). Backtracks to the last "*" only, which
// keeps the match linear per "*".
bool WildcardMatch(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0;
  size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    if (p < pattern.size()) {
      const size_t lenP = CharLength(pattern, p);
      const size_t lenN = CharLength(name, n);
      if (pattern[p] == '?' || SameChar(pattern, p, lenP, name, n, lenN)) {
        p += (pattern[p] == '?') ? 1 : lenP;
        n += lenN;
        continue;
      }
    }
    if (starP == std::string::npos) return false;
    // Let the last "*" swallow one more character and try again from there.
    starN += CharLength(name, starN);
    n = starN;
    p = starP;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsDirectoryEntry(const std::string& folder, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
  // Links and file systems that do not give the type: ask for the target.
  struct stat info {};
  const std::string path = folder + "/" + entry.d_name;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(static_cast<size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);  // may have been cut: try with more room
  }
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<DirectoryEntry> ListDirectory(const std::string& folder, const std::string& pattern) {
  std::vector<DirectoryEntry> entries;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!WildcardMatch(pattern, name)) continue;
    entries.push_back({name, IsDirectoryEntry(folder, *entry)});
  }
  return entries;
}

}  // namespace zk
