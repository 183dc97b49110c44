/*
 * Draws the board in small with QPainter at six sizes, from 16 to 128 pixels, and puts them all
 * into one QIcon. Every length is a fraction of the size, so the same drawing holds at each size.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace zk {
namespace {

// The board in small: a cream plate with three by three slot panels, the first one running.
QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);

  // The plate's outline is a sixteenth of the size, 2 px at 32; the plate is inset by half of it
  // so that the stroke stays inside the pixmap.
  const qreal edge = size / 16.0;
  const QRectF plate(edge / 2, edge / 2, size - edge, size - edge);
  p.setPen(QPen(QColor(0x8C, 0x7B, 0x5E), edge));
  p.setBrush(QColor(255, 251, 240));
  p.drawRoundedRect(plate, size / 6.0, size / 6.0);

  const qreal margin = size * 0.16, gap = size * 0.06;
  // Three tiles and two gaps fill what the margins leave: at 64 px the margin is 10.24, the gap
  // 3.84 and a tile about 11.9.
  const qreal tile = (size - 2 * margin - 2 * gap) / 3;
  for (int n = 0; n < 9; ++n) {
    const QRectF r(margin + (n % 3) * (tile + gap), margin + (n / 3) * (tile + gap), tile, tile);
    const bool running = n == 0;
    p.setPen(QPen(running ? QColor(0x1F, 0x6F, 0x6F) : QColor(0x70, 0x70, 0x70), edge / 2));
    p.setBrush(running ? QColor(0x5F, 0xD3, 0xD3) : QColor(0xD0, 0xD0, 0xD0));
    p.drawRoundedRect(r, tile / 5, tile / 5);
    // The hand is drawn only from 32 px up, where a tile is about 6 px; at 24 px a tile is under
    // 4.5 px.
    if (running && size >= 32) {
      // A clock hand on the running panel.
      p.setPen(QPen(QColor(0x1F, 0x4F, 0x4F), edge * 0.8, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(r.center(), r.center() + QPointF(0, -tile * 0.32));
      p.drawLine(r.center(), r.center() + QPointF(tile * 0.25, 0));
    }
  }
  return pixmap;
}

}  // namespace

QIcon ZelkitIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(DrawIcon(size));
  return icon;
}

}  // namespace zk
