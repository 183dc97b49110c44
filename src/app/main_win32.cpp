// Program entry on Windows: the wide entry point that -municode asks for (the C runtime calls it
// for a GUI program too), the application object, one running copy per program folder, the
// main window, the message loop. The settings dialog is built by the main window when it is
// first opened.
#include <memory>

#include "app/RunningCopyText.h"
#include "platform/Application.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32RunningCopy.h"
#include "settings/SettingsFile.h"
#include "ui/Unit1.h"

int wmain() {
  zk::Win32Backend backend;
  zk::SetBackend(&backend);
  // Another copy runs from this folder: it comes forward, and this one leaves its file alone.
  zk::Win32RunningCopy runningCopy(zk::SettingsPathFor(zk::Application().ExeName()));
  if (runningCopy.HeldElsewhere()) {
    if (!runningCopy.AskRunningCopyToComeForward())
      zk::Application().MessageBox(zk::kRunningCopyDoesNotAnswer);
    zk::SetBackend(nullptr);
    return 0;
  }
  zk::Application().MainFormOnTaskBar = true;

  std::unique_ptr<zk::TForm1> form1;
  // From the start: a later start is answered while the main window is still being made (it
  // may wait for the user to answer a warning about hot keys).
  runningCopy.Listen([&form1] {
    zk::Application().Dispatch([&form1] {
      if (form1) zk::Win32BringToFront(*form1);
    });
  });
  form1 = std::make_unique<zk::TForm1>();
  form1->OnTerminate = [&backend] { backend.Quit(); };
  // Closed by the system (Alt+F4): the message loop ends as after the window's own × button.
  form1->OnClose = [&backend](zk::TForm&) { backend.Quit(); };
  // The end of the session destroys the main window as the end of a run does, with its save.
  backend.SetSessionEndHandler([&form1] { form1.reset(); });
  form1->Show();
  const int exitCode = backend.Run();
  form1.reset();  // the dialog goes first; then the settings are saved and the hot keys withdrawn
  zk::SetBackend(nullptr);
  return exitCode;
}
