#pragma once
// Where the sounds live and how their list is found and ordered.
#include <string>
#include <vector>

namespace zk {

// "Sound-" + slot + ".mp3": the sound a slot gets when the settings file names none.
std::string DefaultSoundName(int slot);
// The sound folder: the program folder + "mp3", without a trailing separator.
std::string SoundFolder();
// The full path of a sound name inside the sound folder.
std::string SoundPath(const std::string& soundName);

// Appends searchDir + "/" + name for every entry of searchDir matching the wildcard
// searchName (files, hidden files and folders alike) and returns how many it appended.
int FileSearchMP3(const std::string& searchDir, const std::string& searchName,
                  std::vector<std::string>& list);

// Orders the paths with the user locale's comparison (letter case significant, digits as
// characters) by one in-place quicksort; equal entries may end in either order.
void SortSoundPaths(std::vector<std::string>& paths);

// The text after the last "/" (the whole path when it has none).
std::string FileNamePart(const std::string& path);

}  // namespace zk
