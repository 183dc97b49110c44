// Program entry on Windows: the wide entry point that -municode asks for (the C runtime calls it
// for a GUI program too), the application object, the two windows, the message loop.
#include <memory>

#include "platform/Application.h"
#include "platform/win32/Win32Backend.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int wmain() {
  zk::Win32Backend backend;
  zk::SetBackend(&backend);
  zk::Application().MainFormOnTaskBar = true;

  auto form1 = std::make_unique<zk::TForm1>();
  form1->OnTerminate = [&backend] { backend.Quit(); };
  // Closed by the system (Alt+F4): the message loop ends as after the window's own × button.
  form1->OnClose = [&backend](zk::TForm&) { backend.Quit(); };
  auto form2 = std::make_unique<zk::TForm2>(*form1);
  form1->Form2 = form2.get();
  form1->Show();
  const int exitCode = backend.Run();
  form1->Form2 = nullptr;
  form2.reset();
  form1.reset();  // its destruction saves the settings and withdraws the hot keys
  zk::SetBackend(nullptr);
  return exitCode;
}
