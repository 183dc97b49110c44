#pragma once
// One running copy per settings file. Two copies that share a settings file would each
// rewrite it from their own memory when they close, and the last one to close would undo the
// other's confirmed edits; so the first copy to start holds a lock for as long as it runs,
// and a later start finds it held and leaves everything alone.
#include <string>

namespace zk {

class ProgramFolderLock {
 public:
  // Tries to take the lock of the settings file at `settingsPath` (which need not exist).
  explicit ProgramFolderLock(const std::string& settingsPath);
  ~ProgramFolderLock();
  ProgramFolderLock(const ProgramFolderLock&) = delete;
  ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

  // Another running copy holds the lock: this one must not touch the settings file.
  bool HeldElsewhere() const { return heldElsewhere_; }
  // Where the running copy listens for a request to come forward: a local socket path that
  // only the lock's holder creates.
  const std::string& MeetingPoint() const { return meetingPoint_; }

 private:
  int fd_ = -1;
  bool heldElsewhere_ = false;
  std::string meetingPoint_;
};

}  // namespace zk
