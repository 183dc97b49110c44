#pragma once
// Small conversions shared by the Qt peers of forms and controls.
#include <QtCore/qnamespace.h>
#include <QColor>

#include "platform/Controls.h"

namespace zk {

inline QColor ToQColor(TColor c) {
  TColor rgb = ColorToRGB(c);
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

inline TMouseButton ToButton(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return TMouseButton::mbLeft;
    case Qt::RightButton:
      return TMouseButton::mbRight;
    default:
      return TMouseButton::mbMiddle;
  }
}

inline bool IsReportedButton(Qt::MouseButton b) {
  return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
}

}  // namespace zk
