#pragma once
// Where the settings file lives, and reading and writing it whole.
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "settings/IniImage.h"

namespace zk {

// The executable's path with its extension replaced by "_ユーザー設定.ini" (appended when the
// file name has none).
std::string SettingsPathFor(std::string_view executablePath);

// The file's image; an empty image when no file is there. Throws zk::Exception when the file is
// there but cannot be read, or its bytes are not UTF-8.
IniImage ReadSettingsImage(const std::string& path);

// The calls that put the bytes on disk; a test swaps them to make a save fail part way.
struct FileWriteCalls {
  std::function<ssize_t(int fd, const void* data, size_t size)> write = ::write;
  std::function<int(int fd)> sync = ::fsync;
};

// Replaces the file with the image in one step: the bytes go to a temporary file beside it,
// which is flushed to disk and renamed over the file, so a failed save leaves the old file
// whole. The old file's permission bits are kept. Throws zk::Exception when the file or its
// folder cannot be written, or when writing stops part way.
void WriteSettingsImage(const std::string& path, const IniImage& image,
                        const FileWriteCalls& calls = {});

}  // namespace zk
