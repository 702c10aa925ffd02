// The whole workstation during a live stress test, measured: the live window at 1920×1080 with the
// trends window open, 12 leads at 25 mm/s from kalvo-devsim's serial electrocardiograph playing a
// LUDB recording, the protocol-2 ergometer, a real database. Prints the CPU time of this process
// over the measured span (percent of one core) and the longest gap of a 10 ms timer on the user-
// interface thread (a stall of the window). Run it under a display, e.g.
//   xvfb-run -s "-screen 0 1920x1080x24" build/bin/kalvo_live_measure [SECONDS]
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "../../device/bic_devsim_helpers.h"
#include "../../model/exam_building.h"
#include "../measure_testing.h"
#include "fChSSInfo.h"
#include "fEcgRTViewer.h"
#include "fbClient.h"
#include "frmBicLiveEcgControls.h"
#include "kv_config.h"
#include "uBicControlFactory.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The event loop for ms, as the program runs it (sleeping while nothing happens).
void Spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kv;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  QApplication app(argc, argv);
  const auto dir = testing::FreshMeasureFolder("kalvo-live-measure");
  TKVConfig config((dir / "kalvo.ini").string());
  gKVConfig = &config;
  int rc = 0;
  try {
    testing::TDevsim ecg({"serial", "--csv", testing::LudbRecording()});
    testing::TBicDevsim bic(2);
    config.SetEcgSource("serial_device_emulation");
    config.SetEcgPortName(ecg.Path());
    config.SetBicDeviceType(TBicControlFactory::kTypeVersion2);
    config.SetBicPortName(bic.Path());
    TKvDb& db = testing::ConnectNewDatabase((dir / "live.fdb").string());
    const int32_t exam = testing::AddExam(1, 180);
    testing::AddClassicProgram(901, {50}, 600);
    db.GetFIBDatabase().DefaultTransaction().Commit();
    {
      TEcgRTViewerF w({});
      w.Init(exam, 901);
      if (!w.TestDevices()) throw std::runtime_error("the devices did not answer");
      w.StartRecording();
      w.resize(1920, 1080);
      w.show();
      w.Trends()->Execute();
      while (w.Run().ReferenceSecondsMissing() > 0) Spin(200);
      Spin(1200);
      w.StressStrip()->btnStart->click();
      Spin(2000);
      // The measured span: CPU time of the process, and the gaps of a 10 ms timer.
      QElapsedTimer wall, tick;
      qint64 longest = 0;
      int over100 = 0;
      QTimer probe;
      probe.setInterval(10);
      QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 gap = tick.restart();
        longest = std::max(longest, gap);
        if (gap > 100) ++over100;
      });
      const double cpu0 = CpuSeconds();
      wall.start();
      tick.start();
      probe.start();
      Spin(seconds * 1000);
      probe.stop();
      const double cpu = CpuSeconds() - cpu0, span = wall.elapsed() / 1000.0;
      std::printf("measured: %.1f s of a stress test at %dx%d, trends window open\n", span, w.width(), w.height());
      std::printf("cpu: %.1f %% of one core (%.2f s)\n", 100.0 * cpu / span, cpu);
      std::printf("longest gap of the 10 ms timer: %lld ms; gaps over 100 ms: %d\n", static_cast<long long>(longest), over100);
      w.StopRecording();
    }
    TKvDb::DestroyThreadConn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalvo_live_measure: %s\n", e.what());
    rc = 1;
  }
  gKVConfig = nullptr;
  fb::Shutdown();
  return rc;
}
