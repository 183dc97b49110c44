#pragma once
// Reaching the copy of the program that already runs for this settings file: a later start
// sends it one request (come forward, or a slot command) and ends once it has taken it; the
// running copy listens for requests from its beginning.
#include <functional>
#include <string>

#include "app/RunningCopyRequest.h"
#include "platform/qt/LocalMeetingWatch.h"

namespace zk {

class SettingsFileLock;
class TForm;

enum class RunningCopyAnswer {
  Taken,     // the running copy checked the request and took it: this start ends
  Refused,   // the running copy refused it
  Gone,      // it ended meanwhile and this start now holds the lock: it runs
  NoAnswer,  // it holds the lock but never answered
};

// Sends `request` to the copy that holds `lock` and waits, a few seconds at most, for its own
// reply (it may still be starting); takes the lock instead if the copy ends meanwhile.
RunningCopyAnswer AskRunningCopy(SettingsFileLock& lock, const RunningCopyRequest& request);

// Tells the user that the running copy did not answer (a message box), so that a start that
// gives way never ends without a trace.
void ReportRunningCopyWithoutAnswer();

// Brings the window to the front, restored if it was minimised, and gives it the focus.
void BringToFront(TForm& form);

// Listens at `meetingPoint` for as long as it lives; hands each request that passes the check
// to `take` and answers that it was taken. Only the holder of the settings file's lock creates
// one.
class RequestListener {
 public:
  RequestListener(const std::string& meetingPoint,
                  std::function<void(const RunningCopyRequest&)> take);

 private:
  LocalMeetingWatch watch_;
};

}  // namespace zk
