#pragma once
// The Win32 peers of the controls inside a form: panels of our own window class, STATIC labels,
// BUTTON buttons and check boxes, COMBOBOX drop-down lists and EDIT boxes.
#include <memory>

#include "platform/Controls.h"

namespace zk::win32 {

std::unique_ptr<ControlPeer> CreateControlPeer(TControl& control);

}  // namespace zk::win32
