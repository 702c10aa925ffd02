// Entities: the readable conclusion, the preview of an ECG record and the positions and times across
// the records of an examination.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbEntities.h"
#include "kv_utils.h"
#include "uFilters.h"

namespace kv {
namespace {

// One millisecond in the day units of TDateTime, so 1202 * kMs is 1202 milliseconds.
constexpr double kMs = 1.0 / kMSecsPerDay;

// Each line is split at its first '=', so "Формула=a=b" yields "a=b". Lines with an empty value or
// with no '=' at all are dropped, and the kept values are joined with CR LF and no trailing break.
TEST(TEntityExam, HumanLikeConclusionKeepsTheFilledValues) {
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  };
  const std::vector<Case> cases{
      {{"a=x", "b=", "c=y"}, "x\r\ny"},
      {{}, ""},
      {{"b=", "без значения"}, ""},
      {{"Заключение=ритм синусовый", "Формула=a=b"}, "ритм синусовый\r\na=b"},
  };
  for (const Case& c : cases) {
    TEntityExam exam(7);
    exam.Conclusion = c.lines;
    EXPECT_EQ(exam.GetHumanLikeConclusion(), c.text) << c.lines.size();
  }
}

// Steps by 7 and wraps every 300, so Ramp(4, 1000) gives 1000, 1007, 1014, 1021. The varying
// values make sure the filters visibly change the signal.
TSmintV Ramp(int n, int16_t from) {
  TSmintV v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(from + (i * 7) % 300);
  return v;
}

TEST(TEntityEcgData, PreviewIsConditionedAndSetsTheBeginning) {
  const TDateTime end = EncodeDate(2024, 3, 1) + EncodeTime(10, 0, 0, 0);
  TSmintM preview(12);
  preview[1] = Ramp(601, 1000);
  // The expected preview runs the same two filters over a copy of lead II, in the same order and
  // with the same arguments.
  TSmintV expected = preview[1];
  DeletePermanentLevel(expected, 150);
  MakeSoftGraphic(expected, 10);

  // After the end time come the begin time, PressureB, PressureA, Power and ExamId, as the check
  // below maps 80, 120, 75 and 3. A begin of 0 is replaced by one derived from the preview.
  TEntityEcgData e(5, TSmintM(12, Ramp(601, 0)), preview, end, 0, 80, 120, 75, 3);
  EXPECT_EQ(e.SampleCount, 601);
  EXPECT_EQ(e.PreviewChannel, 1);
  EXPECT_EQ(e.Preview[1], expected);
  EXPECT_NE(e.Preview[1], preview[1]);
  // 601 preview samples at 2 ms each span 1202 ms before the end.
  EXPECT_DOUBLE_EQ(e.BegTime, end - 1202 * kMs);
  // The constructor leaves the filtered ECG empty.
  EXPECT_TRUE(e.FilteredEcg.empty());
  EXPECT_EQ(e.Ecg.size(), 12u);
  EXPECT_EQ((std::vector<int>{e.Id, e.ExamId, e.Power, e.PressureA, e.PressureB}),
            (std::vector<int>{5, 3, 75, 120, 80}));

  // No samples in the preview: the given beginning stays.
  TEntityEcgData empty(6, {}, TSmintM(12), end, end - 0.5, 0, 0, 0, 3);
  // With an empty preview there is no channel to take, so PreviewChannel is -1 and the begin
  // passed in, half a day before the end, is kept.
  EXPECT_EQ(empty.SampleCount, 0);
  EXPECT_EQ(empty.PreviewChannel, -1);
  EXPECT_DOUBLE_EQ(empty.BegTime, end - 0.5);
}

TEST(TEntityEcgData, SurePreviewDataCreatedCopiesLeadTwo) {
  TEntityEcgData none;
  try {
    none.SurePreviewDataCreated();
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    // The expected text carries the source location the assertion reports, so it has to match
    // exactly.
    EXPECT_EQ(std::string(e.what()),
              "Can't create Ecg preview, the object was not initialized yet! (src/db/Entities/dbEntities, "
              "line 248)");
  }

  // Both 12 and 3 leads have a lead II at index 1.
  for (int leads : {12, 3}) {
    TEntityEcgData e;
    e.EndTime = EncodeDate(2024, 3, 1);
    for (int i = 0; i < leads; ++i) e.Ecg.push_back(Ramp(250, static_cast<int16_t>(i * 100)));
    e.SurePreviewDataCreated();
    ASSERT_EQ(e.Preview.size(), static_cast<size_t>(leads));
    for (int i = 0; i < leads; ++i)
      EXPECT_EQ(e.Preview[static_cast<size_t>(i)], i == 1 ? e.Ecg[1] : TSmintV()) << i;
    EXPECT_EQ(e.SampleCount, 250);
    EXPECT_EQ(e.PreviewChannel, 1);
    // 250 samples at 2 ms give a begin 500 ms before the end.
    EXPECT_DOUBLE_EQ(e.BegTime, e.EndTime - 500 * kMs);
  }

  // A single lead has no lead II: an empty preview, nothing derived.
  TEntityEcgData one;
  one.Ecg = {Ramp(10, 0)};
  one.SurePreviewDataCreated();
  // A single lead gives one empty channel and leaves SampleCount at 0.
  EXPECT_EQ(one.Preview, TSmintM(1));
  EXPECT_EQ(one.SampleCount, 0);
}

// Records of 500, 1000 and 250 samples, each ending where the next begins.
class TEcgCollectionTest : public ::testing::Test {
 protected:
  // Each record ends n * 2 ms after the previous end, so the ends fall at T0 + 1000, 3000 and 3500
  // ms. Each derived begin therefore equals the previous record's end.
  void SetUp() override {
    TDateTime end = T0;
    for (int n : {500, 1000, 250}) {
      end += n * 2 * kMs;
      TSmintM preview(12);
      preview[1] = TSmintV(static_cast<size_t>(n), 0);
      // Count() is read before Add, so the IDs are 1, 2 and 3.
      C.Add(std::make_unique<TEntityEcgData>(static_cast<int>(C.Count()) + 1, TSmintM{}, preview, end, 0, 0,
                                             0, 0, 1));
    }
  }
  const TDateTime T0 = EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0, 0);
  TEntityEcgDataCollection C;
};

