// The stored-examination viewer on a 30-minute stress test in a real database, measured: the time
// from asking for the examination to its first screen painted (at 1920×1080, the rhythms stored by
// an earlier opening), the first opening (the window thread's part, then the rhythm pass aside
// until its rhythms arrive, with the longest stall of the window thread meanwhile, and the closing
// of a viewer part of the way through its pass), and the redraw after a move by one screen (the
// view model told, the strip, the navigator and the ECG image redrawn and painted). Run it with
// QT_QPA_PLATFORM=offscreen or under a display:
//   QT_QPA_PLATFORM=offscreen build/bin/kalvo_viewer_measure [MINUTES]
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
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

  // First opening: the first screen and the start of the rhythm pass that follows the activation
  // on the window thread; then the window thread serves its events until the rhythms arrive.
  double first = 0;
  TRhythmPointV found;
  {
    auto w = open(first);
    bool ended = false;
    QObject::connect(w.get(), &TEcgViewerStaticF::rhythmPassEnded, [&] { ended = true; });
    QElapsedTimer t;
    t.start();
    w->OnUpdateRhythms();
    const double start = Ms(t);
    double stall = 0;
    QElapsedTimer e;
    while (!ended) {
      e.start();
      QApplication::processEvents(QEventLoop::AllEvents);
      stall = std::max(stall, Ms(e));
      QThread::usleep(500);
    }
    std::printf("first opening on the window thread: first screen %.1f ms + starting the rhythm pass %.1f ms = %.1f ms\n",
                first, start, first + start);
    std::printf("first opening: the rhythms arrive %.1f ms after (%zu disturbances), the longest window-thread "
                "stall meanwhile %.1f ms\n",
                Ms(t), w->Model().GetRhythms().size(), stall);
    found = w->Model().GetRhythms();
  }
  // Closing a viewer whose pass is part of the way: the wait for its thread.
  {
    db.ExecSQL("update EXAMEN set UNRHYTHMS=null where ID=?", {exam});
    double ms = 0;
    auto w = open(ms);
    int percent = 0;
    QObject::connect(w.get(), &TEcgViewerStaticF::rhythmPassProgress, [&](int p) { percent = p; });
    w->OnUpdateRhythms();
    while (percent < 30 && w->RhythmPassRunning()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QElapsedTimer t;
    t.start();
    w.reset();
    const double closing = Ms(t);
    // The later openings find the list stored again.
    TExamDM::Update(exam, found);
    // The same closing without a pass, for comparison.
    w = open(ms);
    w->OnUpdateRhythms();
    t.restart();
    w.reset();
    std::printf("closing the viewer at %d %% of its pass: %.1f ms (without a pass: %.1f ms)\n", percent, closing,
                Ms(t));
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
