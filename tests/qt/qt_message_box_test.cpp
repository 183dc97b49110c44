// The real backend's message box on the test session's X server: what the box lays out for a
// text that looks like markup.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "platform/qt/QtBackend.h"

namespace zk {
namespace {

// Runs `inspect` on the box once it is up, then closes it with its OK button.
void WhileTheBoxIsOpen(const std::function<void(QMessageBox&)>& inspect) {
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    inspect(*box);
    box->button(QMessageBox::Ok)->click();
  });
  poll->start();
}

TEST(QtMessageBoxTest, ShowsMarkupLiterallyAndKeepsItsLineBreaks) {
  QtBackend backend;
  SetBackend(&backend);
  // A folder name that looks like markup, and the program's LF CR line break.
  const QString firstLine = QStringLiteral("フォルダ <b>mp3</b> の");
  bool inspected = false;
  WhileTheBoxIsOpen([&](QMessageBox& box) {
    inspected = true;
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const QFontMetrics metrics(label->font());
    const QSize laidOut = label->sizeHint();
    // Two lines, the first with its angle brackets drawn as characters.
    EXPECT_GE(laidOut.height(), 2 * metrics.lineSpacing());
    EXPECT_GE(laidOut.width(), metrics.horizontalAdvance(firstLine));
  });
  backend.ShowMessage("Zelkit", firstLine.toStdString() + "\n\r二行目", MessageIcon::None);
  EXPECT_TRUE(inspected);
  SetBackend(nullptr);
}

}  // namespace
}  // namespace zk
