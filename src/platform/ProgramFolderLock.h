#pragma once
// One running copy per program folder. Two copies that share a settings file would each
// rewrite it from their own memory when they close, and the last one to close would undo the
// other's confirmed edits; so the first copy to start holds a lock on the folder itself for as
// long as it runs, and a later start finds it held and leaves everything alone. The lock
// belongs to the folder, not to the start's environment: whatever runtime folder, temporary
// folder or path a start has, the same folder gives the same lock.
#include <string>

namespace zk {

class ProgramFolderLock {
 public:
  // Tries to take the lock of the folder that holds the settings file at `settingsPath` (the
  // file need not exist).
  explicit ProgramFolderLock(const std::string& settingsPath);
  ~ProgramFolderLock();
  ProgramFolderLock(const ProgramFolderLock&) = delete;
  ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

  // Another running copy holds the lock: this one must not touch the settings file.
  bool HeldElsewhere() const { return heldElsewhere_; }
  // Tries once more to take a lock that was held elsewhere (its holder may have ended since);
  // returns !HeldElsewhere().
  bool TryAgain();
  // The name under which the running copy listens for a request to come forward: the same
  // for every start of the folder, whatever path or environment it was started with.
  const std::string& MeetingPoint() const { return meetingPoint_; }

 private:
  int fd_ = -1;
  bool heldElsewhere_ = false;
  std::string meetingPoint_;
};

}  // namespace zk
