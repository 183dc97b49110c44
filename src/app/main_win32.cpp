// Program entry on Windows: the wide entry point that -municode asks for (the C runtime calls it
// for a GUI program too), the command line, the application object, one running copy per
// settings file, the main window, the message loop. The settings dialog is built by the main
// window when it is first opened.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/RunningCopyRequest.h"
#include "app/RunningCopyText.h"
#include "platform/Application.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32RunningCopy.h"
#include "platform/win32/Win32Text.h"
#include "settings/SettingsFile.h"
#include "ui/Unit1.h"

namespace {

std::string ProgramName(const std::string& path) {
  return path.substr(path.find_last_of("\\/:") + 1);
}

// The board, for as long as it runs. `command` is carried out once it shows.
int RunBoard(zk::Win32Backend& backend, zk::Win32RunningCopy& runningCopy,
             std::optional<zk::RunningCopyRequest> command) {
  zk::Application().MainFormOnTaskBar = true;
  std::unique_ptr<zk::TForm1> form1;
  // Slot commands that came before the main window was made.
  std::vector<zk::RunningCopyRequest> early;
  // From the start: a later start is answered while the main window is still being made (it
  // may wait for the user to answer a warning about hot keys).
  runningCopy.Listen(
      [](long long kind, long long slot) { return zk::RequestFromNumbers(kind, slot).has_value(); },
      [&form1, &early](long long kind, long long slot) {
        const std::optional<zk::RunningCopyRequest> request = zk::RequestFromNumbers(kind, slot);
        if (!request) return;
        if (request->kind == zk::RequestKind::ComeForward) {
          // Before the window is there, it comes up in front anyway.
          if (form1) zk::Application().Dispatch([&form1] { zk::Win32BringToFront(*form1); });
        } else if (form1) {
          zk::CarryOutSlotCommand(*form1, *request);
        } else {
          early.push_back(*request);
        }
      });
  form1 = std::make_unique<zk::TForm1>();
  form1->OnTerminate = [&backend] { backend.Quit(); };
  // Closed by the system (Alt+F4): the message loop ends as after the window's own × button.
  form1->OnClose = [&backend](zk::TForm&) { backend.Quit(); };
  // The end of the session destroys the main window as the end of a run does, with its save;
  // nobody is answered once it is going.
  backend.SetSessionEndHandler([&form1, &runningCopy] {
    runningCopy.StopListening();
    form1.reset();
  });
  form1->Show();
  if (command) early.insert(early.begin(), *command);
  for (const zk::RunningCopyRequest& request : early)
    runningCopy.TakeLater(static_cast<long long>(request.kind), request.slot);
  const int exitCode = backend.Run();
  // The shutdown may wait on a box of its own (a save that failed), whose loop still serves
  // requests: nobody may ask the board for anything once it is going. A later start finds the
  // lock still held and nobody answering, or the lock free once this copy has ended.
  runningCopy.StopListening();
  form1.reset();  // the dialog goes first; then the settings are saved and the hot keys withdrawn
  backend.SetSessionEndHandler(nullptr);
  return exitCode;
}

int Run(const std::vector<std::string>& arguments) {
  zk::Win32Backend backend;
  zk::SetBackend(&backend);
  const std::string exe = zk::Application().ExeName();
  // A program without a console says what is wrong in a box.
  const zk::CommandLine commandLine = zk::ParseCommandLine(arguments);
  switch (commandLine.action) {
    case zk::CommandLine::Action::Help:
      zk::Application().MessageBox(zk::UsageText(ProgramName(exe)));
      return zk::kExitDone;
    case zk::CommandLine::Action::Refuse:
      zk::Application().MessageBox(commandLine.complaint + "\n" + zk::UsageText(ProgramName(exe)));
      return zk::kExitUsage;
    case zk::CommandLine::Action::Run:
      break;
  }
  // Another copy runs for this settings file: it takes the request, and this one leaves the
  // file alone. No window is made before that is known.
  zk::Win32RunningCopy runningCopy(zk::SettingsPathFor(exe));
  const std::optional<zk::RunningCopyRequest> command = commandLine.slotCommand;
  if (runningCopy.HeldElsewhere()) {
    const zk::RunningCopyRequest request = command.value_or(zk::RunningCopyRequest{});
    switch (runningCopy.Ask(static_cast<long long>(request.kind), request.slot)) {
      case zk::Win32RunningCopy::Answer::Taken:
        return zk::kExitDone;
      case zk::Win32RunningCopy::Answer::Refused:
        return zk::kExitNotTaken;
      case zk::Win32RunningCopy::Answer::NoAnswer:
        zk::Application().MessageBox(zk::kRunningCopyDoesNotAnswer);
        return command ? zk::kExitNotTaken : zk::kExitDone;
      case zk::Win32RunningCopy::Answer::Gone:
        break;
    }
  }
  // Nothing runs, so there is nothing to stop, and nothing is started for it.
  if (command && command->kind == zk::RequestKind::Stop) return zk::kExitDone;
  return RunBoard(backend, runningCopy, command);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(zk::win32::Utf8(argv[i]));
  const int exitCode = Run(arguments);
  zk::SetBackend(nullptr);
  return exitCode;
}
