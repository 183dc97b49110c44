#pragma once
// The backend's body of a media player: one audio file opened by its local path.
#include <string>

namespace zk {

class MediaDevice {
 public:
  virtual ~MediaDevice() = default;
  // Opens the file at `path` (a local file path, never a URI) and returns when it is ready
  // to play. Throws zk::Exception with the media layer's text when it cannot be opened.
  virtual void Open(const std::string& path) = 0;
  // Starts playback from the beginning and returns at once. A backend that finds out only
  // here that the file does not play throws zk::Exception with the media layer's text.
  virtual void Play() = 0;
  // Stops playback at once and leaves the device closed. Does nothing when nothing is open.
  // A backend may keep what it prepared for the file, so that opening the same file again
  // while it is unchanged on disk is quick; a changed or missing file is opened afresh.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

}  // namespace zk
