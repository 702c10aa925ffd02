// The ECG frames on an off-screen display: the live sweep fed by a real recording through the file
// source and the live storage, the stored frame with its panels, drag and rulers; the user-interface
// dispatcher that serves the storage's hand-overs.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <fstream>
#include <thread>

#include "../model/exam_building.h"
#include "../render/render_testing.h"
#include "frmEcgImage.h"
#include "uBaseEcgStorage.h"
#include "uDataFlowTracker.h"
#include "uFileEcgSource.h"
#include "uQtUiDispatcher.h"

namespace {

// ---- the dispatcher ----

TEST(QtUiDispatcher, RunsAWorkersHandOverOnTheEventLoopThread) {
  kv::TQtUiDispatcher ui;
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  std::thread worker([&] {
    ui.Invoke([&] { ranOn = std::this_thread::get_id(); });
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(QtUiDispatcher, AUserInterfaceThreadWaitingForAWorkerServesItsHandOver) {
  // The shape of a stop: the interface thread waits for a worker (no event loop), and the worker
  // waits in Invoke. A blocking queued connection would hang here.
  kv::TQtUiDispatcher ui;
  std::atomic<bool> done{false};
  int value = 0;
  std::thread worker([&] {
    ui.Invoke([&] { value = 42; });
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < until) {
    ui.ServePending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(value, 42);
  QTest::qWait(10);  // the wake-up, now with nothing to do
  EXPECT_EQ(ui.QueuedCount(), 0u);
}

TEST(QtUiDispatcher, AFailureOfTheWorkReachesTheWorker) {
  kv::TQtUiDispatcher ui;
  std::atomic<bool> done{false};
  std::string message;
  std::thread worker([&] {
    try {
      ui.Invoke([] { throw std::runtime_error("save failed"); });
    } catch (const std::exception& e) {
      message = e.what();
    }
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_EQ(message, "save failed");
  int direct = 0;
  ui.Invoke([&] { direct = 1; });  // on the interface thread itself: at once
  EXPECT_EQ(direct, 1);
}

// ---- the live frame ----

struct TDrawCount {
  kv::TEcgImageRTFrame* Frame = nullptr;
  std::atomic<int64_t> Samples{0};
  static void Callback(void* context, const kv::TSmintM& block, kv::TDateTime time) {
    auto* c = static_cast<TDrawCount*>(context);
    c->Samples += static_cast<int64_t>(block.front().size());
    kv::TEcgImageRTFrame::DrawCallback(c->Frame, block, time);
  }
};

TEST(LiveFrame, TheRecordingSweepsAt25MmPerSecondAndEverySampleIsDrawnOnce) {
  // The shared recording, repeated to the 30 s the file source plays.
  QTemporaryDir dir;
  const std::string csv = dir.filePath("ludb.csv").toStdString();
  {
    const kv::TSmintM rec = kv::testing::Tile(kv::testing::ReadCsv12(kv::testing::LudbRecording()), 15000);
    std::ofstream out(csv);
    for (size_t i = 0; i < rec[0].size(); ++i)
      for (size_t l = 0; l < 12; ++l) out << rec[l][i] << (l == 11 ? '\n' : ';');
  }
  kv::TFileEcgSource source;
  source.Connect(csv);
  auto ui = std::make_shared<kv::TQtUiDispatcher>();
  kv::TBaseEcgStorage storage(ui);
  storage.SetCapacity(30 * 500);
  storage.SetEcgNature(kv::TEcgNature::Twelve());

  kv::TExamModel model;
  model.SetIsLive(true);
  auto& g = model.GetGUIModel();
  g.SetIsRealTime(true);
  g.SetExamType(1);
  g.SetEcgSpeed(25);
  g.SetEcgAmpl(10);
  kv::TEcgImageRTFrame frame;
  frame.resize(1400, 800);
  frame.AssignModel(&model);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const kv::TPxRect area = frame.Image().EcgRect();
  const double pps = frame.Image().Scale().GetPixelsPerSample();

  TDrawCount count;
  count.Frame = &frame;
  kv::TDataFlowTracker::Instance().Reset();
  storage.AssignDrawCallback(&TDrawCount::Callback, &count);
  source.Start(&kv::TBaseEcgStorage::AddPacketCallback, &storage);
  storage.StartEcgCollecting();
  QTest::qWait(10000);
  source.Stop();
  storage.StopEcgCollecting();
  QTest::qWait(100);  // the last repaint

  const int64_t drawn = count.Samples;
  ASSERT_GT(drawn, 2000) << "the draw thread fed the frame";
  EXPECT_EQ(frame.Live().GetDrawnSamples(), drawn);
  EXPECT_EQ(kv::TDataFlowTracker::Instance().GetCounts().Drawed, drawn);
  const kv::TEcgStorageCounters c = storage.GetCounters();
  // Filtered samples are either drawn or still waiting, but for the one block the draw thread may
  // have taken up when the stop came.
  const int64_t filtered = kv::TDataFlowTracker::Instance().GetCounts().Filtered;
  EXPECT_TRUE(filtered - (drawn + c.UndrawnCount) == 0 || filtered - (drawn + c.UndrawnCount) == 20)
      << filtered << " filtered, " << drawn << " drawn, " << c.UndrawnCount << " waiting";
  // Where 25 mm/s puts the sweep after the samples drawn (less than one screen here).
  ASSERT_LT(drawn * pps, area.Width());
  EXPECT_NEAR(frame.Live().GetSweepX(), drawn * pps, 1e-6);
  // And on the screen: the rightmost pixel of the trace.
  const QImage shown = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // A stress test before its initial snapshot is drawn in the initial-complex colour, readable on
  // the paper.
  const QRgb trace = kv::BgrToColor(kv::ReadableOn(kv::TEcgColors{}.FirstMediane, kv::TEcgColors{}.EcgBack)).rgb();
  int rightmost = -1;
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x)
      if (shown.pixel(x, y) == trace) rightmost = std::max(rightmost, x);
  EXPECT_NEAR(rightmost, area.Left + drawn * pps, 2);
  kv::testing::SaveScreenshot(shown, "frame_live_10s");
}

// ---- the stored frame ----

// The recording in memory with its snapshots.
class TRecordingData : public kv::IEcgImageData {
 public:
  TRecordingData() : FData(kv::testing::ReadCsv12(kv::testing::LudbRecording())) {}
  int32_t Length() const override { return static_cast<int32_t>(FData[0].size()); }
  int16_t Sample(int lead, int32_t pos) const override { return FData[static_cast<size_t>(lead)][static_cast<size_t>(pos)]; }
  void SureLoaded(int32_t, int32_t) override {}
  kv::IPhoto InitPhoto() override { return Init; }
  kv::IPhoto CurrPhoto() override { return Curr; }
  kv::TRhythmPointV RhythmsInRange(int32_t, int32_t) const override { return {}; }
  kv::IPhoto Photo(int32_t pos, int32_t len) const {
    kv::TSmintM part(FData.size());
    for (size_t l = 0; l < FData.size(); ++l) part[l].assign(FData[l].begin() + pos, FData[l].begin() + pos + len);
    kv::IPhoto p = kv::TPhoto::Create();
    p->InitNature(kv::TEcgNature::Twelve());
    p->InitByReadEcg(part);
    p->Calculate();
    return p;
  }
  kv::IPhoto Init, Curr;

 private:
  kv::TSmintM FData;
};

struct StoredFrame {
  kv::TExamModel model;
  TRecordingData data;
  kv::TEcgImageStaticFrame frame;
  StoredFrame() {
    data.Init = data.Photo(0, 5000);
    data.Curr = data.Photo(0, 5000);
    auto& g = model.GetGUIModel();
    g.SetExamType(1);
    g.SetEcgSpeed(25);
    g.SetEcgAmpl(10);
    frame.Static().SetData(&data);
    frame.resize(1600, 900);
    frame.AssignModel(&model);
    frame.show();
  }
};

TEST(StoredFrame, ShowsTheEcgWithItsPanelsAndAnStAlarm) {
  StoredFrame s;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.frame));
  ASSERT_TRUE(s.data.Curr->IsCalculated());
  kv::testing::SaveScreenshot(s.frame.grab().toImage(), "frame_static");
  // A maroon mark over every beat of the current snapshot.
  {
    const QImage pic = s.frame.Image().Picture();
    const kv::TPxRect a = s.frame.Image().EcgRect();
    const double pps = s.frame.Image().Scale().GetPixelsPerSample();
    const kv::TIntV beats = s.data.Curr->GetChSS().RPos;
    ASSERT_FALSE(beats.empty());
    for (int32_t b : beats)
      EXPECT_EQ(pic.pixel(a.Left + static_cast<int>(std::lround(b * pps)), 10), QColor(128, 0, 0).rgb()) << b;
  }
  // The current snapshot's ST at point I 0.3 mV below the reference in every lead.
  kv::TFRD frd = s.data.Curr->GetFrd();
  for (auto& m : frd.Measures) m.AmplST -= 3;
  s.data.Curr->InitFrd(frd);
  s.frame.Image().DrawPicks(s.data.Init, s.data.Curr);
  const QImage pic = s.frame.Image().Picture();
  const kv::TPxRect c = s.frame.Image().CRect();
  EXPECT_GT(kv::testing::CountColor(pic, kv::TEcgColors{}.Alarm, c.ToQRect()), 2 * (c.Width() + c.Height()));
  kv::testing::SaveScreenshot(pic, "frame_static_st_alarm");
  kv::testing::SaveScreenshot(pic.copy(c.ToQRect()), "panel_complex_st_alarm");
  kv::testing::SaveScreenshot(pic.copy(s.frame.Image().MRect().ToQRect()), "panel_averaged_st_alarm");
}

TEST(StoredFrame, DragsAndMeasuresWithTheMouseAndAsksForThePopups) {
  StoredFrame s;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.frame));
  auto& g = s.model.GetGUIModel();
  const kv::TPxRect a = s.frame.Image().EcgRect();
  const int y = (a.Top + a.Bottom) / 2;
  // Dragged far to the left: the last screen of the recording; far to the right: its start.
  QTest::mousePress(&s.frame, Qt::LeftButton, {}, QPoint(a.Left + 600, y));
  QTest::mouseMove(&s.frame, QPoint(a.Left + 10, y));
  QTest::mouseRelease(&s.frame, Qt::LeftButton, {}, QPoint(a.Left + 10, y));
  EXPECT_EQ(g.GetEcgPosition(), std::max(0, 5000 - g.GetVisibleEcgLen() - 1));
  QTest::mousePress(&s.frame, Qt::LeftButton, {}, QPoint(a.Left + 10, y));
  QTest::mouseMove(&s.frame, QPoint(a.Left + 600, y));
  QTest::mouseRelease(&s.frame, Qt::LeftButton, {}, QPoint(a.Left + 600, y));
  EXPECT_EQ(g.GetEcgPosition(), 0);
  // A time ruler with Ctrl over 1000 samples: 2 s.
  const double pps = s.frame.Image().Scale().GetPixelsPerSample();
  const int len = static_cast<int>(std::lround(1000 * pps));
  QTest::mousePress(&s.frame, Qt::LeftButton, Qt::ControlModifier, QPoint(a.Left + 100, y));
  QTest::mouseMove(&s.frame, QPoint(a.Left + 100 + len, y));
  QTest::mouseRelease(&s.frame, Qt::LeftButton, Qt::ControlModifier, QPoint(a.Left + 100 + len, y));
  ASSERT_EQ(s.frame.Rulers().GetActiveCount(), 1);
  EXPECT_EQ(s.frame.Rulers().GetDist(0), "2.00 сек");
  kv::testing::SaveScreenshot(s.frame.grab().toImage(), "frame_static_ruler");
  // Any other press clears the rulers; right presses ask for the popups.
  QSignalSpy leads(&s.frame, &kv::TEcgImageBaseFrame::leadGroupEditorRequested);
  QSignalSpy chooser(&s.frame, &kv::TEcgImageBaseFrame::leadChooserRequested);
  QSignalSpy mleads(&s.frame, &kv::TEcgImageBaseFrame::mLeadGroupEditorRequested);
  QTest::mouseClick(&s.frame, Qt::RightButton, {}, QPoint(a.Left + 50, y));
  EXPECT_EQ(s.frame.Rulers().GetActiveCount(), 0);
  QTest::mouseClick(&s.frame, Qt::RightButton, {}, QPoint(s.frame.Image().CRect().Left + 20, y));
  QTest::mouseClick(&s.frame, Qt::RightButton, {}, QPoint(20, y));
  EXPECT_EQ(leads.count(), 1);
  EXPECT_EQ(chooser.count(), 1);
  EXPECT_EQ(mleads.count(), 1);
}

}  // namespace

namespace {

// The averaged-complex panel of twelve leads: every complex stays in its own row, all at one scale
// that the panel writes in its corner; no R peak runs into the row above.
TEST(StoredFrame, AveragedComplexesStayInTheirRows) {
  StoredFrame s;
  s.model.GetGUIModel().SetMEnabled(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.frame));
  s.frame.Image().DrawPicks(s.data.Init, s.data.Curr);
  const QImage pic = s.frame.Image().Picture();
  const kv::TPxRect m = s.frame.Image().MRect();
  const int rowH = m.Height() / 12;
  ASSERT_GT(rowH, 20);
  kv::testing::SaveScreenshot(pic.copy(m.ToQRect()), "panel_averaged_fitted");
  // The curves (black) left of the texts of each column; none within 2 px of a row's edge.
  const int colW = m.Width() / 2;
  int crossings = 0;
  for (int row = 0; row <= 12; ++row) {
    const int edge = m.Top + row * rowH;
    for (int y = std::max(m.Top, edge - 1); y <= std::min(m.Bottom - 1, edge + 1); ++y)
      for (int col = 0; col < 2; ++col)
        for (int x = m.Left + col * colW + 5; x < m.Left + (col + 1) * colW - 5 - 40; ++x)
          crossings += pic.pixel(x, y) == QColor(Qt::black).rgb() ? 1 : 0;
  }
  EXPECT_EQ(crossings, 0) << "a complex leaves its row";
  // The scale written is the one drawn, lower than the cells' width would give.
  const double mmPerMv = s.frame.Image().MPanelMmPerMv();
  EXPECT_GT(mmPerMv, 0);
  const double widthScale = (colW - 10 - 40) / 500.0;
  EXPECT_LT(mmPerMv, s.frame.Image().PanelMmPerMv(static_cast<float>(widthScale)));
}

}  // namespace
