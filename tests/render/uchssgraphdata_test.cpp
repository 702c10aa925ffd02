// The data of the trends graph: the rules for power steps, the initial rate level and the value
// axes, the stored heart-rate trend read back, pushes from other threads, and the picture of a
// stress test whose stage goes above 300 W.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>

#include "render_testing.h"
#include "uChSSGraphData.h"
#include "uChSSMiddleMaker.h"
#include "uStreamHelper.h"

namespace {

using G = kv::TChSSGraphData;
// Times are pushed as fractions of a day, while the chart reads them back in seconds (TimeMin is
// -5 after a push at -5 s).
constexpr double kDay = 86400;

kv::TPowerPoint Power(int watts, double sec) {
  return kv::CreatePowerPoint(watts, sec / kDay);
}

TEST(ChSSGraphData, RulesOfTheSeriesAndAxes) {
  // Each row gives the pushes, then the series size and axis maxima expected after Drain.
  struct Case {
    const char* name;
    std::vector<int> rates;                      // one a second from 0 s
    std::vector<std::pair<int, double>> powers;  // watts, seconds
    int pressure;                                // systolic, 0: none
    size_t powerPoints;
    // An initialLevel of -1 means the level is computed below from the first five rates; otherwise
    // it is the default of 60.
    int initialLevel, rateMax, powerMax;
  };
  // Power steps only count when they change: 100, 100, 150 gives 2 points, and 100, 150, 100, 100
  // gives 3. The rate axis rounds up in 50s and stops at 300: 180 gives 200, while 260 and 350
  // both give 300.
  const Case cases[] = {
      {"repeated power dropped", {}, {{100, 0}, {100, 60}, {150, 120}}, 0, 2, 60, 100, 150},
      {"same power at a later stage kept",
       {},
       {{100, 0}, {150, 60}, {100, 120}, {100, 180}},
       0,
       3,
       60,
       100,
       150},
      {"fewer than five rates: no level", {70, 72, 74, 76}, {}, 0, 0, 60, 100, 100},
      {"five rates set the level", {70, 72, 90, 71, 70}, {}, 0, 0, -1, 100, 100},
      {"later rates do not move it", {70, 72, 90, 71, 70, 180, 180, 180}, {}, 0, 0, -1, 200, 100},
      {"rate axis in steps of 50 up to 300", {350}, {}, 0, 0, 60, 300, 100},
      {"rate 260 gives 300", {260}, {}, 0, 0, 60, 300, 100},
      {"pressure widens the rate axis", {}, {}, 160, 0, 60, 200, 100},
      {"power above 300 has room", {}, {{0, 0}, {350, 60}, {400, 120}}, 0, 3, 60, 100, 400},
      {"power 420", {}, {{420, 0}}, 0, 1, 60, 100, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    G g;
    kv::TChSSPointArrOld rates;
    // Rate i is stamped at i seconds.
    for (size_t i = 0; i < c.rates.size(); ++i) rates.push_back(kv::CreateChSSPointOld(c.rates[i], int(i)));
    for (const auto& r : rates) g.Push(r);
    for (const auto& [w, s] : c.powers) g.Push(Power(w, s));
    // The pressure point sits at 30 s, with diastolic 80.
    if (c.pressure) g.Push(kv::CreateArterialPressurePoint(c.pressure, 80, 30 / kDay));
    // Drain moves the queued pushes into the series; before it they are not there (see the thread
    // test).
    g.Drain();
    EXPECT_EQ(g.Series(G::sPower).Points.size(), c.powerPoints);
    EXPECT_EQ(g.Series(G::sPowerArea).Points.size(), c.powerPoints);
    int level = c.initialLevel;
    // Every row with -1 has at least five rates, so c.rates[0..4] is in range. The level is the
    // extended middle of those five, with parameter 3.
    if (level < 0) {
      kv::TSmintV first;
      for (size_t i = 0; i < 5; ++i) first.push_back(static_cast<int16_t>(c.rates[i]));
      level = kv::TChSSMiddleMaker::GetExtMiddleSum(first, 3);
    }
    EXPECT_EQ(g.InitialLevel(), level);
    // The initial-level series carries the level as its first point.
    EXPECT_EQ(g.Series(G::sInitialLevel).Points.at(0).V, level);
    EXPECT_EQ(g.Chart().Axis(G::aRate).Max, c.rateMax);
    EXPECT_EQ(g.Chart().Axis(G::aPower).Max, c.powerMax);
  }
}

TEST(ChSSGraphData, LabelsTimeAxisLoadEndAndClear) {
  G g;
  g.Push(kv::CreateArterialPressurePoint(120, 80, 10 / kDay));
  g.Push(kv::CreateArterialPressurePoint(140, 85, 70 / kDay));
  g.Push(Power(0, -5));
  g.Push(Power(100, 0));
  g.Push(Power(0, 90));
  g.Drain();
  const auto& bp = g.Series(G::sPressure);
  // Two pressure pushes yield four points; their labels sit at indices 0 and 2.
  ASSERT_EQ(bp.Points.size(), 4u);
  EXPECT_EQ(bp.Labels[0].text(), ".   120/80");
  EXPECT_EQ(bp.Labels[2].text(), "140/85");
  EXPECT_EQ(g.Series(G::sPower).Labels[1].text(), "100 Вт");
  // The 0 W step gets a blank label and the 100 W step gets its wattage.
  EXPECT_EQ(g.Series(G::sPower).Labels[0].text(), " ");
  EXPECT_DOUBLE_EQ(g.Chart().TimeMin(), -5);
  EXPECT_DOUBLE_EQ(g.Chart().TimeMax(), 100);  // the latest time + 10 s
  // LoadEnd is the time of the 0 W step after the load, which is 90 s here.
  ASSERT_TRUE(g.LoadEnd());
  EXPECT_NEAR(*g.LoadEnd(), 90, 1e-6);

  g.SetMaxLevel(170);
  // Clear drops the 170 set above, back to 60. It also shrinks the time axis to 0.001 and forgets
  // the load end.
  g.Clear();
  EXPECT_EQ(g.MaxLevel(), 60);
  EXPECT_EQ(g.InitialLevel(), 60);
  EXPECT_TRUE(g.Series(G::sPressure).Points.empty());
  EXPECT_DOUBLE_EQ(g.Chart().TimeMax(), 0.001);
  EXPECT_FALSE(g.LoadEnd());
}

TEST(ChSSGraphData, TheStoredTrendComesBackAsItWasStored) {
  kv::TChSSPointArrOld trend;
  // Values run through 60..189 at times from -20 s in 2 s steps. That is a trend whose round trip
  // through the stream helper must keep every value and its order.
  for (int i = 0; i < 300; ++i) trend.push_back(kv::CreateChSSPointOld(60 + (i * 7) % 130, i * 2 - 20));
  std::stringstream blob;
  kv::TStreamHelper::ToStream(trend, blob);
  kv::TChSSPointArrOld read;
  kv::TStreamHelper::FromStream(blob, read);
  G g;
  g.Push(read);
  g.Drain();
  kv::TChSSPointArrOld back;
  g.ToArr(back);
  ASSERT_EQ(back.size(), trend.size());
  for (size_t i = 0; i < trend.size(); ++i) EXPECT_EQ(back[i].Value, trend[i].Value) << i;
}

TEST(ChSSGraphData, PushesFromOtherThreadsAreQueuedAndDrainedByTheOwner) {
  G g;
  std::atomic<int> wakes = 0;
  // The counter is atomic because workers call the wake-up from their own threads.
  g.SetWakeUp([&] { ++wakes; });
  g.Push(kv::TChSSPointArrOld(10, kv::CreateChSSPointOld(80, 1)));
  EXPECT_EQ(wakes, 1);                                  // an array wakes the owner once
  EXPECT_TRUE(g.Series(G::sHeartRate).Points.empty());  // nothing reaches the series before Drain
  EXPECT_TRUE(g.Drain());
  EXPECT_EQ(g.Series(G::sHeartRate).Points.size(), 10u);

  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> workers;
  workers.reserve(kThreads);
  for (int w = 0; w < kThreads; ++w)
    workers.emplace_back([&g, w] {
      for (int i = 0; i < kEach; ++i) {
        // Each worker pushes 2000 rates and 20 power steps, at i = 0, 100, ..., 1900.
        g.Push(kv::CreateChSSPointOld(100 + w, i));
        if (i % 100 == 0) g.Push(Power(w * 50, i));
      }
    });
  int drains = 0;
  while (g.Series(G::sHeartRate).Points.size() < 10u + kThreads * kEach) drains += g.Drain() ? 1 : 0;
  for (auto& t : workers) t.join();
  g.Drain();
  EXPECT_EQ(g.Series(G::sHeartRate).Points.size(), 10u + kThreads * kEach);
  // Wakes must follow successful drains rather than single pushes, with a slack of two. About 8080
  // pushes may not cause 8080 wakes.
  EXPECT_LE(wakes, drains + 2);
}

TEST(ChSSGraphData, SwitchesShowTheirSeries) {
  struct Case {
    kv::TChSSGraphSwitches sw;
    std::vector<G::TSeriesId> shown;
  };
  const Case cases[] = {
      {{},
       {G::sPowerArea, G::sHeartRate, G::sThreshold, G::sInitialLevel, G::sCurrent, G::sPressure, G::sPower}},
      {{.Recording = true},
       {G::sHeartRate, G::sThreshold, G::sInitialLevel, G::sCurrent, G::sPressure, G::sPower}},
      {{.HeartRate = false, .Pressure = false, .Markers = true, .Rhythms = true},
       {G::sPowerArea, G::sPower, G::sMarkers, G::sRhythms}},
      {{.PanelShown = false, .Resting = true}, {G::sHeartRate, G::sCurrent, G::sMarkers}},
  };
  for (const Case& c : cases) {
    G g;
    g.ApplySwitches(c.sw);
    // A series must be visible exactly when its id appears once in the case's shown list.
    for (int id = 0; id < G::sCount; ++id)
      EXPECT_EQ(g.Series(G::TSeriesId(id)).Visible, std::count(c.shown.begin(), c.shown.end(), id) == 1)
          << &c - cases << " series " << id;
  }
}

TEST(ChSSGraphData, AStageAbove300WattsIsDrawnInsideThePlot) {
  G g;
  // The rates climb from 80 to 160 over 240 s. The power rises through 150 W and 350 W, then drops
  // to 0 at 200 s.
  g.SetMaxLevel(150);
  kv::TChSSPointArrOld rates;
  for (int s = 0; s <= 240; s += 2) rates.push_back(kv::CreateChSSPointOld(80 + s / 3, s));
  g.Push(rates);
  g.Push(kv::TPowerPointV{Power(0, 0), Power(150, 60), Power(350, 120), Power(0, 200)});
  g.Push(kv::CreateArterialPressurePoint(150, 90, 100 / kDay));
  g.PushMarker(130 / kDay);
  g.Drain();
  g.ApplySwitches({.Markers = true});
  QImage img(800, 300, QImage::Format_RGB32);
  QPainter p(&img);
  g.Chart().Paint(p, img.rect());
  p.end();
  kv::testing::SaveScreenshot(img, "trends_graph");

  const kv::TChart& c = g.Chart();
  // The 350 W level must map inside the plot, so the power axis leaves room above 300.
  const double y350 = c.YOfValue(G::aPower, 350);
  EXPECT_GE(y350, c.Plot().top());
  EXPECT_LE(y350, c.Plot().bottom());
  // The 350 W step is painted across its stage.
  const QRect stage(int(c.XOfTime(130)), int(y350) - 1, int(c.XOfTime(190) - c.XOfTime(130)), 3);
  EXPECT_GT(kv::testing::CountColor(img, g.Series(G::sPower).Color, stage), stage.width());
}

TEST(ChSSGraphData, ClearingTheRhythmsLeavesTheOtherSeries) {
  G g;
  g.PushMarker(10 / kDay);
  g.PushRhythm(20 / kDay);
  g.PushRhythm(40 / kDay);
  g.Drain();
  ASSERT_EQ(g.Series(G::sRhythms).Points.size(), 2u);
  // ClearRhythms empties only the rhythm series. The marker stays, and a rhythm pushed afterwards
  // starts a fresh series of one.
  g.ClearRhythms();
  g.PushRhythm(30 / kDay);
  g.Drain();
  EXPECT_EQ(g.Series(G::sRhythms).Points.size(), 1u);
  EXPECT_EQ(g.Series(G::sMarkers).Points.size(), 1u);
}

}  // namespace
