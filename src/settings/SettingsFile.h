#pragma once
// Where the settings file lives, and reading and writing it whole.
#include <functional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "settings/IniImage.h"

namespace zk {

// The executable's path with its extension replaced by "_ユーザー設定.ini" (appended when the
// file name has none).
std::string SettingsPathFor(std::string_view executablePath);

// The file's image; an empty image when no file is there. Throws zk::Exception when the file is
// there but cannot be read, or its bytes are not UTF-8.
IniImage ReadSettingsImage(const std::string& path);

// How the bytes replace the file; a test puts a failing one in its place.
using FileReplacer =
    std::function<ReplaceFileResult(const std::string& path, std::string_view bytes, int& error)>;

// Replaces the file with the image in one step (see ReplaceFile), so a failed save leaves the
// old file whole. Throws zk::Exception, and leaves the file alone, when a line of the image
// would not read back as it stands, when the file or its folder cannot be written, or when
// writing stops part way.
void WriteSettingsImage(const std::string& path, const IniImage& image);
void WriteSettingsImage(const std::string& path, const IniImage& image,
                        const FileReplacer& replace);

}  // namespace zk
