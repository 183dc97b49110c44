#pragma once
// The POSIX body of ReplaceFile with its write seam: the calls that put the bytes on disk, which
// a test swaps to make a replacement fail part way.
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace zk {

struct FileWriteCalls {
  std::function<ssize_t(int fd, const void* data, size_t size)> write = ::write;
  std::function<int(int fd)> sync = ::fsync;
};

ReplaceFileResult ReplaceFile(const std::string& path, std::string_view bytes, int& error,
                              const FileWriteCalls& calls);

}  // namespace zk
