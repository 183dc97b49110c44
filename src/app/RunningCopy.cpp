#include "app/RunningCopy.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>

#include "platform/Form.h"
#include "platform/qt/QtFormPeer.h"

namespace zk {

void AskRunningCopyToComeForward(const std::string& meetingPoint) {
  QDeadlineTimer deadline(5000);
  while (!deadline.hasExpired()) {
    // Connecting is the whole request.
    if (KnockAtLocalMeeting(meetingPoint)) return;
    QThread::msleep(100);
  }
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
