#pragma once
// Qt widgets as the bodies of the platform's controls.
#include <memory>

#include "platform/Controls.h"

class QWidget;
class QFont;

namespace zk {

std::unique_ptr<ControlPeer> CreateQtPeer(TControl& control);
// The widget that shows `control` (for tests and for parenting).
QWidget* WidgetOf(const TControl& control);
QFont QtFontOf(const TFont& font);

}  // namespace zk
