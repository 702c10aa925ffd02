#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ecg_synth_testing.h"
#include "kv_utils.h"
#include "uBeatScan.h"

namespace kv {
namespace {

using testing::MakeBeatLead;

// Beats every `interval` samples, shifted so that one of them lies at `mark` (at or around the 6750 and
// 12750 share boundaries, which both neighbouring windows see). The first beat comes within the
// first second, as in any real recording: the detector's band of the first 1.5 s is made from it.
std::vector<int> TrainThrough(int mark, int length, int interval) {
  std::vector<int> peaks;
  for (int p = 100 + (mark - 100) % interval; p < length - 100; p += interval) peaks.push_back(p);
  return peaks;
}

TEST(BeatScan, EveryBeatOnceAcrossWindowShares) {
  struct Case {
    int length;
    int boundary;
    int interval;
  };
  // 14000: windows at 0, 6000 and 12000, the last one 2000 samples long; 13500: the window at 6000
  // reaches the end but is not the last one; 20500: windows up to 18000, the last one 2500 long.
  const Case cases[] = {{14000, 6750, 480},  {14000, 12750, 480}, {13500, 12750, 400},
                        {20500, 12750, 480}, {20500, 18750, 480}};
  for (const auto& c : cases) {
    // Beats found a few samples before their peak: walk the beat over the boundary.
    for (int mark = c.boundary - 6; mark <= c.boundary + 6; ++mark) {
      const std::vector<int> peaks = TrainThrough(mark, c.length, c.interval);
      ASSERT_NE(std::find(peaks.begin(), peaks.end(), mark), peaks.end());
      const TSmintM leads(3, MakeBeatLead(c.length, peaks));
      const TIntV beats = FindBeatsInRecording(leads);
      ASSERT_EQ(beats.size(), peaks.size()) << c.length << " " << mark;
      for (size_t i = 0; i < peaks.size(); ++i) EXPECT_NEAR(beats[i], peaks[i], 4) << mark << " " << i;
      EXPECT_TRUE(std::is_sorted(beats.begin(), beats.end()));
    }
  }
}

// QT Database sele0116 from sample 54000: the windows at 6000 and at 12000 of the excerpt placed
// the beat at 6712 on either side of their share boundary (6738 and 6750), and it was listed twice.
TEST(BeatScan, ABeatPlacedOnBothSidesOfAShareBoundaryIsListedOnce) {
  const int annotated[] = {512,  1320, 2100, 2880, 3624,  4392,  5156,  5932, 6712,
                           7492, 8292, 9124, 9960, 10816, 11656, 12508, 13360};
  const TSmintM leads = ReadCSV(KALVO_TEST_DATA "/qtdb_sele0116_54000.csv", false);
  const TIntV beats = FindBeatsInRecording(leads);
  ASSERT_EQ(beats.size(), std::size(annotated)) << ::testing::PrintToString(beats);
  for (size_t i = 0; i < beats.size(); ++i) EXPECT_NEAR(beats[i], annotated[i], 75) << i;
}

TEST(BeatScan, NothingToFind) {
  EXPECT_TRUE(FindBeatsInRecording({}).empty());
  EXPECT_TRUE(FindBeatsInRecording(TSmintM(12)).empty());
  EXPECT_TRUE(FindBeatsInRecording(TSmintM(12, TSmintV(20000, 40))).empty());
}

}  // namespace
}  // namespace kv
