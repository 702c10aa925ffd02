#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ecg_synth_testing.h"
#include "kv_utils.h"
#include "uChSSAnalyser.h"
#include "uChSSMiddleMaker.h"
#include "uVectorUtils.h"

namespace kv {
namespace {

using testing::EveryInterval;
using testing::MakeBeatLead;

TChSSRec MakeRec(const TIntV& positions, const TIntV& amplitudes = {}) {
  TChSSRec rec;
  rec.RPos = positions;
  rec.RAmpl = amplitudes.empty() ? TIntV(positions.size(), 0) : amplitudes;
  rec.Count = static_cast<int32_t>(positions.size());
  return rec;
}

// ---- vector routines and the robust average ----

TEST(VectorUtils, DerivativeMinMaxAndDivisionTowardZero) {
  EXPECT_EQ(ToDerivative(TSmintV{5, 7, 4, 4}), (TSmintV{0, 2, -3, 0}));
  EXPECT_EQ(ToDerivative(TIntV{100000, -100000}), (TIntV{0, -200000}));
  EXPECT_TRUE(ToDerivative(TSmintV{}).empty());

  const TMinMax mm = FindMinMax(TSmintV{3, -9, 12});
  EXPECT_EQ(mm.Min, -9);
  EXPECT_EQ(mm.Max, 12);
  const TMinMax none = FindMinMax(TSmintV{});
  EXPECT_EQ(none.Min, 65535);
  EXPECT_EQ(none.Max, -65535);

  TIntV v{-7, 7, -25, 25, 3};
  DevideVec(v, 2);
  EXPECT_EQ(v, (TIntV{-3, 3, -12, 12, 1}));
  DevideVec(v, -12);
  EXPECT_EQ(v, (TIntV{0, 0, 1, -1, 0}));
}

TEST(VectorUtils, DistributionSlidesByBlocksOverLowEightBits) {
  // Window 10, blocks of 5, fraction 0.2: a level needs more than 2 of the 10 values.
  TSmintV d = {-3, -3, -3, 0, 0, 0, 0, 0, 4, 4,             // first window
               130, 130, 130, 5, 5,                         // 130 counts as -126
               -100, -100, -100, -100, -100};               // after the last computed entry
  TIntV lower, upper;
  GetDistribution(d, 5, 10, 0.2, lower, upper);
  // Entries 0..2 from the first window: three -3 make the lower level; two 4 are exactly 0.2 of the
  // window, not more, so the upper level goes down to 0. Entry 3: values 5..14. Entry 4: copy.
  EXPECT_EQ(lower, (TIntV{-3, -3, -3, -126, -126}));
  EXPECT_EQ(upper, (TIntV{0, 0, 0, 4, 4}));

  struct Case {
    TSmintV values;
    TIntV lower, upper;
  };
  const Case shortCases[] = {
      {{}, {0}, {0}},                                // nothing to count
      {{-9, -9, 1, 1, 1, 7, 7}, {-9, -9}, {7, 7}},   // shorter than the window: one window
      {{0, 0, 0, 0, 0, 0}, {0, 0}, {0, 0}},          // flat: both levels 0
  };
  for (const auto& c : shortCases) {
    GetDistribution(c.values, 5, 750, 0.02, lower, upper);
    EXPECT_EQ(lower, c.lower) << c.values.size();
    EXPECT_EQ(upper, c.upper) << c.values.size();
  }
}

// The band is kept up to date as the window slides; every entry must still be what a fresh count
// of its own window gives, however the levels jump (a beat entering or leaving the window).
TEST(VectorUtils, DistributionEntriesMatchAFreshCountOfTheirWindow) {
  TSmintV d(4000);
  uint32_t seed = 7;
  for (size_t i = 0; i < d.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    const int noise = static_cast<int>((seed >> 16) % 9) - 4;
    const int beat = i % 400 < 12 ? (i % 400 < 6 ? -60 : 90) : 0;  // steep strokes every 0.8 s
    d[i] = static_cast<int16_t>(noise + beat * (i > 2000 ? 2 : 1));
  }
  const int bs = 5, w = 750, minCount = 16;  // 0.02 of 750 is 15: a level needs 16 values
  TIntV lower, upper;
  GetDistribution(d, bs, w, 0.02, lower, upper);
  auto level = [](int16_t v) { return static_cast<int>(static_cast<int8_t>(v & 0xFF)); };
  for (int end = w, k = w / bs; end < static_cast<int>(d.size()); end += bs, ++k) {
    int lo = 0, up = 0;
    for (int v = -128, n = 0; v <= 0 && lo == 0; ++v) {
      for (int i = end - w; i < end; ++i) n += level(d[static_cast<size_t>(i)]) == v;
      if (n >= minCount) lo = v;
    }
    for (int v = 128, n = 0; v >= 0 && up == 0; --v) {
      for (int i = end - w; i < end; ++i) n += level(d[static_cast<size_t>(i)]) == v;
      if (n >= minCount) up = v;
    }
    ASSERT_EQ(lower[static_cast<size_t>(k)], lo) << end;
    ASSERT_EQ(upper[static_cast<size_t>(k)], up) << end;
  }
}

TEST(ChSSMiddleMaker, WeightsDistinctLevelsByTheirPopulation) {
  struct Case {
    TSmintV values;
    int expected;
  };
  const Case cases[] = {
      {{60, 60, 60, 90}, 70},  // the plain mean would be 67.5
      {{75, 75}, 75},
      {{}, 0},
      {{-5}, -5},
      {{60, 60, 90}, 71},
      {{1, 2, 3}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(TChSSMiddleMaker::GetExtMiddleSum(c.values, 3), c.expected);
}

// ---- rates ----

TEST(ChSSAnalyser, RatesRoundHalvesToEvenAndCountEqualPositionsAsOneSample) {
  struct Case {
    TIntV positions;
    int rate;
  };
  const Case cases[] = {
      {{0, 500}, 60},      {{0, 333}, 90},   {{7, 7}, 30000},
      {{0, 96}, 312},      // 312.5 -> 312
      {{0, 160}, 188},     // 187.5 -> 188
  };
  for (const auto& c : cases) {
    TChSSRec rec = MakeRec(c.positions);
    TChSSAnalyser::AnalyseChSSMinMaxDistance(rec);
    EXPECT_EQ(rec.ChSS, c.rate) << c.positions[1];
    EXPECT_EQ(rec.ChSSMin, c.rate);
    EXPECT_EQ(rec.ChSSMax, c.rate);
  }

  TChSSRec rec = MakeRec({0, 500, 1000, 1333});  // rates 60, 60, 90
  TChSSAnalyser::AnalyseChSSMinMaxDistance(rec);
  EXPECT_EQ(rec.ChSSMin, 60);
  EXPECT_EQ(rec.ChSSMax, 90);
  EXPECT_EQ(rec.ChSS, 68);  // 3 intervals in 1333 samples: 67.5 beats per minute
}

TEST(ChSSAnalyser, RateIsTheMeanIntervalWithMissedBeatsCounted) {
  struct Case {
    const char* name;
    TIntV positions;
    int rate;
  };
  const Case cases[] = {
      {"a beat missed in a regular rhythm", {0, 500, 1000, 2000, 2500, 3000}, 60},
      {"two missed in a row", {0, 400, 800, 2000, 2400, 2800}, 75},
      {"a premature beat and its pause", {0, 500, 1000, 1300, 2000, 2500, 3000}, 60},
      // 300, 500, 200, 600, 300: no regular interval, so the 600 is no missed beat.
      {"an irregular rhythm as it is", {0, 300, 800, 1000, 1600, 1900}, 79},
  };
  for (const auto& c : cases) {
    TChSSRec rec = MakeRec(c.positions);
    TChSSAnalyser::AnalyseChSSMinMaxDistance(rec);
    EXPECT_EQ(rec.ChSS, c.rate) << c.name;
  }
}

// ---- the detector, traced by hand ----

TEST(ChSSAnalyser, DetectorPairsSteepestFallAndRise) {
  // 260 samples: the scan covers 50..208; band -5..5 everywhere.
  TSmintV d(260, 0), s(260, 0);
  const std::pair<int, int16_t> slopes[] = {
      {60, -6}, {61, -9}, {62, -6}, {63, -9},            // fall run: steepest, later on ties -> 63
      {66, 8},  {67, 6},  {68, 6},  {69, 8},  {70, 5},   // rise run: steepest, earlier on ties -> 66
      {85, -9},                                          // inside the 20-sample step after the beat
      {79, 7},                                           // a rise left alone for more than 40 samples
      {120, -8}, {121, -8}, {130, 6},                    // fall 121 and rise 130 -> beat at 125
      {160, -9}, {164, 9},                               // beat at 162
  };
  for (const auto& [pos, value] : slopes) d[static_cast<size_t>(pos)] = value;
  s[120] = s[128] = -50;  // two equal lowest samples around 125: the later one
  for (int k = 0; k <= 12; ++k) {  // a V with its lowest sample at 174, 12 samples after 162
    s[static_cast<size_t>(174 - k)] = static_cast<int16_t>(-100 + 10 * k);
    s[static_cast<size_t>(174 + k)] = static_cast<int16_t>(-100 + 10 * k);
  }

  TChSSRec rec;
  rec.StartPos = 7;
  rec.EndPos = 9;
  TChSSAnalyser::GetRPicksPositions(s, d, rec, 5, TIntV(53, 5), TIntV(53, -5));
  // (63 + 66) div 2 = 64 on a flat signal: the later of the equal samples of 57..69. 125: the
  // later of the two minima of 118..130. 162 walks down the V to 174.
  EXPECT_EQ(rec.RPos, (TIntV{69, 128, 174}));
  EXPECT_EQ(rec.RAmpl, (TIntV{0, -50, -100}));
  EXPECT_EQ(rec.Count, 3);
  EXPECT_EQ(rec.StartPos, 7);
  EXPECT_EQ(rec.EndPos, 9);
}

// ---- amplitude check and merging ----

TEST(ChSSAnalyser, CheckAmplitudeDropsBeatsFarFromTheRobustAverage) {
  struct Case {
    int16_t odd;
    bool kept;
  };
  const Case cases[] = {
      {-1200, false},  // 3 times the robust average (-398) of the series
      {-2, false},     // below 5 % of it
      {-190, true},
  };
  for (const auto& c : cases) {
    TIntV positions, amplitudes;
    for (int i = 0; i < 11; ++i) {
      positions.push_back(100 + 500 * i);
      amplitudes.push_back(i == 6 ? c.odd : -100);
    }
    TChSSRec rec = MakeRec(positions, amplitudes);
    TChSSAnalyser::CheckAmplitude(rec);
    ASSERT_EQ(rec.Count, c.kept ? 11 : 10) << c.odd;
    ASSERT_EQ(rec.RPos.size(), rec.RAmpl.size());
    EXPECT_EQ(rec.RPos[6] == 3100, c.kept) << c.odd;
  }
}

TEST(ChSSAnalyser, GroupPositionsMergesLeadsByRunningMean) {
  struct Case {
    const char* name;
    TIntV positions;
    TIntV amplitudes;
    int validLeads;
    TIntV beats;
    TIntV beatAmpl;
  };
  const Case cases[] = {
      {"three leads within 33 samples give their mean", {1030, 1000, 1010}, {-90, -100, -110}, 3,
       {1013}, {-100}},
      // 1034 is 34 samples after the first position but only 18 after the group's mean 1016.
      {"distance is measured from the running mean", {1034, 1000, 1033}, {-3, -3, -3}, 3, {1022}, {-3}},
      // 34 samples apart open a new group, but both lie within 200 ms: one complex seen at two
      // points; it stays where most leads saw it (the first of equals).
      {"groups within 200 ms are one beat", {1000, 1034}, {-3, -4}, 2, {1000}, {-3}},
      {"... where most leads saw it", {1000, 1060, 1062}, {-3, -4, -6}, 3, {1061}, {-5}},
      {"... even when that group alone is too small", {1000, 1050, 1052, 1500, 1502, 1504}, {-1, -1, -1, -1, -1, -1},
       3, {1051, 1502}, {-1, -1}},
      {"200 ms apart are two beats", {1000, 1100}, {-3, -4}, 2, {1000, 1100}, {-3, -4}},
      {"a beat of one lead in three is dropped",
       {1000, 1500, 2000, 1002, 2001, 1004, 2002}, {-1, -1, -1, -1, -1, -1, -1}, 3, {1002, 2001}, {-1, -1}},
      {"half of G is enough except in the last group", {1000, 1001, 1500, 2000}, {-1, -2, -5, -7}, 2,
       {1000, 1500}, {-1, -5}},
      {"largest group limited to the valid leads", {2000, 1000, 1005}, {-20, -10, -11}, 1, {1002, 2000},
       {-10, -20}},
  };
  for (const auto& c : cases) {
    TIntV positions = c.positions, amplitudes = c.amplitudes;
    TChSSRec rec;
    EXPECT_TRUE(TChSSAnalyser::GroupPositionsArr(positions, amplitudes, c.validLeads, rec)) << c.name;
    EXPECT_EQ(rec.RPos, c.beats) << c.name;
    EXPECT_EQ(rec.RAmpl, c.beatAmpl) << c.name;
    EXPECT_EQ(rec.Count, static_cast<int>(c.beats.size())) << c.name;
  }

  TIntV none, noneAmpl;
  TChSSRec rec;
  EXPECT_FALSE(TChSSAnalyser::GroupPositionsArr(none, noneAmpl, 3, rec));
  EXPECT_EQ(rec.Count, 0);
}

TEST(ChSSAnalyser, BeatsThatSplitAnOrdinaryIntervalAreTWavesWhenFewLeadsSawThem) {
  // Beats every 800 samples seen by every lead; one more position seen by some of them.
  struct Case {
    const char* name;
    int leads;
    int seenBy;        // leads that saw the extra position
    int extra;         // the position they add
    double ordinary;   // the fragment's ordinary interval
    bool kept;
  };
  // The extra position lies between the beats at 1600 and 2400.
  const Case cases[] = {
      {"a T wave 300 samples after a beat", 2, 1, 1900, 800, false},
      {"a P wave 150 samples before a beat", 2, 1, 2250, 800, false},
      {"no ordinary interval known", 2, 1, 1900, 0, true},
      // 2400 - 1600 = 800 is more than 1.2 ordinary intervals of 600.
      {"the ordinary interval is shorter", 2, 1, 1900, 600, true},
      // An interpolated beat lies past the T wave (0.43 s x sqrt(1.6) = 272 samples at this rate)
      // and before the P wave of the next beat.
      {"an interpolated beat seen by half of the leads", 4, 2, 2000, 800, true},
      {"a T wave seen by half of the leads", 4, 2, 1850, 800, false},
      {"a P wave seen by half of the leads", 4, 2, 2280, 800, false},
      {"one lead alone past the T wave", 2, 1, 2000, 800, false},
  };
  for (const auto& c : cases) {
    TIntV positions;
    for (int i = 0; i < 6; ++i)
      for (int l = 0; l < c.leads; ++l) positions.push_back(i * 800 + l);
    for (int l = 0; l < c.seenBy; ++l) positions.push_back(c.extra);
    TIntV amplitudes(positions.size(), -10);
    TChSSRec rec;
    ASSERT_TRUE(TChSSAnalyser::GroupPositionsArr(positions, amplitudes, c.leads, rec, c.ordinary)) << c.name;
    const bool found = std::find(rec.RPos.begin(), rec.RPos.end(), c.extra) != rec.RPos.end();
    EXPECT_EQ(found, c.kept) << c.name;
    EXPECT_EQ(rec.Count, c.kept ? 7 : 6) << c.name;
  }
}

TEST(ChSSAnalyser, SwingCheckKeepsBeatsPointingTheOtherWay) {
  // Beats every 500 samples: V-shaped complexes reaching -100, one pointing down (+100, its
  // lowest value 0) and one tiny blip; CheckAmplitude would drop the second, keep the third.
  TSmintV s(6000, 0);
  auto complex = [&](int at, int peak) {
    for (int k = -10; k <= 10; ++k) s[static_cast<size_t>(at + k)] = static_cast<int16_t>(peak * (10 - std::abs(k)) / 10);
  };
  TIntV positions;
  for (int i = 0; i < 11; ++i) {
    const int at = 250 + 500 * i;
    complex(at, i == 4 ? 100 : i == 7 ? -3 : -100);
    positions.push_back(at);
  }
  TIntV amplitudes;
  for (const int p : positions) amplitudes.push_back(s[static_cast<size_t>(p)]);
  TChSSRec rec = MakeRec(positions, amplitudes);
  TChSSAnalyser::CheckSwing(s, rec);
  TIntV expected = positions;
  expected.erase(expected.begin() + 7);
  EXPECT_EQ(rec.RPos, expected);
  EXPECT_EQ(rec.Count, 10);
}

TEST(ChSSAnalyser, SortMovesAmplitudesWithPositions) {
  TIntV positions{30, 10, 20, 10}, amplitudes{-3, -1, -2, -4};
  TChSSAnalyser::SortPicksPosArr(positions, amplitudes);
  EXPECT_EQ(positions, (TIntV{10, 10, 20, 30}));
  EXPECT_EQ(amplitudes, (TIntV{-1, -4, -2, -3}));
}

// ---- whole leads ----

TEST(ChSSAnalyser, UnusableLeadsGiveNoBeats) {
  struct Case {
    const char* name;
    TSmintM leads;
    int leadCount;
  };
  const TSmintV flat(5000, 250);
  const TSmintV beats = MakeBeatLead(5000, EveryInterval(300, 500, 4800));
  const Case cases[] = {
      {"flat leads", TSmintM(3, flat), 3},
      {"no leads", {}, 12},
      {"empty leads", TSmintM(12), 12},
      {"100 samples", TSmintM(12, TSmintV(beats.begin(), beats.begin() + 100)), 12},
      {"leads beyond the count are ignored", {flat, flat, beats}, 2},
      {"negative lead count", {beats}, -1},
  };
  for (const auto& c : cases) {
    TChSSRec rec;
    EXPECT_FALSE(TChSSAnalyser::FindChSSEx(c.leads, rec, c.leadCount)) << c.name;
    EXPECT_EQ(rec.Count, 0) << c.name;
    EXPECT_FALSE(rec.Valid) << c.name;
    EXPECT_TRUE(rec.RPos.empty()) << c.name;
  }
  TChSSRec rec;
  EXPECT_FALSE(TChSSAnalyser::CalcArr(flat, rec));
  EXPECT_EQ(rec.Count, 0);
}

TEST(ChSSAnalyser, FindsSyntheticBeatsAndKeepsTheCallersRange) {
  const std::vector<int> peaks = EveryInterval(300, 500, 7200);
  const TSmintV lead = MakeBeatLead(7500, peaks);
  TChSSRec single;
  ASSERT_TRUE(TChSSAnalyser::CalcArr(lead, single));
  ASSERT_EQ(single.Count, static_cast<int>(peaks.size()));
  for (size_t i = 0; i < peaks.size(); ++i) EXPECT_NEAR(single.RPos[i], peaks[i], 4) << i;
  EXPECT_EQ(single.ChSS, 60);

  // Three leads, one of them flat; the flat one takes no part.
  const TSmintM leads = {lead, TSmintV(7500, 0), MakeBeatLead(7500, peaks, -200)};
  TChSSRec rec;
  ASSERT_TRUE(TChSSAnalyser::FindChSSEx(leads, rec, 3));
  EXPECT_TRUE(rec.Valid);
  EXPECT_EQ(rec.Count, static_cast<int>(peaks.size()));
  EXPECT_EQ(rec.ChSS, 60);
  EXPECT_EQ(rec.StartPos, 0);
  EXPECT_EQ(rec.EndPos, 7499);  // the caller set neither

  TChSSRec ranged;
  ranged.StartPos = 6000;
  ranged.EndPos = 13499;
  ranged.ComplexPos = {1, 2};
  ASSERT_TRUE(TChSSAnalyser::FindChSSEx(leads, ranged, 3));
  EXPECT_EQ(ranged.StartPos, 6000);
  EXPECT_EQ(ranged.EndPos, 13499);
  EXPECT_EQ(ranged.RPos, rec.RPos);  // positions stay relative to the matrix
  EXPECT_EQ(ranged.ComplexPos, (TIntV{1, 2}));
}

TEST(ChSSAnalyser, ClearAndCopy) {
  TChSSRec rec = MakeRec({10, 20}, {-1, -2});
  rec.ChSS = rec.ChSSMin = rec.ChSSMax = rec.Reserved = 7;
  rec.StartPos = 100;
  rec.EndPos = 200;
  rec.AveragedPos = {10};
  rec.Valid = true;

  TChSSRec copy = CreateCopy(rec);
  TChSSAnalyser::ClearChSSRec(rec, true);
  EXPECT_EQ(rec.Count + rec.ChSS + rec.ChSSMin + rec.ChSSMax + rec.Reserved, 0);
  EXPECT_TRUE(rec.RPos.empty() && rec.RAmpl.empty());
  EXPECT_FALSE(rec.Valid);
  EXPECT_EQ(rec.StartPos, 100);
  EXPECT_EQ(rec.EndPos, 200);
  EXPECT_EQ(rec.AveragedPos, (TIntV{10}));
  TChSSAnalyser::ClearChSSRec(rec, false);
  EXPECT_EQ(rec.StartPos, 0);
  EXPECT_EQ(rec.EndPos, 0);

  EXPECT_EQ(copy.RPos, (TIntV{10, 20}));  // the copy owns its arrays
  EXPECT_EQ(copy.Count, 2);
  EXPECT_TRUE(copy.Valid);
}

// ---- rhythm disturbances ----

TEST(ChSSAnalyser, ExtractRhythmsPairsOppositeIntervalChanges) {
  struct Case {
    const char* name;
    TIntV beats;
    std::vector<std::pair<int, int>> found;  // examination positions
  };
  const Case cases[] = {
      // d2 div 100: 0, 5, 0, -2, 4, -2; the trailing -2 has no later beat.
      {"premature beat", {0, 500, 1000, 1300, 2000, 2500}, {{2000, 2300}}},
      // 0, 5, 0, -3, 0, 3: a zero lets the search go one beat further.
      {"answer two beats later", {0, 500, 1000, 1200, 1400, 1900}, {{2000, 2400}}},
      // 0, 5, 0, -3, 0, 0, 3: no answer within two beats, the scan goes on after them.
      {"answer too late", {0, 500, 1000, 1200, 1400, 1600, 2100}, {}},
      // 0, 5, 0, -2, -2, 6: the second shortening is examined next and pairs with the lengthening.
      {"same sign moves on", {0, 500, 1000, 1300, 1400, 2100}, {{2300, 2400}}},
      {"regular rhythm", {0, 500, 1000, 1500, 2000}, {}},
  };
  for (const auto& c : cases) {
    TChSSRec rec = MakeRec(c.beats);
    rec.ChSS = 60;
    rec.StartPos = 1000;
    rec.EndPos = 3999;
    TRhythmPointV points(1);
    points[0].StartPos = 5;
    points[0].Time = 1.5;
    EXPECT_EQ(TChSSAnalyser::ExtractRhythms(rec, points), !c.found.empty()) << c.name;
    ASSERT_EQ(points.size(), c.found.size() + 1) << c.name;
    EXPECT_EQ(points[0].StartPos, 5);  // points already there stay in front
    EXPECT_EQ(points[0].Time, 1.5);
    for (size_t i = 0; i < c.found.size(); ++i) {
      const TRhythmPoint& p = points[i + 1];
      EXPECT_EQ(p.StartPos, c.found[i].first) << c.name;
      EXPECT_EQ(p.EndPos, c.found[i].second) << c.name;
      // Minus the time from the point's start to the end of the fragment.
      EXPECT_DOUBLE_EQ(p.Time, -PositionToTime(3999 - p.StartPos)) << c.name;
      EXPECT_EQ(p.Reserved, (std::array<uint8_t, 8>{})) << c.name;
    }
  }

  TChSSRec noRate = MakeRec({0, 500, 1000, 1300, 2000, 2500});
  TRhythmPointV points;
  EXPECT_FALSE(TChSSAnalyser::ExtractRhythms(noRate, points));
  EXPECT_TRUE(points.empty());
}

// ---- a real recording ----

// QRS peaks of lead II marked by the cardiologists.
std::vector<int> ReadQrsMarks(const std::string& fileName) {
  std::vector<int> marks;
  std::ifstream in(fileName);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string s; std::getline(ss, s, ';');) f.push_back(s);
    if (f.size() > 2 && f[1] == "N" && f[2] == "II") marks.push_back(std::stoi(f[0]));
  }
  return marks;
}

TEST(ChSSAnalyser, FindsTheAnnotatedBeatsOfARealRecording) {
  const TSmintM leads = ReadCSV(KALVO_TEST_DATA "/1.csv", false);
  ASSERT_EQ(leads.size(), 12u);
  const std::vector<int> marks = ReadQrsMarks(KALVO_TEST_DATA "/1.ann");
  ASSERT_GE(marks.size(), 5u);

  TChSSRec rec;
  ASSERT_TRUE(TChSSAnalyser::FindChSSEx(leads, rec, 12));
  // Inside the annotated span every mark has its beat within 75 ms, and there is no other beat.
  std::vector<int> inSpan;
  for (const int p : rec.RPos)
    if (p >= marks.front() - 37 && p <= marks.back() + 37) inSpan.push_back(p);
  ASSERT_EQ(inSpan.size(), marks.size());
  for (size_t i = 0; i < marks.size(); ++i) EXPECT_NEAR(inSpan[i], marks[i], 37) << marks[i];
  // About 660 samples between beats: 45 beats per minute.
  EXPECT_GE(rec.ChSS, 42);
  EXPECT_LE(rec.ChSS, 48);
  EXPECT_LE(rec.ChSSMin, rec.ChSS);
  EXPECT_GE(rec.ChSSMax, rec.ChSS);
}

// Beats of an excerpt of a real recording, with their reference: QT Database records' beat
// labels (annotator "atr") or the QRS peaks that the LUDB cardiologists marked in lead II.
struct TBeatReference {
  std::vector<int> Beats;
  bool WholeRecord = false;  // beats labelled over the whole excerpt, not in a marked span only
};

TBeatReference ReadBeatReference(const std::string& fileName) {
  TBeatReference ref;
  std::ifstream in(fileName);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string s; std::getline(ss, s, ';');) f.push_back(s);
    if (f.size() < 4) continue;
    if (f[3] == "atr") ref.WholeRecord = true;
    if (f[3] == "atr" || (f[1] == "N" && f[2] == "II")) ref.Beats.push_back(std::stoi(f[0]));
  }
  return ref;
}

