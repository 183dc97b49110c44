#pragma once
// The Win32 peer of a form: a top-level window of our own class.
#include <memory>

#include "platform/Form.h"

namespace zk::win32 {

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form);

}  // namespace zk::win32
