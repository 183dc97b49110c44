#include "platform/Application.h"

#include "platform/Backend.h"
#include "platform/FileSystem.h"

namespace zk {

TApplication& Application() {
  static TApplication app;
  return app;
}

std::string ProgramFolder() {
  // The application's executable, so that the sound folder sits beside the settings file even
  // where a test gives the program a folder of its own.
  const std::string& path = Application().ExeName();
  return path.substr(0, path.find_last_of(kPathDelimiters) + 1);
}

std::string TApplication::Title() const {
  const std::string& path = ExeName();
  std::string name = path.substr(path.find_last_of(kPathDelimiters) + 1);
  name = name.substr(0, name.find('.'));
  for (size_t i = 1; i < name.size(); ++i)
    if (name[i] >= 'A' && name[i] <= 'Z') name[i] = char(name[i] - 'A' + 'a');
  return name;
}

void TApplication::MessageBox(const std::string& text) const {
  ShowBox(text, MessageIcon::None);
}

void TApplication::ShowException(const std::string& message) const {
  ShowBox(ErrorReportText(message), MessageIcon::Error);
}

void TApplication::ShowBox(const std::string& text, MessageIcon icon) const {
  struct Waiting {
    const std::function<void(bool)>& told;
    explicit Waiting(const std::function<void(bool)>& t) : told(t) {
      if (told) told(true);
    }
    ~Waiting() {
      if (told) told(false);
    }
  } waiting(OnWaitingOnReader);
  CurrentBackend().ShowMessage(Title(), text, icon);
}

void TApplication::ReportError(const char* message) const noexcept {
  try {
    ShowException(message);
  } catch (...) {
    // A report that cannot be shown must not take the program down.
  }
}

std::string ErrorReportText(const std::string& message) {
  // A UTF-8 lead or continuation byte is above 0x7F, so the last byte decides.
  if (!message.empty() && static_cast<unsigned char>(message.back()) <= '.') return message;
  return message + ".";
}

}  // namespace zk
