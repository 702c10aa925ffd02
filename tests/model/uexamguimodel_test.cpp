// View settings: cycling indexes, clamping, notification only on change, lead groups, and the
// configuration keys by examination kind.
#include <gtest/gtest.h>

#include "../utils/kv_tempdir_testing.h"
#include "kv_config.h"
#include "uExamGUIModel.h"

namespace kv {
namespace {

TEST(TExamGUIModelTest, SettersCycleClampAndNotifyOnlyOnChange) {
  TExamGUIModel g;
  int calls = 0;
  g.Notifier.Subscribe(&calls, [&](const void*) { ++calls; });
  // View indexes wrap around six views, so 6 becomes 0 and -1 becomes 5; the multi-lead and
  // complex-channel indexes wrap the same way.
  g.SetEcgViewIdx(6);
  EXPECT_EQ(g.GetEcgViewIdx(), 0);
  g.SetEcgViewIdx(-1);
  EXPECT_EQ(g.GetEcgViewIdx(), 5);
  g.SetCurrMEcgViewIdx(5);
  EXPECT_EQ(g.GetCurrMEcgViewIdx(), 0);
  g.SeturrCmlxChIdx(12);
  EXPECT_EQ(g.GetCurrCmlxChIdx(), 0);
  g.SetEcgPosition(-100);
  // A negative position clamps to 0, which is no change, so no notification is sent; the five
  // setters above send four in all.
  EXPECT_EQ(g.GetEcgPosition(), 0);  // unchanged: no call
  EXPECT_EQ(calls, 4);
  g.SetIsRealTime(true);
  // While the real-time run is on, the visible length stays 0, and only SetIsRealTime itself
  // notifies.
  g.SetVisibleEcgLen(1000);  // ignored during the live run
  EXPECT_EQ(g.GetVisibleEcgLen(), 0);
  EXPECT_EQ(calls, 5);
  g.Notifier.Unsubscribe(&calls);
  g.SetEcgViewIdx(2);
  EXPECT_EQ(calls, 5);
}

TEST(TExamGUIModelTest, LeadGroupsAndNehbScheme) {
  TExamGUIModel g;
  g.SetEcgViewIdx(4);  // II, V2, V5
  std::vector<int> shown;
  for (int l = 0; l < 12; ++l)
    if (g.IsEcgLeadVisible(l)) shown.push_back(l);
  EXPECT_EQ(shown, (std::vector<int>{1, 7, 10}));
  g.SetCurrMEcgViewIdx(2);
  EXPECT_FALSE(g.IsMEcgLeadVisible(5));
  EXPECT_TRUE(g.IsMEcgLeadVisible(6));
  // In the Nehb scheme the complex channels wrap over three, so -1 becomes 2.
  g.SetIsNehbMode(true);
  EXPECT_TRUE(g.GetIsNehbMode());
  EXPECT_EQ(g.GetCurrCmlxChIdx(), 0);
  EXPECT_TRUE(g.IsEcgLeadVisible(2));
  EXPECT_FALSE(g.IsEcgLeadVisible(3));
  g.SeturrCmlxChIdx(-1);
  EXPECT_EQ(g.GetCurrCmlxChIdx(), 2);
}

TEST(TExamGUIModelTest, AmplitudeAndSpeedGoToTheKeysOfTheExaminationKind) {
  testing::TTempDir dir;
  TKVConfig config(dir.File("kalvo.ini"));
  // The model reads and writes through the global gKVConfig; it is reset to nullptr at the end
  // because the local config does not outlive the test.
  gKVConfig = &config;
  config.SetBEcgAmpl(20);
  TExamGUIModel g;
  // Kind 1 reads and writes the B keys, and the plain amplitude key keeps its value of 10.
  g.SetExamType(1);
  EXPECT_EQ(g.GetEcgAmpl(), 20);
  g.SetEcgAmpl(5);
  g.SetEcgSpeed(25);
  EXPECT_EQ(config.GetBEcgAmpl(), 5);
  EXPECT_EQ(config.GetBEcgSpeed(), 25);
  EXPECT_EQ(config.GetEcgAmpl(), 10);
  g.SetExamType(0);
  EXPECT_FALSE(g.GetMEnabled());
  EXPECT_FALSE(g.GetCEnabled());
  gKVConfig = nullptr;
}

}  // namespace
}  // namespace kv
