#pragma once
// The top-level window peer: a Qt widget framed by the window manager.
#include <memory>

#include "platform/Form.h"

class QWidget;

namespace zk {

std::unique_ptr<FormPeer> CreateQtFormPeer(TForm& form);
// The window of a peer made by CreateQtFormPeer; nullptr for any other peer.
QWidget* QtFormWidgetOf(ControlPeer* peer);

}  // namespace zk
