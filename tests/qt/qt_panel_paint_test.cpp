// A timer panel on the real backend paints once for each change of its time text or colour:
// at once, before the change returns (the window must show the new time without waiting for the
// event loop), and not a second time afterwards for the same change. A new time text alone
// repaints only where it changed: the panel's other labels are not drawn again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <functional>

#include "platform/Color.h"
#include "platform/Form.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/QtPeers.h"

namespace zk {
namespace {

class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

void PumpFor(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(QtPanelPaintTest, EachChangedPanelPaintsOncePerTickBeforeTheChangeReturns) {
  QtBackend backend;
  SetBackend(&backend);
  {
    TForm form(nullptr, "Form1");
    form.SetClientSize(200, 120);
    auto* panel = form.Make<TGroupBox>(&form, "gb_1");
    panel->SetBounds(8, 8, 180, 100);
    panel->SetCaption("Timer1");
    auto* time = form.Make<TLabel>(panel, "lbl_TM1");
    time->SetBounds(10, 30, 150, 40);
    time->SetCaption("00:00:10");
    auto* name = form.Make<TLabel>(panel, "lbl_Name1");
    name->SetBounds(10, 75, 150, 20);
    name->SetCaption("Tea");
    form.Show();
    QWindow* window = WidgetOf(form)->windowHandle();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return window->isExposed(); }));
    PumpFor(300);

    PaintCounter panelPaints(WidgetOf(*panel));
    PaintCounter timePaints(WidgetOf(*time));
    PaintCounter namePaints(WidgetOf(*name));
    // The changes a countdown tick, a start and a flash step make, each followed by Update().
    struct Tick {
      const char* what;
      std::function<void()> change;
      int timePaints;  // a label whose text is unchanged is painted with its panel's colour
      int namePaints;
    };
    int second = 9;
    bool bright = false;
    const Tick ticks[] = {
        {"time text", [&] { time->SetCaption("00:00:0" + std::to_string(second--)); }, 1, 0},
        {"time text and colour",
         [&] {
           time->SetCaption("00:00:0" + std::to_string(second--));
           panel->SetColor((bright = !bright) ? RGB(0xAF, 0xEE, 0xEE) : RGB(0xFF, 0xFF, 0xE0));
         },
         1, 1},
        {"colour", [&] { panel->SetColor((bright = !bright) ? RGB(0xFF, 0, 0) : RGB(0, 0, 0xFF)); },
         1, 1},
    };
    for (const Tick& tick : ticks) {
      SCOPED_TRACE(tick.what);
      for (int round = 0; round < 3; ++round) {
        panelPaints.count = 0;
        timePaints.count = 0;
        namePaints.count = 0;
        tick.change();
        panel->Update();
        EXPECT_EQ(panelPaints.count, 1) << "the panel paints at once";
        EXPECT_EQ(timePaints.count, tick.timePaints) << "its time text with it";
        EXPECT_EQ(namePaints.count, tick.namePaints) << "an unchanged label only with a new colour";
        PumpFor(150);
        EXPECT_EQ(panelPaints.count, 1) << "and not again for the same change";
        EXPECT_EQ(timePaints.count, tick.timePaints);
        EXPECT_EQ(namePaints.count, tick.namePaints);
      }
    }
  }
  SetBackend(nullptr);
}

}  // namespace
}  // namespace zk
