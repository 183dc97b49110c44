// Program entry on Windows: the wide entry point that -municode asks for (the C runtime calls it
// for a GUI program too), the application object, the main window, the message loop. The
// settings dialog is built by the main window when it is first opened.
#include <memory>

#include "platform/Application.h"
#include "platform/win32/Win32Backend.h"
#include "ui/Unit1.h"

int wmain() {
  zk::Win32Backend backend;
  zk::SetBackend(&backend);
  zk::Application().MainFormOnTaskBar = true;

  auto form1 = std::make_unique<zk::TForm1>();
  form1->OnTerminate = [&backend] { backend.Quit(); };
  // Closed by the system (Alt+F4): the message loop ends as after the window's own × button.
  form1->OnClose = [&backend](zk::TForm&) { backend.Quit(); };
  form1->Show();
  const int exitCode = backend.Run();
  form1.reset();  // the dialog goes first; then the settings are saved and the hot keys withdrawn
  zk::SetBackend(nullptr);
  return exitCode;
}
