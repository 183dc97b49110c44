// The sound folder, sound paths, and the scan and sort that build the sound list.
#include "sound/SoundFiles.h"

#include <cstddef>
#include <utility>

#include "platform/Collation.h"
#include "platform/FileSystem.h"

namespace zk {

namespace {

// Partitions around the middle element with two indices scanning towards each other, then
// sorts the left part by recursion and the right part in the loop.
void QuickSort(std::vector<std::string>& items, std::ptrdiff_t left, std::ptrdiff_t right) {
  while (left < right) {
    const std::string pivot = items[static_cast<size_t>(left + (right - left) / 2)];
    std::ptrdiff_t i = left;
    std::ptrdiff_t j = right;
    while (i <= j) {
      while (CompareLocale(items[static_cast<size_t>(i)], pivot) < 0) ++i;
      while (CompareLocale(items[static_cast<size_t>(j)], pivot) > 0) --j;
      if (i <= j) {
        if (i != j) std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    }
    if (left < j) QuickSort(items, left, j);
    left = i;
  }
}

}  // namespace

std::string DefaultSoundName(int slot) {
  return "Sound-" + std::to_string(slot) + ".mp3";
}

std::string SoundFolder() {
  return ProgramFolder() + "mp3";
}

std::string SoundPath(const std::string& soundName) {
  return SoundFolder() + kPathSeparator + soundName;
}

int FileSearchMP3(const std::string& searchDir, const std::string& searchName,
                  std::vector<std::string>& list) {
  int count = 0;
  for (const DirectoryEntry& entry : ListDirectory(searchDir, searchName)) {
    list.push_back(searchDir + kPathSeparator + entry.name);
    ++count;
  }
  return count;
}

void SortSoundPaths(std::vector<std::string>& paths) {
  if (paths.size() < 2) return;
  QuickSort(paths, 0, static_cast<std::ptrdiff_t>(paths.size()) - 1);
}

std::string FileNamePart(const std::string& path) {
  // Without a separator rfind gives npos, and npos + 1 is 0: the whole path.
  return path.substr(path.rfind(kPathSeparator) + 1);
}

}  // namespace zk
