#include "settings/SettingsFile.h"

#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/OsErrorText.h"
#include "settings/IniText.h"

namespace zk {
namespace {

constexpr std::string_view kSettingsSuffix = "_ユーザー設定.ini";
constexpr const char* kWriteError = "ストリームへの書き込みエラー";

Exception OpenError(const std::string& path, int error) {
  return Exception("ファイル " + path + " は開けません。 " + OsErrorText(error) + " ");
}

Exception CreateError(const std::string& path, int error) {
  return Exception("ファイル \"" + path + "\" を作成できません。" + OsErrorText(error));
}

}  // namespace

std::string SettingsPathFor(std::string_view executablePath) {
  const size_t slash = executablePath.find_last_of(kPathDelimiters);
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = executablePath.rfind('.');
  const size_t stemEnd =
      (dot != std::string_view::npos && dot >= nameStart) ? dot : executablePath.size();
  return std::string(executablePath.substr(0, stemEnd)) + std::string(kSettingsSuffix);
}

IniImage ReadSettingsImage(const std::string& path) {
  std::string bytes;
  int error = 0;
  switch (ReadWholeFile(path, bytes, error)) {
    case ReadFileResult::Missing:
      // No file, or a folder of that name: start from the defaults.
      return IniImage();
    case ReadFileResult::Failed:
      throw OpenError(path, error);
    case ReadFileResult::Read:
      break;
  }
  return IniImage::Parse(bytes);
}

void WriteSettingsImage(const std::string& path, const IniImage& image) {
  WriteSettingsImage(path, image, [](const std::string& p, std::string_view bytes, int& error) {
    return ReplaceFile(p, bytes, error);
  });
}

void WriteSettingsImage(const std::string& path, const IniImage& image,
                        const FileReplacer& replace) {
  // The last check before the file is replaced: a line break or a byte that is not UTF-8 would
  // lose the file or another slot's key at the next start. What the user types is checked where
  // it is typed, so this refuses only what slipped past; the file then stays as it was.
  if (const auto bad = FirstLineTheFileCannotHold(image)) {
    const std::string where =
        "[" + bad->section + "]" + (bad->key.empty() ? "" : " の " + bad->key);
    throw Exception("ファイル \"" + path + "\" に保存できません。" + where +
                    " に設定ファイルで扱えない文字があります (改行や UTF-8 以外のバイト)");
  }
  int error = 0;
  switch (replace(path, image.Serialize(), error)) {
    case ReplaceFileResult::Replaced:
      return;
    case ReplaceFileResult::CannotCreate:
      throw CreateError(path, error);
    case ReplaceFileResult::WriteFailed:
      throw Exception(kWriteError);
  }
}

}  // namespace zk
