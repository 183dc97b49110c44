#pragma once
// One running copy per program folder. Two copies that share a settings file would each
// rewrite it from their own memory when they close, and the last one to close would undo the
// other's confirmed edits. So the first copy holds a mutex in the session's own namespace,
// named after the identity of its folder (the volume and the folder's file index: the same
// folder reached by another path, in another case, through a junction or a mapped drive is
// the same); a later start finds it held, asks the running copy
// to come forward through a message-only window of the same name, and ends. This header keeps
// windows.h out of the program's entry.
#include <functional>
#include <string>

namespace zk {

class TForm;

class Win32RunningCopy {
 public:
  // Takes the lock of the folder of the settings file at `settingsPath`, unless another copy
  // holds it.
  explicit Win32RunningCopy(const std::string& settingsPath);
  ~Win32RunningCopy();
  Win32RunningCopy(const Win32RunningCopy&) = delete;
  Win32RunningCopy& operator=(const Win32RunningCopy&) = delete;

  // Another running copy holds the lock: this one must not touch the settings file.
  bool HeldElsewhere() const { return heldElsewhere_; }
  // The name that the lock and the running copy's window share (for tests).
  const std::wstring& Key() const { return key_; }

  // For a later start: lets the running copy take the foreground and asks it to come forward,
  // waiting up to `waitMs` for it to listen (it may still be starting) and as long again for
  // its answer. False when it did not answer.
  bool AskRunningCopyToComeForward(int waitMs = 5000) const;
  // For the copy that holds the lock: runs `comeForward` at each request of a later start, for
  // as long as this object lives.
  void Listen(std::function<void()> comeForward);

 private:
  void* mutex_ = nullptr;   // HANDLE
  void* window_ = nullptr;  // HWND of the message-only window that takes the requests
  bool heldElsewhere_ = false;
  std::wstring key_;
  std::function<void()> comeForward_;
};

// Brings the form's window to the front, restored if it was minimised, and gives the focus to
// it, or to the dialog it has open.
void Win32BringToFront(TForm& form);

}  // namespace zk
