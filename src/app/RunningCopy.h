#pragma once
// Reaching the copy of the program that already runs from this folder: a later start asks it
// to come forward and ends; the running copy listens for that request.
#include <functional>
#include <string>

#include "platform/qt/LocalMeetingWatch.h"

namespace zk {

class ProgramFolderLock;
class TForm;

enum class RunningCopyAnswer {
  CameForward,  // the running copy took the request: this start ends
  Gone,         // it ended meanwhile and this start now holds the lock: it runs
  NoAnswer,     // it holds the lock but never took the request
};

// Asks the copy that holds `lock` to bring its window forward. Waits a few seconds for it to
// listen (it may still be starting); takes the lock instead if the copy ends meanwhile.
RunningCopyAnswer AskRunningCopyToComeForward(ProgramFolderLock& lock);

// Tells the user that the running copy did not answer (a message box), so that a start that
// gives way never ends without a trace.
void ReportRunningCopyWithoutAnswer();

// Brings the window to the front, restored if it was minimised, and gives it the focus.
void BringToFront(TForm& form);

// Listens at `meetingPoint` for as long as it lives and runs `comeForward` for each request.
// Only the holder of the folder's lock creates one.
class ComeForwardListener {
 public:
  ComeForwardListener(const std::string& meetingPoint, std::function<void()> comeForward);

 private:
  LocalMeetingWatch watch_;
};

}  // namespace zk
