// The floor for the start-up, memory and CPU figures: the least a Qt 6 Widgets program needs
// to show the same board. One window with nine group boxes of four labels each, laid out like
// the program's 333x249 client area with the same face and pixel sizes, and one one-second
// QTimer per box that counts its time text down. Nothing else: no settings, sound or hot keys.
// A left click on a box starts its timer, as on the program's panels, so that the same clicks
// drive both.
//   bench_floor [RUNNING=9] [exact] [flash]
// RUNNING: how many of the nine timers run from the start, 0 to 9. "exact": each timer keeps
// its own beat from its start (Qt::PreciseTimer, as the program's slots do) instead of Qt's
// default coarse timers, which may move a tick by up to 5 % to wake the process once for
// several timers. "flash": a running box also changes its colour every 200 ms, as a slot on a
// one-second repeat with flash does without end.
#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace {

QFont Face(int pixels) {
  QFont f;
  f.setFamilies({QStringLiteral("IPAexGothic"), QStringLiteral("IPAPGothic")});
  f.setStretch(88);
  f.setPixelSize(pixels);
  return f;
}

QString TimeText(int seconds) {
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

struct LabelPlace {
  int left, top, width, height, pixels;
  const char* text;
};

constexpr LabelPlace kLabels[] = {
    {8, 17, 74, 20, 16, "01:00:00"},
    {8, 38, 22, 14, 11, "点滅"},
    {39, 38, 11, 14, 11, "音"},
    {59, 38, 22, 14, 11, "繰返"},
};

// A box whose timer counts its time text down once started.
class Panel : public QGroupBox {
 public:
  Panel(const QString& caption, bool exact, bool flash, QWidget* parent)
      : QGroupBox(caption, parent), flash_(flash) {
    if (exact) timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { timeText_->setText(TimeText(--left_)); });
    flashTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&flashTimer_, &QTimer::timeout, [this] {
      QPalette colours = palette();
      lit_ = !lit_;
      colours.setColor(QPalette::Window, lit_ ? QColor(255, 128, 128) : QColor(255, 251, 240));
      setPalette(colours);
    });
    setAutoFillBackground(flash);
  }
  void SetTimeText(QLabel* label) { timeText_ = label; }
  void Start() {
    if (!timer_.isActive()) timer_.start(1000);
    if (flash_ && !flashTimer_.isActive()) flashTimer_.start(200);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) Start();
  }

 private:
  QTimer timer_;
  QTimer flashTimer_;
  bool flash_;
  bool lit_ = false;
  QLabel* timeText_ = nullptr;
  int left_ = 3600;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int running = argc > 1 ? std::clamp(std::atoi(argv[1]), 0, 9) : 9;
  bool exact = false, flash = false;
  for (int k = 2; k < argc; ++k) {
    exact = exact || QByteArray(argv[k]) == "exact";
    flash = flash || QByteArray(argv[k]) == "flash";
  }

  QWidget window;
  window.setWindowTitle(QStringLiteral("Floor board"));
  QPalette cream = window.palette();
  cream.setColor(QPalette::Window, QColor(255, 251, 240));
  window.setPalette(cream);
  window.setFont(Face(16));
  window.setFixedSize(333, 249);

  for (int n = 0; n < 9; ++n) {
    auto* box = new Panel(QStringLiteral("名称%1").arg(n + 1), exact, flash, &window);
    box->setGeometry(4 + 98 * (n % 3), 2 + 61 * (n / 3), 92, 60);
    box->setFont(Face(13));
    for (const LabelPlace& p : kLabels) {
      auto* label = new QLabel(QString::fromUtf8(p.text), box);
      label->setGeometry(p.left, p.top, p.width, p.height);
      label->setFont(Face(p.pixels));
      if (&p == kLabels) box->SetTimeText(label);
    }
    if (n < running) box->Start();
  }
  window.show();
  return app.exec();
}
