// The real backend's single-line edit: a paste of several lines keeps the first line, in the
// control and in the box the user sees.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include "platform/Form.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/QtPeers.h"

namespace zk {
namespace {

TEST(QtEditTest, APasteOfSeveralLinesKeepsTheFirstLineInTheControlAndOnScreen) {
  QtBackend backend;
  SetBackend(&backend);
  {
    TForm form(nullptr, "Form9");
    form.SetClientSize(272, 100);
    auto* edit = form.Make<TEdit>(&form, "edt_TimerName");
    edit->SetBounds(70, 46, 152, 27);
    form.Show();
    auto* box = qobject_cast<QLineEdit*>(WidgetOf(*edit));
    ASSERT_NE(box, nullptr);
    for (const char* pasted : {"Tea\r\nbreak", "[Data6]\ncb_Hr0=99", "lone\rcr"}) {
      SCOPED_TRACE(pasted);
      box->clear();
      QApplication::clipboard()->setText(QString::fromUtf8(pasted));
      box->paste();
      const std::string firstLine = FirstLine(pasted);
      EXPECT_EQ(edit->Text(), firstLine);
      EXPECT_EQ(box->text().toStdString(), firstLine);
      // Typing goes on after the kept line.
      box->end(false);
      box->insert(QStringLiteral("!"));
      EXPECT_EQ(edit->Text(), firstLine + "!");
    }
  }
  SetBackend(nullptr);
}

}  // namespace
}  // namespace zk