// Record 0 holds positions 0..499, record 1 holds 500..1499 and record 2 holds 1500..1749;
// anything outside gives -1.
TEST_F(TEcgCollectionTest, PositionsAcrossRecords) {
  struct Case {
    int64_t position;
    int index;
  };
  for (const Case& c :
       std::vector<Case>{{-1, -1}, {0, 0}, {499, 0}, {500, 1}, {1499, 1}, {1500, 2}, {1749, 2}, {1750, -1}})
    EXPECT_EQ(C.IndexOfPosition(c.position), c.index) << c.position;
  EXPECT_EQ((std::vector<int64_t>{C.StartPosition(0), C.StartPosition(1), C.StartPosition(2)}),
            (std::vector<int64_t>{0, 500, 1500}));
  // Index 3 equals Count(), which the assertion refuses.
  try {
    C.StartPosition(3);
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()), "ObjIndex>FEcgData.Count!! (src/db/Entities/dbEntities, line 331)");
  }

  // Positions outside every record give a time of 0.
  EXPECT_EQ(C.PosToTime(1750), 0);
  EXPECT_EQ(C.PosToTime(-3), 0);
  EXPECT_DOUBLE_EQ(C.PosToTime(0), T0);
  EXPECT_DOUBLE_EQ(C.PosToTime(501), C.GetItem(1).BegTime + PositionToTime(1));
  // Position 1600 is sample 100 of record 2, which begins at T0 + 3000 ms, so its time is 3000 +
  // 100 * 2 = 3200 ms.
  EXPECT_NEAR(C.PosToTime(1600), T0 + 3200 * kMs, 1e-3 * kMs);
}

TEST_F(TEcgCollectionTest, TimesAcrossRecords) {
  const TDateTime begin = C.GetItem(0).BegTime;
  EXPECT_DOUBLE_EQ(begin, T0);
  struct Case {
    TDateTime time;
    int index;
  };
  // Record 0 ends where record 1 begins. That shared instant maps to record 0, and one millisecond
  // later maps to record 1.
  const std::vector<Case> cases{
      {begin - kMs, -1},
      {begin, 0},
      {C.GetItem(0).EndTime, 0},
      {C.GetItem(0).EndTime + kMs, 1},
      {C.GetItem(1).EndTime, 1},
      {C.GetItem(2).EndTime, 2},
      {C.GetItem(2).EndTime + kMs, -1},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(C.IndexOf(cases[i].time), cases[i].index) << i;
}

TEST_F(TEcgCollectionTest, DataLengthIsCachedUntilCleared) {
  EXPECT_EQ(C.GetDataLength(), 1750);
  // Changing a record's count directly leaves the cached 1750 in place.
  C.GetItem(0).SampleCount = 1;  // not seen: the total is cached
  EXPECT_EQ(C.GetDataLength(), 1750);
  C.Add(std::make_unique<TEntityEcgData>());
  // Add drops the cache, so the recount sees 1 + 1000 + 250 + 0 for the new empty record.
  EXPECT_EQ(C.GetDataLength(), 1251);  // a new record counts at once
  C.Clear();
  EXPECT_EQ(C.Count(), 0);
  EXPECT_EQ(C.GetDataLength(), 0);
  EXPECT_EQ(C.IndexOf(T0), -1);
}

}  // namespace
}  // namespace kv
