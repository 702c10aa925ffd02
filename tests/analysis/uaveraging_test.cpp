/*
 * Tests that beat averaging picks the beats whose 500-sample window lies fully inside the lead.
 * They check that a correlation choice keeps the beats that look alike, and that the chosen
 * windows are averaged sample by sample with halves rounded to even. They also cover the
 * statistics helpers behind it. Synthetic leads come from `MakeTemplate` and `PlaceCopies`, or
 * from `MakeBeatLead`, and each test builds its `TChSSRec` through `MakeRec` before calling the
 * analyser.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ecg_synth_testing.h"
#include "uAveraging.h"
#include "uChSSAnalyser.h"

namespace kv {
namespace {

using testing::EveryInterval;
using testing::MakeBeatLead;

// Fills only `RPos` and `Count`, so `ComplexPos` and `AveragedPos` start empty unless a test sets
// them.
TChSSRec MakeRec(const TIntV& positions) {
  TChSSRec rec;
  rec.RPos = positions;
  rec.Count = static_cast<int32_t>(positions.size());
  return rec;
}

// A 500-sample complex whose shape depends on seed, never flat.
TSmintV MakeTemplate(int seed) {
  TSmintV c(kAveragedLength);
  for (int i = 0; i < kAveragedLength; ++i) {
    // A narrow negative dip at 250, the window's centre, deepens with the seed, so each seed gives
    // a different complex.
    const double r = std::exp(-(i - 250.0) * (i - 250.0) / 60.0) * (-500 - 40 * seed);
    // A wide bump at 400 whose sign and size also change with the seed.
    const double t = std::exp(-(i - 400.0) * (i - 400.0) / 800.0) * (-80 + 30 * seed);
    c[i] = static_cast<int16_t>(std::lround(r + t + 7 * std::sin(i * 0.05 * (seed + 1))));
  }
  return c;
}

// Places copies of the template centred on each beat into a lead of the given length.
TSmintV PlaceCopies(const TSmintV& complex, const TIntV& beats, int length, int16_t baseline = 3) {
  TSmintV lead(static_cast<size_t>(length), baseline);
  for (int b : beats)
    for (int i = 0; i < kAveragedLength; ++i) {
      // The template's centre lands on the beat, e.g. beat 900 fills samples 650..1149.
      const int at = b - kAveragedCenter + i;
      // Parts outside the lead are dropped, and a later beat overwrites any overlap with an
      // earlier one.
      if (at >= 0 && at < length) lead[at] = complex[i];
    }
  return lead;
}

// ---- which beats take part ----

TEST(Averaging, ComplexPosTakesOnlyBeatsWithAFullWindow) {
  const int length = 2000;  // last index 1999
  // The window runs from 250 before the beat to 249 after it, so 249 and 1751 each miss one sample
  // at an end.
  const TIntV beats = {249, 250, 1000, 1750, 1751};  // 1750 = last - 249, 1751 = last - 248
  const TSmintV lead = MakeBeatLead(length, {250, 1000, 1750});
  TChSSRec rec = MakeRec(beats);
  TSmintM out;
  // Three identical leads give three averaged complexes.
  ASSERT_TRUE(TChSSAnalyser::SumAllPick(TSmintM(3, lead), rec, false, out));
  EXPECT_EQ(rec.ComplexPos, (TIntV{250, 1000, 1750}));
  ASSERT_EQ(out.size(), 3u);
  for (const TSmintV& c : out) EXPECT_EQ(c.size(), static_cast<size_t>(kAveragedLength));
}

TEST(Averaging, NumberOfBeatsChosenByCorrelation) {
  struct Case {
    int beats;
    size_t chosen;
  };
  // One or two beats give no choice at all, while larger counts keep only part of the beats.
  const Case cases[] = {{1, 0}, {2, 0}, {3, 2}, {10, 6}, {11, 5}, {12, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beats);
    // Leaves 300 samples before the first beat and after the last, so every beat has a full
    // window.
    const int length = 300 + 600 * c.beats;
    const TIntV beats = EveryInterval(300, 600, length - 300);
    ASSERT_EQ(beats.size(), static_cast<size_t>(c.beats));
    const TSmintV lead = MakeBeatLead(length, beats);
    TChSSRec rec = MakeRec(beats);
    TSmintM out;
    ASSERT_TRUE(TChSSAnalyser::SumAllPick(TSmintM(2, lead), rec, false, out));
    EXPECT_EQ(rec.ComplexPos, beats);
    EXPECT_EQ(rec.AveragedPos.size(), c.chosen);
    EXPECT_TRUE(std::is_sorted(rec.AveragedPos.begin(), rec.AveragedPos.end()));
    for (int b : rec.AveragedPos)
      EXPECT_NE(std::find(beats.begin(), beats.end(), b), beats.end());
    // Without a choice every beat of ComplexPos is averaged: the result still exists.
    EXPECT_EQ(out[leadII].size(), static_cast<size_t>(kAveragedLength));
  }
}

TEST(Averaging, CorrelationKeepsTheAlikeBeatsAndDropsTheOddOnes) {
  const TIntV beats = EveryInterval(300, 600, 300 + 600 * 9);
  // Indices 1, 4 and 7 spread the inverted complexes over the whole series.
  const TIntV odd = {beats[1], beats[4], beats[7]};
  TSmintV lead = PlaceCopies(MakeTemplate(0), beats, 300 + 600 * 9);
  TSmintV inverted = MakeTemplate(0);
  for (auto& v : inverted) v = static_cast<int16_t>(-v);
  for (int b : odd)
    std::copy(inverted.begin(), inverted.end(), lead.begin() + (b - kAveragedCenter));
  TChSSRec rec = MakeRec(beats);
  // The choice is pruned from `AveragedPos`, so it starts with every beat.
  rec.AveragedPos = beats;
  TChSSAnalyser::CorrectMPickByCorelation(lead, rec);
  TIntV expected;
  for (int b : beats)
    if (std::find(odd.begin(), odd.end(), b) == odd.end()) expected.push_back(b);
  EXPECT_EQ(rec.AveragedPos, expected);  // 9 beats keep 6: exactly the alike ones, ascending
}

TEST(Averaging, IdenticalComplexesAverageToThemselves) {
  const int length = 4000;
  // The gaps are all over 500 samples, so windows never overlap, and the first and last beats
  // still fit: 260 - 250 = 10 and 3740 + 249 = 3989.
  const TIntV beats = {260, 900, 1700, 2400, 3100, 3740};
  TSmintM leads;
  std::vector<TSmintV> templates;
  for (int l = 0; l < 4; ++l) {
    templates.push_back(MakeTemplate(l));
    leads.push_back(PlaceCopies(templates.back(), beats, length));
  }
  TChSSRec rec = MakeRec(beats);
  TSmintM out;
  ASSERT_TRUE(TChSSAnalyser::SumAllPick(leads, rec, false, out));
  EXPECT_EQ(rec.AveragedPos.size(), 4u);
  // Every chosen window is the same template, so the average reproduces it exactly.
  for (int l = 0; l < 4; ++l) EXPECT_EQ(out[l], templates[l]) << "lead " << l;
}

TEST(Averaging, SumPickRoundsHalvesToEvenAndSkipsPartialWindows) {
  TSmintV lead(1000, 0);
  const int16_t a[] = {1, 2, -1, -3, 5};
  const int16_t b[] = {2, 3, -2, -2, 6};
  for (int i = 0; i < 5; ++i) {
    lead[i] = a[i];          // window of beat 250
    lead[500 + i] = b[i];    // window of beat 750 (last index 999 = 750 + 249)
  }
  TSmintV out;
  ASSERT_TRUE(TChSSAnalyser::SumPick(lead, {250, 750, 751, 100}, out));
  ASSERT_EQ(out.size(), static_cast<size_t>(kAveragedLength));
  // (1+2)/2 = 1.5 gives 2, 2.5 gives 2, -1.5 gives -2, -2.5 gives -2 and 5.5 gives 6. Beats 751
  // and 100 take no part.
  EXPECT_EQ((TSmintV(out.begin(), out.begin() + 5)), (TSmintV{2, 2, -2, -2, 6}));

  TSmintV untouched = {7};
  // With no full window the call fails and the output keeps its old contents.
  EXPECT_FALSE(TChSSAnalyser::SumPick(lead, {249, 751}, untouched));
  EXPECT_EQ(untouched, (TSmintV{7}));
}

TEST(Averaging, EmptyMatrixAndKeptChoice) {
  TChSSRec rec = MakeRec({300});
  TSmintM out{{1}};
  EXPECT_FALSE(TChSSAnalyser::SumAllPick({}, rec, false, out));
  EXPECT_FALSE(TChSSAnalyser::SumAllPick(TSmintM(12), rec, false, out));

  // keep: a hand-edited AveragedPos and ComplexPos stay; a lead without beats stays empty.
  const int length = 3000;
  const TIntV beats = EveryInterval(300, 600, 2700);
  const TSmintV lead = MakeBeatLead(length, beats);
  rec = MakeRec(beats);
  rec.ComplexPos = {300, 900};
  rec.AveragedPos = {900};
  ASSERT_TRUE(TChSSAnalyser::SumAllPick({lead, lead, TSmintV(100, 0)}, rec, true, out));
  EXPECT_EQ(rec.ComplexPos, (TIntV{300, 900}));
  EXPECT_EQ(rec.AveragedPos, (TIntV{900}));
  // Beat 900 of the kept `AveragedPos` is the only one averaged, so the result is its window.
  EXPECT_EQ(out[0], TSmintV(lead.begin() + 650, lead.begin() + 1150));
  EXPECT_TRUE(out[2].empty());

  // keep with no ComplexPos yet: it is found, the edited AveragedPos stays.
  rec.ComplexPos.clear();
  ASSERT_TRUE(TChSSAnalyser::SumAllPick({lead, lead}, rec, true, out));
  EXPECT_EQ(rec.ComplexPos, beats);
  EXPECT_EQ(rec.AveragedPos, (TIntV{900}));
}

// ---- statistics ----

TEST(Averaging, MeanDeviationAndCorrelationMatrix) {
  const TMeanStDev ms = VecMeanStDev({2, 4, 4, 4, 5, 5, 7, 9});
  EXPECT_DOUBLE_EQ(ms.Mean, 5.0);
  // The sum of squared deviations is 32, divided by n - 1 = 7.
  EXPECT_DOUBLE_EQ(ms.StdDev, std::sqrt(32.0 / 7.0));
  EXPECT_DOUBLE_EQ(StdDev(TSingleV{1, 3}), std::sqrt(2.0));
  // A single value gives zero rather than dividing by zero.
  EXPECT_EQ(StdDev(TSingleV{4}), 0.0);

  const std::vector<TSmintV> w = {{1, 2, 3, 4}, {2, 4, 6, 8}, {4, 3, 2, 1}, {1, 3, 2, 4}, {5, 5, 5, 5}};
  // This is Pearson correlation: for {1,3,2,4} against {1,2,3,4} the deviation products sum to 4
  // over a variance of 5, giving 0.8. A flat window gives 0 even with itself.
  const std::vector<std::vector<double>> expected = {{1, 1, -1, 0.8, 0},
                                                     {1, 1, -1, 0.8, 0},
                                                     {-1, -1, 1, -0.8, 0},
                                                     {0.8, 0.8, -0.8, 1, 0},
                                                     {0, 0, 0, 0, 0}};
  TCorrMatrix full, lower;
  GetCorrelationMatrix(w, false, full);
  GetCorrelationMatrix(w, true, lower);
  ASSERT_EQ(full.size(), 5u);
  for (size_t i = 0; i < 5; ++i)
    for (size_t j = 0; j < 5; ++j) {
      EXPECT_NEAR(full[i][j], expected[i][j], 1e-12) << i << "," << j;
      // The lower form fills only the diagonal and below and leaves zeros above.
      EXPECT_NEAR(lower[i][j], j <= i ? expected[i][j] : 0.0, 1e-12) << i << "," << j;
    }

  TCorrMatrix none{{1.0}};
  // Windows of unequal length clear the output matrix instead of filling it.
  GetCorrelationMatrix({{1, 2, 3}, {1, 2}}, false, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace kv
