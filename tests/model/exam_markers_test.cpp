// Where the operator's markers lie in a stored examination: on the sample recorded at their time,
// also after a pause in the recording (the electrocardiograph fell silent and was read again).
#include <gtest/gtest.h>

#include "../db/db_testing.h"
#include "dmMarkers.h"
#include "exam_building.h"
#include "uExamModel.h"

namespace kv {
namespace {

const TDateTime kStart = EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0, 0);
constexpr double kSec = 1000.0 / kMSecsPerDay;

class ExamMarkersTest : public testing::TDbTest {};

TEST_F(ExamMarkersTest, AMarkerLiesOnTheSampleRecordedAtItsTimeAlsoAfterAGap) {
  // Four records of 5 s; the third starts after 60 s without ECG.
  const TSmintM rec = testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 10000);
  const int32_t exam = testing::AddExam(0);
  testing::AddRecording(exam, rec, kStart, [](int i) {
    testing::TPieceOpts o;
    if (i == 2) o.PauseBefore = 60 * kSec;
    return o;
  });
  struct TCase {
    const char* what;
    double seconds;  // after the start of the recording
    int32_t pos;
  };
  const TCase cases[] = {
      {"before the gap", 2, 1000},
      {"at the last sample before the gap", 9.998, 4999},
      {"in the gap: the first sample after it", 40, 5000},
      {"after the gap", 71, 5500},
      {"in the last record", 78, 9000},
      {"just after the last sample", 81, 9999},
  };
  for (const TCase& c : cases) TMarkersDM::Save(TMarker(exam, 1, kStart + c.seconds * kSec, kStart + c.seconds * kSec, ""));
  TExamModel m;
  m.SetIsLive(false);
  m.Init(exam);
  ASSERT_EQ(m.GetDataLength(), 10000);
  ASSERT_EQ(m.GetMarkers().Count(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < m.GetMarkers().Count(); ++i) {
    const TDateTime t = m.GetMarkers().GetItem(i).BTime;
    const TCase* c = nullptr;
    for (const TCase& k : cases)
      if (std::abs(kStart + k.seconds * kSec - t) < 0.0005 * kSec) c = &k;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(m.MarkerPos(i), c->pos) << c->what;
  }
}

}  // namespace
}  // namespace kv
