#pragma once
// One running copy per settings file. Two copies that share a settings file would each rewrite
// it from their own memory when they close, and the last one to close would undo the other's
// confirmed edits; so the first copy to start holds a lock named after its settings file for as
// long as it runs, and a later start finds it held and leaves everything alone. A renamed
// executable in the same folder has a settings file of its own and runs beside the original.
// The lock belongs to the folder and the file's name, not to the start's environment: whatever
// runtime folder, temporary folder or path a start has, the same settings file gives the same
// lock.
#include <string>

namespace zk {

class SettingsFileLock {
 public:
  // Tries to take the lock of the settings file at `settingsPath` (the file need not exist).
  explicit SettingsFileLock(const std::string& settingsPath);
  ~SettingsFileLock();
  SettingsFileLock(const SettingsFileLock&) = delete;
  SettingsFileLock& operator=(const SettingsFileLock&) = delete;

  // Another running copy holds the lock: this one must not touch the settings file.
  bool HeldElsewhere() const { return heldElsewhere_; }
  // Tries once more to take a lock that was held elsewhere (its holder may have ended since);
  // returns !HeldElsewhere().
  bool TryAgain();
  // The name under which the running copy listens for requests: the same for every start of
  // the settings file, whatever path or environment it was started with.
  const std::string& MeetingPoint() const { return meetingPoint_; }

 private:
  int fd_ = -1;
  long long place_ = 0;
  bool heldElsewhere_ = false;
  std::string meetingPoint_;
};

}  // namespace zk
