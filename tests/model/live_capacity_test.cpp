// How much live ECG a run keeps: "ECG_DURATION" seconds, taken within bounds so that a short or
// broken setting still leaves room for the reference snapshot START needs.
#include <gtest/gtest.h>

#include "../db/db_testing.h"
#include "uBaseEcgStorage.h"
#include "uExamModel.h"
#include "uLiveRun.h"

namespace kv {
namespace {

class LiveCapacityTest : public testing::TDbTest {};

TEST_F(LiveCapacityTest, TheStorageHoldsTheReferenceWhateverEcgDurationSays) {
  FConfig->SetEcgSource("serial_device_emulation");
  struct TCase {
    const char* setting;
    int capacity;  // samples
  };
  const TCase cases[] = {
      {"30", 15000}, {"15", 7500}, {"14", 7500}, {"10", 7500}, {"4", 7500},
      {"0", 7500},   {"-3", 7500}, {"abc", 15000}, {"600", 300000}, {"100000", 300000},
  };
  for (const TCase& c : cases) {
    FConfig->SaveValue("ECG_DURATION", std::string(c.setting));
    TExamModel model;
    std::unique_ptr<TLiveRun> run;
    ASSERT_NO_THROW(run = std::make_unique<TLiveRun>(model, TLiveRunParts{})) << c.setting;
    EXPECT_EQ(run->Storage().GetCapacity(), c.capacity) << c.setting;
    EXPECT_GE(run->Storage().GetCapacity(), TLiveRun::kReferenceSamples) << c.setting;
  }
  EXPECT_EQ(TLiveRun::StorageSeconds(10), TLiveRun::kMinStorageSeconds);
}

}  // namespace
}  // namespace kv
