// Reading an ELF file's headers before it is handed to the loader.
#include "platform/posix/SharedObjectCheck.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zk {
namespace {

constexpr const char* kNotSharedObject = "共有ライブラリではありません";
constexpr const char* kOtherMachine = "このコンピューター用の共有ライブラリではありません";

std::string Truncated(std::uint64_t size, std::uint64_t needed) {
  return "ファイルが途中で切れています (" + std::to_string(size) + " / " + std::to_string(needed) +
         " バイト)";
}

// The ELF header of the object this code is linked into (the program itself), as the loader
// mapped it: its class, byte order and machine are those any module must have.
const ElfW(Ehdr) * OwnHeader() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&SharedObjectProblem), &info) == 0) return nullptr;
  return static_cast<const ElfW(Ehdr)*>(info.dli_fbase);
}

bool ReadAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t done = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (done <= 0) return false;
    bytes += done;
    size -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return true;
}

std::string Problem(int fd, std::uint64_t size) {
  ElfW(Ehdr) header{};
  if (size < SELFMAG || !ReadAt(fd, header.e_ident, SELFMAG, 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return kNotSharedObject;
  }
  if (size < sizeof header) return Truncated(size, sizeof header);
  if (!ReadAt(fd, &header, sizeof header, 0)) return {};
  if (const ElfW(Ehdr)* own = OwnHeader()) {
    if (header.e_ident[EI_CLASS] != own->e_ident[EI_CLASS] ||
        header.e_ident[EI_DATA] != own->e_ident[EI_DATA] || header.e_machine != own->e_machine) {
      return kOtherMachine;
    }
  }
  if (header.e_type != ET_DYN || header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0) {
    return kNotSharedObject;
  }
  const std::uint64_t tableEnd =
      std::uint64_t{header.e_phoff} + std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (header.e_phoff > size || tableEnd > size) return Truncated(size, tableEnd);
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!ReadAt(fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff)) {
    return {};
  }
  std::uint64_t needed = tableEnd;
  for (const ElfW(Phdr) & segment : segments) {
    if (segment.p_type != PT_LOAD) continue;
    const std::uint64_t end = std::uint64_t{segment.p_offset} + segment.p_filesz;
    if (end < segment.p_offset) return kNotSharedObject;  // wraps around: no real file says so
    needed = std::max(needed, end);
  }
  return needed > size ? Truncated(size, needed) : std::string();
}

}  // namespace

std::string SharedObjectProblem(const std::string& path) {
  // Not blocking: a FIFO of that name must not hold the opening thread.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat info {};
  std::string problem;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    problem = Problem(fd, static_cast<std::uint64_t>(info.st_size));
  }
  ::close(fd);
  return problem;
}

}  // namespace zk
