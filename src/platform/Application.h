#pragma once
// The application object: its title, the plain message box, the standard error report and
// the dispatch that every backend uses to call the program's handlers.
#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace zk {

enum class MessageIcon;

class TApplication {
 public:
  // The executable's full path; the title and the settings file derive from it. The backend
  // sets it when it is made, unless a test gave the program a path of its own before.
  const std::string& ExeName() const { return exeName_; }
  void SetExeName(std::string path) { exeName_ = std::move(path); }

  // The executable's file name up to its first ".", every letter after the first in lower case.
  std::string Title() const;

  // The one message box of the program: no icon, one OK button, captioned with the title.
  void MessageBox(const std::string& text) const;
  // The standard error report: error icon, one OK button, captioned with the title.
  void ShowException(const std::string& message) const;
  // Told true before either box waits on its reader, and false once it has been answered.
  std::function<void(bool waiting)> OnWaitingOnReader;

  // Runs a handler; an error that escapes it is shown by the standard error report and
  // nothing else happens, so the program goes on with its next event.
  template <class F>
  void Dispatch(F&& handler) noexcept {
    try {
      std::forward<F>(handler)();
    } catch (const std::exception& e) {
      ReportError(e.what());
    } catch (...) {
      ReportError("原因不明のエラー");
    }
  }

  bool MainFormOnTaskBar = false;
  int HintPause = 500;
  int HintHidePause = 2500;

 private:
  void ShowBox(const std::string& text, MessageIcon icon) const;
  void ReportError(const char* message) const noexcept;
  std::string exeName_;
};

TApplication& Application();

// The text of the error report: the message, then "." unless it already ends with a character
// whose code is at most that of ".".
std::string ErrorReportText(const std::string& message);

}  // namespace zk
