// Program entry: the application object, the main window, the loop. The settings dialog is
// built by the main window when it is first opened.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/AppIcon.h"
#include "app/RunningCopy.h"
#include "app/SaveOnUnexpectedExit.h"
#include "platform/Application.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolderLock.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/ShutdownSignals.h"
#include "settings/SettingsFile.h"
#include "ui/Unit1.h"

namespace {

// On a Wayland desktop the program runs through XWayland: staying on top, the frame it asks
// for and the global hot keys are X11's. The user's own choice of platform stands.
void PreferX11OnWayland() {
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const char* display = std::getenv("DISPLAY");
  if (std::getenv("QT_QPA_PLATFORM") || !session || std::strcmp(session, "wayland") != 0 ||
      !display || !*display)
    return;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// Through shared memory Qt must hear back from the X server before it paints into the same
// memory again: with nine slots running, that woke the program about two times a second
// besides its nine ticks. A tick repaints one small label, so sending its pixels inside the
// request costs no more CPU and nothing wakes the program but its timers. The user's own
// setting stands.
void PaintWithoutSharedMemory() {
  setenv("QT_XCB_NO_MITSHM", "1", 0);
}

}  // namespace

int main(int argc, char** argv) {
  PreferX11OnWayland();
  PaintWithoutSharedMemory();
  QApplication app(argc, argv);
  // The program ends only when the main window is closed, not when a dialog is.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(zk::ZelkitIcon());
  zk::Application().SetExeName(zk::ExecutablePath());
  zk::QtBackend backend;
  zk::SetBackend(&backend);
  // Another copy runs from this folder: it comes forward, and this one leaves its file alone.
  zk::ProgramFolderLock folderLock(zk::SettingsPathFor(zk::Application().ExeName()));
  if (folderLock.HeldElsewhere()) {
    switch (zk::AskRunningCopyToComeForward(folderLock)) {
      case zk::RunningCopyAnswer::CameForward:
        return 0;
      case zk::RunningCopyAnswer::NoAnswer:
        zk::ReportRunningCopyWithoutAnswer();
        return 0;
      case zk::RunningCopyAnswer::Gone:
        break;
    }
  }
  zk::Application().MainFormOnTaskBar = true;

  std::unique_ptr<zk::TForm1> form1;
  // A signal closes the program like its × button (or, during start-up, ends it afterwards).
  zk::ShutdownSignals shutdownSignals([&form1] {
    if (form1)
      zk::Application().Dispatch([&form1] { form1->btn_CloseClick(); });
    else
      QCoreApplication::quit();
  });
  form1 = std::make_unique<zk::TForm1>();
  form1->OnTerminate = [] { QCoreApplication::quit(); };
  // Closed by the window manager (Alt+F4, or a close button that it draws anyway): the
  // message loop ends as after the window's own × button.
  form1->OnClose = [](zk::TForm&) { QCoreApplication::quit(); };
  form1->Show();
  auto comeForward = std::make_unique<zk::ComeForwardListener>(
      folderLock.MeetingPoint(), [&form1] { zk::BringToFront(*form1); });
  auto lostDisplay = std::make_unique<zk::SaveOnUnexpectedExit>(*form1);
  if (!shutdownSignals.Requested()) app.exec();
  // The shutdown runs from here. Its report of a failed save waits on a person who may be
  // gone (a logout, a closed terminal): while that is open, a further signal ends the program.
  zk::Application().OnWaitingOnReader = [&shutdownSignals](bool waiting) {
    shutdownSignals.EndAtOnce(waiting);
  };
  // The shutdown may wait on a box of its own (a save that failed), whose loop still serves
  // requests: nobody may ask the form to come forward once it is going. A later start finds
  // the folder still locked and nobody answering, or the lock free once this copy has ended.
  comeForward.reset();
  lostDisplay.reset();
  form1.reset();  // the dialog goes first; then the settings are saved and the hot keys withdrawn
  zk::Application().OnWaitingOnReader = nullptr;
  return 0;
}
