// A media player body for tests: decides what would open by looking at the file's first bytes.
#include "platform/headless/RecordingMediaDevice.h"

#include <filesystem>
#include <fstream>

#include "platform/Exception.h"

namespace zk {

namespace {

// An MP3 file starts with an ID3 tag or with the sync bits of an MPEG audio frame.
bool LooksLikeMp3(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char head[3] = {};
  if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  if (head[0] == 'I' && head[1] == 'D' && head[2] == '3') return true;
  return head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
}

// The texts a real media layer gives for the same failures.
void CheckPlayable(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) throw Exception("Resource not found.");
  if (std::filesystem::is_directory(status)) throw Exception("\"" + path + "\" is a directory.");
  // A FIFO or a device is never opened, so reading its first bytes cannot block.
  if (!std::filesystem::is_regular_file(status))
    throw Exception("Could not open resource for reading.");
  if (!LooksLikeMp3(path)) throw Exception("Could not determine type of stream.");
}

}  // namespace

void RecordingMediaDevice::Open(const std::string& path) {
  calls_.push_back("Open " + path);
  open_ = false;
  playing_ = false;
  openPath_.clear();
  CheckPlayable(path);
  open_ = true;
  openPath_ = path;
}

void RecordingMediaDevice::Play() {
  calls_.push_back("Play");
  if (open_) playing_ = true;
}

void RecordingMediaDevice::Close() {
  calls_.push_back("Close");
  open_ = false;
  playing_ = false;
  openPath_.clear();
}

}  // namespace zk
