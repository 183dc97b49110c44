#pragma once
// A media player body that lives in a loadable module: the module (and the libraries it
// brings) is loaded at the first Open, so a program start pays nothing for its sound
// backend, and a program that never plays anything never loads it.
#include <memory>
#include <string>

#include "platform/MediaDevice.h"

namespace zk {

// The one function a sound module exports: a new, closed player owned by the caller.
using CreateMediaDeviceFunction = MediaDevice* (*)();
inline constexpr const char* kCreateMediaDeviceSymbol = "ZelkitCreateMediaDevice";

// A player whose body comes from the module at `modulePath` (an absolute path, never looked up
// through the library search path). A module that cannot be loaded fails that Open with the
// loader's text, and the next Open tries again.
std::unique_ptr<MediaDevice> CreateModuleMediaDevice(std::string modulePath);

}  // namespace zk
