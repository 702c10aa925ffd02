// The stress program editor's rules: field couplings, added stages, and the choice of the program
// a test runs, stored in a real database.
#include <gtest/gtest.h>

#include "../db/db_testing.h"
#include "uProgramEditorLogic.h"

namespace kv {
namespace {

using L = TProgramEditorLogic;

// The warm-up is half the load with the half watt dropped, but never below 25 W. So 105 gives 52,
// and 45 gives 25 rather than 22.
TEST(ProgramEditorLogic, StandardWarmUpFollowsTheLoad) {
  const std::pair<int, int> cases[] = {{105, 52}, {100, 50}, {50, 25}, {45, 25}, {25, 25}, {400, 200}};
  for (auto [load, warm] : cases) EXPECT_EQ(L::WarmUpForLoad(load), warm) << load;
}

// Each case expects the larger of the two values: 50 against a mean of 100 becomes 100, and 150 is
// kept.
TEST(ProgramEditorLogic, StochasticMaximumIsRaisedToTheMean) {
  EXPECT_EQ(L::StochasticMaxForMean(150, 100), 150);
  EXPECT_EQ(L::StochasticMaxForMean(50, 100), 100);
  EXPECT_EQ(L::StochasticMaxForMean(100, 100), 100);
}

// NewStageAt builds the stage to insert at index at. Its power continues the step between the two
// stages before it, kept within 25 to 400 W. Its time copies the stage just before it. With one
// earlier stage, that stage's power is copied. At index 0 the new stage takes the first stage's
// power and 180 s.
TEST(ProgramEditorLogic, AddedStageContinuesTheIncrementWithinBounds) {
  auto prog = [](std::initializer_list<std::pair<int, int>> st) {
    TStressProgram p;
    // Each step is stored as {0, watts, seconds}.
    for (auto [w, s] : st) p.Steps.push_back({0, w, s});
    return p;
  };
  struct Case {
    TStressProgram p;
    int at, power, time;
  };
  const Case cases[] = {
      {prog({{50, 180}, {75, 120}}), 2, 100, 120},  // the last increment continued
      {prog({{50, 120}}), 1, 50, 120},              // only one stage before: copied
      {prog({{50, 120}, {75, 60}}), 0, 50, 180},    // on the program node: at the front
      {prog({{50, 180}, {25, 180}}), 2, 25, 180},   // 0 W clamped up
      {prog({{300, 180}, {400, 180}}), 2, 400, 180},  // 500 W clamped down
      {prog({{50, 180}, {75, 180}, {100, 90}}), 2, 100, 180},  // inserted in the middle
  };
  for (const Case& c : cases) {
    const TStressProgramStep s = L::NewStageAt(c.p, c.at);
    EXPECT_EQ(s.Power, c.power) << c.at;
    EXPECT_EQ(s.Time, c.time) << c.at;
  }
  // On its own, ClampStagePower bounds a power to 0 to 400. The 25 W floor is applied only to a
  // new stage's continued power.
  EXPECT_EQ(L::ClampStagePower(999), 400);
  EXPECT_EQ(L::ClampStagePower(-5), 0);
}

// BuildStandard takes three powers and three durations in minutes, and stores seconds: 30 min
// becomes 1800 s. The automatic name lists the powers and the minutes. The stochastic build
// likewise turns 10 min into 600 s.
TEST(ProgramEditorLogic, BuiltProgramsCarryTheirAutomaticNames) {
  const int pw[3] = {50, 105, 52}, mn[3] = {3, 30, 3};
  const TStressProgram s = L::BuildStandard(pw, mn);
  EXPECT_EQ(s.Kind, pkStandard);
  EXPECT_EQ(s.Steps[1].Time, 1800);
  EXPECT_EQ(s.Name, "Стандарт. 50/105/52 Вт; 3/30/3 Мин");
  const TStressProgram r = L::BuildStochastic(150, 200, 10);
  EXPECT_EQ(r.Name, "Стохаст. 150 Вт(макс 200) 10 Мин ");
  EXPECT_EQ(r.Steps[0].Time, 600);
}

// Each test runs against a real database set up by TDbTest.
class ProgramChoice : public testing::TDbTest {};

// Choose returns the index of an equal program already in the model rather than adding a copy. The
// second model loads the stored program, so choosing it again leaves the model unmodified and
// keeps the first ID. Only one row with PTYPE 0 is left at the end.
TEST_F(ProgramChoice, SameStandardProgramTwiceIsStoredOnce) {
  const int pw[3] = {50, 100, 50}, mn[3] = {3, 30, 3};
  int32_t first = 0;
  {
    TStressProgramModel m;
    const int i = L::Choose(m, L::BuildStandard(pw, mn));
    m.ApplyToDB();
    first = m.GetStressProgram(i).ID;
    EXPECT_GT(first, 0);
  }
  {
    TStressProgramModel m;
    const int i = L::Choose(m, L::BuildStandard(pw, mn));
    EXPECT_FALSE(m.IsModified());
    m.ApplyToDB();
    EXPECT_EQ(m.GetStressProgram(i).ID, first);
  }
  EXPECT_EQ(Query("select count(*) from STRESS_PROGRAM where PTYPE=0")[0].AsInteger(), 1);
}

// A program marked esDeleted is passed over by Choose, which adds a new one. After ApplyToDB the
// new ID loads and the deleted one no longer does.
TEST_F(ProgramChoice, AProgramJustDeletedIsNotChosenAgain) {
  const int pw[3] = {25, 60, 30}, mn[3] = {2, 10, 2};
  {
    TStressProgramModel m;
    L::Choose(m, L::BuildStandard(pw, mn));
    m.ApplyToDB();
  }
  TStressProgramModel m;
  int old = -1;
  ASSERT_TRUE(m.IsProgramExists(L::BuildStandard(pw, mn), old));
  const int32_t oldId = m.GetStressProgram(old).ID;
  // This only marks the program in memory; the row is removed when ApplyToDB runs.
  m.GetStressProgram(old).EditState = esDeleted;  // "Удалить" in the list
  const int i = L::Choose(m, L::BuildStandard(pw, mn));
  EXPECT_NE(i, old);
  m.ApplyToDB();
  const int32_t id = m.GetStressProgram(i).ID;
  EXPECT_NE(id, oldId);
  const TDbValues live = Query("select count(*) from STRESS_PROGRAM where ID=?", {id});
  EXPECT_EQ(live[0].AsInteger(), 1) << "the chosen program is stored";
  TStressProgram loaded;
  EXPECT_TRUE(TStressProgramDM::LoadProgram(id, loaded));
  EXPECT_FALSE(TStressProgramDM::LoadProgram(oldId, loaded));
}

}  // namespace
}  // namespace kv
