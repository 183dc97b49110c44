// The real backend's drop-down lists on the test session's X server: an opened list drops down
// below its box and shows the designed number of rows, however long the list is.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <string>

#include "platform/Form.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/QtPeers.h"

namespace zk {
namespace {

class QtComboBoxTest : public ::testing::Test {
 protected:
  QtComboBoxTest() { SetBackend(&backend_); }
  ~QtComboBoxTest() override { SetBackend(nullptr); }

  template <typename Done>
  static bool PumpUntil(Done done) {
    QDeadlineTimer deadline(5000);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  QtBackend backend_;
};

TEST_F(QtComboBoxTest, OpensBelowTheBoxWithItsDesignedRows) {
  for (int rows : {8, 16}) {
    SCOPED_TRACE(rows);
    TForm form(nullptr, "Form9");
    form.SetClientSize(272, 200);
    form.SetBounds(100, 100, form.Width(), form.Height());
    auto* list = form.Make<TComboBox>(&form, "cb_Min");
    list->SetBounds(135, 20, 43, 27);
    list->SetDropDownCount(rows);
    for (int i = 0; i < 60; ++i) list->AddItem(std::to_string(i));
    list->SetItemIndex(30);
    form.Show();
    auto* box = qobject_cast<QComboBox*>(WidgetOf(*list));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return box->isVisible(); }));

    box->showPopup();
    QWidget* popup = box->view()->window();
    ASSERT_TRUE(PumpUntil([&] { return popup->isVisible(); }));
    const int rowHeight = box->view()->sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    EXPECT_EQ(box->view()->viewport()->height() / rowHeight, rows);
    // The list hangs from the box's lower edge instead of lying over the box.
    const int boxBottom = box->mapToGlobal(QPoint(0, box->height())).y();
    EXPECT_GE(popup->geometry().top(), boxBottom - 1);
    box->hidePopup();
  }
}

}  // namespace
}  // namespace zk
