/*
 * Both sides of the talk between copies. A later start sends its request to the settings lock's
 * meeting point and waits for a reply. The running copy's RequestListener answers each message
 * through a LocalMeetingWatch after checking it with DecodeRequest.
 */
#include "app/RunningCopy.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>

#include "app/RunningCopyText.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/SettingsFileLock.h"
#include "platform/qt/QtFormPeer.h"

namespace zk {
namespace {

constexpr int kWaitMs = 5000;
constexpr int kLookAgainMs = 100;

}  // namespace

RunningCopyAnswer AskRunningCopy(SettingsFileLock& lock, const RunningCopyRequest& request) {
  const std::string bytes = EncodeRequest(request);
  // One deadline covers the whole loop: each ask gets only what is left of the five seconds.
  QDeadlineTimer deadline(kWaitMs);
  for (;;) {
    // One request, sent once: a slot command must never be carried out twice.
    const MeetingExchange exchange =
        AskAtLocalMeeting(lock.MeetingPoint(), bytes, kRequestRefused.size(),
                          static_cast<int>(deadline.remainingTime()));
    // Any reply other than exactly kRequestTaken counts as refused.
    if (exchange.outcome == MeetingExchange::Outcome::Replied)
      return exchange.reply == kRequestTaken ? RunningCopyAnswer::Taken
                                             : RunningCopyAnswer::Refused;
    // No reply: if the lock can now be taken, the running copy has ended, and this start goes on
    // holding the lock.
    if (lock.TryAgain()) return RunningCopyAnswer::Gone;
    if (deadline.hasExpired()) return RunningCopyAnswer::NoAnswer;
    // A tenth of a second between asks, so a copy that is still starting gets at most about fifty
    // tries.
    QThread::msleep(kLookAgainMs);
  }
}

void ReportRunningCopyWithoutAnswer() {
  Application().MessageBox(kRunningCopyDoesNotAnswer);
}

void BringToFront(TForm& form) {
  // Restored first, so that a minimised window comes back before it is raised and given the focus.
  form.SetWindowState(TWindowState::wsNormal);
  // Raising needs the Qt widget behind the form; when there is none, the form is only restored.
  if (QWidget* window = QtFormWidgetOf(form.Peer())) {
    window->raise();
    window->activateWindow();
  }
}

RequestListener::RequestListener(const std::string& meetingPoint,
                                 std::function<void(const RunningCopyRequest&)> take)
    : watch_(meetingPoint, kMaxRequestBytes,
             [take = std::move(take)](std::string_view bytes) -> std::string {
               // Bytes that do not spell a request are answered as refused and never reach take.
               const std::optional<RunningCopyRequest> request = DecodeRequest(bytes);
               if (!request) return std::string(kRequestRefused);
               take(*request);
               return std::string(kRequestTaken);
             }) {}

}  // namespace zk