// One beat was reported twice, 50-100 ms apart, or a T wave was taken for a beat: every such
// beat is a false one, and the rate it gives is far too high.
TEST(ChSSAnalyser, RealRecordingsGiveEachBeatOnceAndTheirRate) {
  struct Case {
    const char* name;
    int leads;         // recorded leads of the excerpt
    bool rateOfMarks;  // the rate of the whole excerpt is that of its marked beats
  };
  const Case cases[] = {
      {"qtdb_sel16483_0", 2, true},       // sinus rhythm: nearly every beat used to come twice
      {"qtdb_sele0116_371000", 2, true},  // 38 per minute: one lead takes its T and P waves for beats
      {"ludb_7", 12, true},               // a premature beat; two beats used to come twice
      {"ludb_125", 12, true},             // premature beats pointing the other way in most leads
      // Two ventricular premature beats, wider and less steep than the large usual complexes
      // before them: the first used to be lost in both leads.
      {"qtdb_sel223_0", 2, true},
      // Two interpolated premature beats that half of the leads see: they split an ordinary
      // interval as a T wave would, but lie past the T wave and before the P wave. The marked
      // span holds both of them, the whole excerpt one more usual interval.
      {"ludb_105", 12, false},
  };
  for (const auto& c : cases) {
    const std::string base = std::string(KALVO_TEST_DATA "/") + c.name;
    const TSmintM leads = ReadCSV(base + ".csv", false);
    ASSERT_EQ(leads.size(), 12u) << c.name;
    const TBeatReference ref = ReadBeatReference(base + ".ann");
    ASSERT_GE(ref.Beats.size(), 5u) << c.name;
    const int length = static_cast<int>(leads[0].size());

    TChSSRec rec;
    ASSERT_TRUE(TChSSAnalyser::FindChSSEx(leads, rec, 12)) << c.name;
    // Compared where both can have beats: the detector leaves out 50 samples at either end, and
    // LUDB marks only a span of each record (widened by the 150 ms of matching).
    const int from = ref.WholeRecord ? 100 : ref.Beats.front() - 75;
    const int to = ref.WholeRecord ? length - 100 : ref.Beats.back() + 75;
    std::vector<int> expected, found;
    for (const int p : ref.Beats)
      if (p >= from && p <= to) expected.push_back(p);
    for (const int p : rec.RPos)
      if (p >= from && p <= to) found.push_back(p);
    ASSERT_EQ(found.size(), expected.size()) << c.name << ": " << ::testing::PrintToString(found);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(found[i], expected[i], 75) << c.name;

    // The rate of the marked beats: their count over their span.
    const double rate = 30000.0 * static_cast<double>(ref.Beats.size() - 1) / (ref.Beats.back() - ref.Beats.front());
    if (c.rateOfMarks) {
      EXPECT_NEAR(rec.ChSS, rate, 3) << c.name;
    }
    EXPECT_LE(rec.ChSSMax, 300) << c.name;
  }
}

}  // namespace
}  // namespace kv
