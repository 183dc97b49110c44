// Program entry: the command line, the one running copy per settings file, the application
// object, the main window, the loop. The settings dialog is built by the main window when it is
// first opened.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "app/AppIcon.h"
#include "app/CommandLine.h"
#include "app/RunningCopy.h"
#include "app/RunningCopyText.h"
#include "app/SaveOnUnexpectedExit.h"
#include "platform/Application.h"
#include "platform/FileSystem.h"
#include "platform/SettingsFileLock.h"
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

std::string ProgramName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// The box that says the running copy did not answer: the only window of a start that gives way.
// A command run where there is no display (cron, a remote shell) says it on standard error.
void ReportWithoutAnswer(int& argc, char** argv) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) {
    std::fprintf(stderr, "%s\n", zk::kRunningCopyDoesNotAnswer);
    return;
  }
  QApplication app(argc, argv);
  zk::QtBackend backend;
  zk::SetBackend(&backend);
  zk::ReportRunningCopyWithoutAnswer();
  zk::SetBackend(nullptr);
}

// The board, for as long as it runs. `command` is carried out once it shows.
int RunBoard(int& argc, char** argv, zk::SettingsFileLock& lock,
             std::optional<zk::RunningCopyRequest> command) {
  QApplication app(argc, argv);
  // The program ends only when the main window is closed, not when a dialog is.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(zk::ZelkitIcon());
  zk::QtBackend backend;
  zk::SetBackend(&backend);
  zk::Application().MainFormOnTaskBar = true;

  std::unique_ptr<zk::TForm1> form1;
  // Slot commands that came before the main window was made.
  std::vector<zk::RunningCopyRequest> early;
  const auto carryOut = [&form1](const zk::RunningCopyRequest& request) {
    // Handed to the event loop, where the board's own events go: a command may wait on a box.
    QTimer::singleShot(0, qApp, [&form1, request] {
      if (form1) zk::CarryOutSlotCommand(*form1, request);
    });
  };
  // From the start: a later start is answered while the main window is still being made (it
  // may wait for the user to answer a warning about hot keys).
  auto requests = std::make_unique<zk::RequestListener>(
      lock.MeetingPoint(), [&](const zk::RunningCopyRequest& request) {
        if (request.kind == zk::RequestKind::ComeForward) {
          // Before the window is there, it comes up in front anyway.
          if (form1) zk::BringToFront(*form1);
        } else if (form1) {
          carryOut(request);
        } else {
          early.push_back(request);
        }
      });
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
  if (command) early.insert(early.begin(), *command);
  for (const zk::RunningCopyRequest& request : early) carryOut(request);
  auto lostDisplay = std::make_unique<zk::SaveOnUnexpectedExit>(*form1);
  if (!shutdownSignals.Requested()) app.exec();
  // The shutdown runs from here. Its report of a failed save waits on a person who may be
  // gone (a logout, a closed terminal): while that is open, a further signal ends the program.
  zk::Application().OnWaitingOnReader = [&shutdownSignals](bool waiting) {
    shutdownSignals.EndAtOnce(waiting);
  };
  // The shutdown may wait on a box of its own (a save that failed), whose loop still serves
  // requests: nobody may ask the board for anything once it is going. A later start finds the
  // lock still held and nobody answering, or the lock free once this copy has ended.
  requests.reset();
  lostDisplay.reset();
  form1.reset();  // the dialog goes first; then the settings are saved and the hot keys withdrawn
  zk::Application().OnWaitingOnReader = nullptr;
  zk::SetBackend(nullptr);
  return zk::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string exe = zk::ExecutablePath();
  const zk::CommandLine commandLine = zk::ParseCommandLine({argv + 1, argv + argc});
  switch (commandLine.action) {
    case zk::CommandLine::Action::Help:
      std::fputs(zk::UsageText(ProgramName(exe)).c_str(), stdout);
      return zk::kExitDone;
    case zk::CommandLine::Action::Refuse:
      std::fputs((commandLine.complaint + "\n" + zk::UsageText(ProgramName(exe))).c_str(), stderr);
      return zk::kExitUsage;
    case zk::CommandLine::Action::Run:
      break;
  }
  PreferX11OnWayland();
  PaintWithoutSharedMemory();
  zk::Application().SetExeName(exe);
  // Another copy runs for this settings file: it takes the request, and this one leaves the
  // file alone. Nothing of the user interface is built before that is known.
  zk::SettingsFileLock lock(zk::SettingsPathFor(exe));
  const std::optional<zk::RunningCopyRequest> command = commandLine.slotCommand;
  if (lock.HeldElsewhere()) {
    switch (zk::AskRunningCopy(lock, command.value_or(zk::RunningCopyRequest{}))) {
      case zk::RunningCopyAnswer::Taken:
        return zk::kExitDone;
      case zk::RunningCopyAnswer::Refused:
        return zk::kExitNotTaken;
      case zk::RunningCopyAnswer::NoAnswer:
        ReportWithoutAnswer(argc, argv);
        return command ? zk::kExitNotTaken : zk::kExitDone;
      case zk::RunningCopyAnswer::Gone:
        break;
    }
  }
  // Nothing runs, so there is nothing to stop, and nothing is started for it.
  if (command && command->kind == zk::RequestKind::Stop) return zk::kExitDone;
  return RunBoard(argc, argv, lock, command);
}
