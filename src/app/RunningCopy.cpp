#include "app/RunningCopy.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>

#include "app/RunningCopyText.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/ProgramFolderLock.h"
#include "platform/qt/QtFormPeer.h"

namespace zk {

RunningCopyAnswer AskRunningCopyToComeForward(ProgramFolderLock& lock) {
  QDeadlineTimer deadline(5000);
  for (;;) {
    // Connecting is the whole request.
    if (KnockAtLocalMeeting(lock.MeetingPoint())) return RunningCopyAnswer::CameForward;
    if (lock.TryAgain()) return RunningCopyAnswer::Gone;
    if (deadline.hasExpired()) return RunningCopyAnswer::NoAnswer;
    QThread::msleep(100);
  }
}

void ReportRunningCopyWithoutAnswer() {
  Application().MessageBox(kRunningCopyDoesNotAnswer);
}

void BringToFront(TForm& form) {
  form.SetWindowState(TWindowState::wsNormal);
  if (QWidget* window = QtFormWidgetOf(form.Peer())) {
    window->raise();
    window->activateWindow();
  }
}

ComeForwardListener::ComeForwardListener(const std::string& meetingPoint,
                                         std::function<void()> comeForward)
    : watch_(meetingPoint, std::move(comeForward)) {}

}  // namespace zk
