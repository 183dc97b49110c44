#include "app/RunningCopy.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

#include "platform/Form.h"
#include "platform/qt/QtFormPeer.h"

namespace zk {

void AskRunningCopyToComeForward(const std::string& meetingPoint) {
  const QString name = QString::fromStdString(meetingPoint);
  QDeadlineTimer deadline(5000);
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(name);
    // Connecting is the whole request.
    if (socket.waitForConnected(1000)) return;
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
    : comeForward_(std::move(comeForward)) {
  const QString name = QString::fromStdString(meetingPoint);
  QLocalServer::removeServer(name);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(name);
  QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      socket->deleteLater();
      comeForward_();
    }
  });
}

}  // namespace zk
