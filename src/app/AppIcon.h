#pragma once
// The program's own icon, drawn at start-up: nothing to ship beside the executable.
#include <QIcon>

namespace zk {

QIcon ZelkitIcon();

}  // namespace zk
