#pragma once
// Qt's X11 platform ends the process with exit(1) when its connection to the X server breaks
// (the server ended before its clients, as at a logout): no event, no quit and no destructor
// of the program runs then, so the ordinary shutdown never saves. While one of these lives,
// an exit() called on the user-interface thread saves the settings first: the window's last
// known place and size and the slots, which need no window to be written.
#include <thread>

namespace zk {

class TForm1;

class SaveOnUnexpectedExit {
 public:
  explicit SaveOnUnexpectedExit(TForm1& form);
  // From here on the ordinary shutdown saves.
  ~SaveOnUnexpectedExit();
  SaveOnUnexpectedExit(const SaveOnUnexpectedExit&) = delete;
  SaveOnUnexpectedExit& operator=(const SaveOnUnexpectedExit&) = delete;
};

}  // namespace zk
