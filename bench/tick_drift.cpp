// How far the nine countdowns stray from the monotonic clock: all nine slots on a one-second
// repeat on the real backend; every expiry's time is compared with start + k seconds.
//   bench_tick_drift [minutes=1]
// Prints, per minute, the largest stray of any slot, and per slot the figures at the end.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/Application.h"
#include "platform/qt/QtBackend.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  setenv("QT_XCB_NO_MITSHM", "1", 0);  // painting as the program paints (src/app/main.cpp)
  QApplication app(argc, argv);
  const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  zk::QtBackend backend;
  zk::SetBackend(&backend);
  const auto folder = std::filesystem::temp_directory_path() / "zelkit-tick-drift";
  std::filesystem::create_directories(folder);
  zk::Application().SetExeName((folder / "Zelkit").string());

  auto form = std::make_unique<zk::TForm1>();
  QElapsedTimer clock;
  std::vector<std::vector<qint64>> ticks(10);  // ns since the start, per slot
  for (int n = 1; n <= 9; ++n) {
    form->cb_Sec0[n] = 1;
    form->ch_Repeat0[n] = zk::kTrue;
    zk::TTimer& timer = form->tmCntDwn(n);
    timer.OnTimer = [&, n](zk::TTimer& t) {
      ticks[n].push_back(clock.nsecsElapsed());
      form->tmCntDwn1Timer(t);
    };
  }
  form->Show();
  clock.start();
  std::vector<qint64> started(10);
  for (int n = 1; n <= 9; ++n) {
    started[n] = clock.nsecsElapsed();
    form->TryStartTimer(n);
  }

  auto stray = [&](int n, size_t k) {  // ms, expiry k against start + (k+1) s
    return (ticks[n][k] - started[n]) / 1e6 - 1000.0 * static_cast<double>(k + 1);
  };
  int minute = 0;
  QTimer report;
  QObject::connect(&report, &QTimer::timeout, [&] {
    ++minute;
    double worst = 0;
    for (int n = 1; n <= 9; ++n)
      if (!ticks[n].empty()) worst = std::max(worst, std::abs(stray(n, ticks[n].size() - 1)));
    std::printf("minute %2d: largest stray of the latest expiry %.2f ms\n", minute, worst);
    std::fflush(stdout);
    if (minute == minutes) app.quit();
  });
  // Half a second off the slots' beat: a report in the same pass as the minute's last expiries
  // (whose handling is queued) would quit before they are handled and counted.
  QTimer::singleShot(500, &report, [&] { report.start(60000); });
  app.exec();

  std::printf("\nslot  expiries  last stray ms  max |stray| ms  mean stray ms\n");
  for (int n = 1; n <= 9; ++n) {
    double maxAbs = 0, sum = 0;
    for (size_t k = 0; k < ticks[n].size(); ++k) {
      maxAbs = std::max(maxAbs, std::abs(stray(n, k)));
      sum += stray(n, k);
    }
    std::printf("%4d  %8zu  %13.2f  %14.2f  %13.2f\n", n, ticks[n].size(),
                stray(n, ticks[n].size() - 1), maxAbs, sum / ticks[n].size());
  }
  form.reset();
  std::filesystem::remove_all(folder);
  return 0;
}
