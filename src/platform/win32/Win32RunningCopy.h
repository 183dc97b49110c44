#pragma once
// One running copy per settings file. Two copies that share a settings file would each rewrite
// it from their own memory when they close, and the last one to close would undo the other's
// confirmed edits. So the first copy holds a mutex in the session's own namespace, named after
// the identity of its folder (the volume and the folder's file index: the same folder reached
// by another path, in another case, through a junction or a mapped drive is the same) and the
// settings file's name as the file system compares it (without regard to case); a renamed
// executable in the same folder has a settings file of its own and runs beside it. A later start
// finds the mutex held, sends the running copy one request (two numbers) through a message-only
// window of the same name, waits for its answer, and ends. This header keeps windows.h out of
// the program's entry.
#include <functional>
#include <string>

namespace zk {

class TForm;

class Win32RunningCopy {
 public:
  // Takes the lock of the settings file at `settingsPath`, unless another copy holds it.
  explicit Win32RunningCopy(const std::string& settingsPath);
  ~Win32RunningCopy();
  Win32RunningCopy(const Win32RunningCopy&) = delete;
  Win32RunningCopy& operator=(const Win32RunningCopy&) = delete;

  // Another running copy holds the lock: this one must not touch the settings file.
  bool HeldElsewhere() const { return heldElsewhere_; }
  // The name that the lock and the running copy's window share (for tests).
  const std::wstring& Key() const { return key_; }

  enum class Answer {
    Taken,     // the running copy checked the request and took it
    Refused,   // it refused the request
    Gone,      // it ended meanwhile, and this object holds the lock now
    NoAnswer,  // it holds the lock but did not answer in time
  };
  // For a later start: lets the running copy take the foreground and sends it the request
  // (`kind`, `slot`) once, waiting up to `waitMs` for it to listen (it may still be starting)
  // and to answer. Takes the lock instead as soon as the running copy has ended.
  Answer Ask(long long kind, long long slot, int waitMs = 5000);

  // Whether a request's two numbers make a request; runs as it comes.
  using Check = std::function<bool(long long kind, long long slot)>;
  // Carries out a request that passed the check; runs from the message loop, after the answer.
  using Take = std::function<void(long long kind, long long slot)>;
  // For the copy that holds the lock: answers each request of a later start, for as long as
  // this object lives or until StopListening.
  void Listen(Check check, Take take);
  // Hands a request to Take through the message loop, as if it had come from a later start.
  void TakeLater(long long kind, long long slot);
  // Answers nothing more: a copy that is going says so before its board goes. The lock stays
  // until this object goes.
  void StopListening();

  // What the message-only window runs.
  struct Handlers {
    Check check;
    Take take;
  };

 private:
  bool TryAgain();

  void* mutex_ = nullptr;   // HANDLE
  void* window_ = nullptr;  // HWND of the message-only window that takes the requests
  bool heldElsewhere_ = false;
  std::wstring key_;
  Handlers handlers_;
};

// Brings the form's window to the front, restored if it was minimised, and gives the focus to
// it, or to the dialog it has open.
void Win32BringToFront(TForm& form);

}  // namespace zk
