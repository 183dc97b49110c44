// Runs the program's own start, settings dialog and shutdown on the headless backend against a
// program folder, so that the reliability scripts can fault its saves from outside (a SIGKILL
// in the middle, a full disk, a read-only file). Every save goes through the same code as in
// the program: the dialog's OK saves one slot, the shutdown saves everything, and errors reach
// the standard error report, which is printed here.
//
//   save_driver loop FOLDER FIRST   saves for ever: save number i (from FIRST on) names slot
//                                   i % 9 + 1 "保存i", sets its minutes and seconds to i / 60 %
//                                   60 and i % 60, and prints "saved i" once it is on disk;
//                                   every ninth save is a shutdown and a new start
//   save_driver edit FOLDER NAME    starts, confirms slot 1's dialog with the name NAME, ends
//
// Each error report is printed as "report: TEXT" (line breaks as "\n"). Exit status 0.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/headless/HeadlessBackend.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

void Say(const std::string& line) {
  const std::string text = line + "\n";
  // Straight to the descriptor: a SIGKILL must not leave a report in a buffer unsaid.
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

class Program {
 public:
  explicit Program(const std::string& folder) {
    zk::SetBackend(&backend_);
    zk::Application().SetExeName(folder + "/Zelkit");
    backend_.onMessage = [](const zk::RecordedMessage& m) {
      std::string text;
      for (char c : m.text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
      Say((m.icon == zk::MessageIcon::Error ? "report: " : "message: ") + text);
    };
  }
  ~Program() {
    Stop();
    zk::SetBackend(nullptr);
  }

  void Start() {
    form_ = std::make_unique<zk::TForm1>();
    form_->Show();
  }
  // The shutdown sequence: the dialog goes first, then the main window saves everything.
  void Stop() { form_.reset(); }

  // Shift + right click on slot N's panel, the edit, OK.
  void ConfirmDialog(int n, const std::string& name, int minutes, int seconds) {
    backend_.modalScript = [&](zk::TForm&) {
      zk::TForm2& dialog = *form_->Form2();
      dialog.edt_TimerName->SetText(name);
      dialog.cb_Min->UserSelect(minutes);
      dialog.cb_Sec->UserSelect(seconds);
      dialog.btn_OK->Click();
    };
    backend_.os.shiftDown = true;
    form_->gb(n).MouseUp(zk::TMouseButton::mbRight, 1, 1);
    backend_.os.shiftDown = false;
    backend_.modalScript = nullptr;
  }

 private:
  zk::HeadlessBackend backend_;
  std::unique_ptr<zk::TForm1> form_;
};

int Usage() {
  std::fprintf(stderr, "usage: save_driver loop FOLDER FIRST | edit FOLDER NAME\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string mode = argv[1];
  Program program(argv[2]);
  program.Start();
  if (mode == "edit") {
    program.ConfirmDialog(1, argv[3], 0, 5);
    program.Stop();
    return 0;
  }
  if (mode != "loop") return Usage();
  for (std::int64_t i = std::atoll(argv[3]);; ++i) {
    const int n = static_cast<int>(i % 9) + 1;
    program.ConfirmDialog(n, "保存" + std::to_string(i), static_cast<int>(i / 60 % 60),
                          static_cast<int>(i % 60));
    if (i % 9 == 8) {
      program.Stop();
      program.Start();
    }
    Say("saved " + std::to_string(i));
  }
}
