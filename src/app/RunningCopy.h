#pragma once
// Reaching the copy of the program that already runs from this folder: a later start asks it
// to come forward and ends; the running copy listens for that request.
#include <functional>
#include <string>

#include "platform/qt/LocalMeetingWatch.h"

namespace zk {

class TForm;

// Asks the copy listening at `meetingPoint` to bring its window forward. Waits a few seconds
// for it to listen (it may still be starting); gives up quietly after that.
void AskRunningCopyToComeForward(const std::string& meetingPoint);

// Brings the window to the front, restored if it was minimised, and gives it the focus.
void BringToFront(TForm& form);

// Listens at `meetingPoint` for as long as it lives and runs `comeForward` for each request.
// Only the holder of the folder's lock creates one, so a socket file left by a copy that was
// killed can be removed safely.
class ComeForwardListener {
 public:
  ComeForwardListener(const std::string& meetingPoint, std::function<void()> comeForward);

 private:
  LocalMeetingWatch watch_;
};

}  // namespace zk
