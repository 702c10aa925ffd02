// The stored-examination viewer on a 30-minute stress test in a real database, measured: the time
// from asking for the examination to its first screen painted (at 1920×1080, the rhythms stored by
// an earlier opening), the first opening's rhythm pass, and the redraw after a move by one screen
// (the view model told, the strip, the navigator and the ECG image redrawn and painted). Run it with
// QT_QPA_PLATFORM=offscreen or under a display:
//   QT_QPA_PLATFORM=offscreen build/bin/kalvo_viewer_measure [MINUTES]
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "../../model/exam_building.h"
#include "../measure_testing.h"
#include "fEcgViewerStatic.h"
#include "frmEcgImage.h"
#include "kvDb.h"
#include "kv_config.h"

namespace {

double Ms(const QElapsedTimer& t) {
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kv;
  const int minutes = argc > 1 ? std::atoi(argv[1]) : 30;
  QApplication app(argc, argv);
  const auto dir = testing::FreshMeasureFolder("kalvo-viewer-measure");
  TKVConfig config((dir / "kalvo.ini").string());
  gKVConfig = &config;
  TKvDb& db = testing::ConnectNewDatabase((dir / "viewer.fdb").string());
  // A stress test: 3 minutes of rest, then stages of 3 minutes from 50 W up, pressures rising.
  const int32_t exam = testing::AddExam(1, 160);
  const size_t samples = static_cast<size_t>(minutes) * 60 * 500;
  const TSmintM rec = testing::Tile(testing::ReadCsv12(testing::LudbRecording()), samples);
  testing::AddRecording(exam, rec, EncodeDate(2026, 12, 13) + EncodeTime(8, 0, 0, 0), [](int i) {
    const int stage = i / 36;  // 36 records of 5 s: 3 minutes
    return testing::TPieceOpts{stage == 0 ? 0 : 25 + 25 * stage, 120 + 5 * stage, 80};
  });
  db.GetFIBDatabase().DefaultTransaction().Commit();
  std::printf("examination: %d min, %zu samples of 12 leads\n", minutes, samples);

  const auto open = [&](double& firstScreenMs) {
    QElapsedTimer t;
    t.start();
    auto w = std::make_unique<TEcgViewerStaticF>();
    w->Init(exam);
    w->resize(1920, 1080);
    w->show();
    w->Image()->repaint();
    // With the screen's snapshot, which follows from the event loop.
    QApplication::processEvents();
    w->Image()->repaint();
    firstScreenMs = Ms(t);
    return w;
  };

  // First opening: the first screen, then the rhythm pass that follows the activation.
  double first = 0;
  {
    auto w = open(first);
    QElapsedTimer t;
    t.start();
    w->OnUpdateRhythms();
    std::printf("first opening: first screen %.1f ms, rhythm pass %.1f ms (%zu disturbances)\n", first, Ms(t),
                w->Model().GetRhythms().size());
  }
  // Later openings (rhythms stored): the best and the worst of five.
  std::vector<double> opens;
  for (int i = 0; i < 5; ++i) {
    double ms = 0;
    auto w = open(ms);
    w->OnUpdateRhythms();
    opens.push_back(ms);
  }
  std::sort(opens.begin(), opens.end());
  std::printf("opening to the first screen: median %.1f ms, max %.1f ms\n", opens[opens.size() / 2],
              opens.back());

  // Scrolling by a screen, forward through the examination at 25 mm/s.
  double dummy = 0;
  auto w = open(dummy);
  w->OnUpdateRhythms();
  std::vector<double> steps, follows;
  for (int i = 0; i < 100; ++i) {
    QElapsedTimer t;
    t.start();
    w->ScrollScreens(1);
    w->Image()->repaint();
    steps.push_back(Ms(t));
    // The screen's snapshot follows from the event loop: complexes, beat marks, heart rate.
    t.restart();
    QApplication::processEvents();
    w->Image()->repaint();
    follows.push_back(Ms(t));
  }
  const auto report = [](const char* what, std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    std::printf("%s: median %.2f ms, 90%% %.2f ms, max %.2f ms\n", what, v[v.size() / 2],
                v[v.size() * 9 / 10], v.back());
  };
  std::printf("scroll by a screen (%d samples at 25 mm/s, 1920x1080):\n",
              w->Model().GetGUIModel().GetVisibleEcgLen());
  report("  the screen redrawn and painted", steps);
  report("  then its snapshot (complexes, beats, heart rate) drawn and painted", follows);
  // Of that: the analysed snapshot of the screen's 15 s (the heart rate and the complexes).
  std::vector<double> photos;
  for (int i = 0; i < 50; ++i) {
    QElapsedTimer t;
    t.start();
    const IPhoto p = w->Model().CreatePhoto(i * 7500, 7500);
    photos.push_back(Ms(t));
  }
  std::sort(photos.begin(), photos.end());
  std::printf("  of which the screen's snapshot: median %.2f ms, max %.2f ms\n", photos[photos.size() / 2],
              photos.back());
  w.reset();
  TKvDb::DestroyThreadConn();
  gKVConfig = nullptr;
  return 0;
}
