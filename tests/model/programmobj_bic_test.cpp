// The stress program runtime with kalvo-devsim's ergometers on real pseudo-terminals: whatever
// happens to the last save, a stopped program hands the ergometer back.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "../device/bic_devsim_helpers.h"
#include "kv_exceptions.h"
#include "uBicControl.h"
#include "uBicControl_old.h"
#include "uProgrammObj.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using testing::TBicDevsim;
using testing::WaitUntil;

// Version 1 selects the older control class; any other version selects the current one.
std::unique_ptr<TBaseBicControl> MakeControl(int version, const std::string& port) {
  if (version == 1) return std::make_unique<TBicControl_old>(port);
  return std::make_unique<TBicControl>(port);
}

// For both protocol versions, a single 100 W classic stage runs on the simulated ergometer. The
// save callback is then made to throw during Stop.
TEST(ProgrammObjBic, StopReleasesTheErgometerEvenWhenTheLastSaveFails) {
  for (const int version : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "protocol " << version);
    TBicDevsim sim(version);
    auto bic = MakeControl(version, sim.Path());
    ASSERT_TRUE(bic->GetIsConnected());
    uint32_t now = 100000;
    // The clock reads the local now, so time moves only when the loop below adds kTickMs.
    TProgrammObj obj(nullptr, [&] { return now; });
    bool saveFails = false;
    int saves = 0;
    obj.AssignSaveCallback([&] {
      ++saves;
      if (saveFails) throw EKvException("Ошибка записи в базу данных");
    });
    obj.AssignBicObject(bic.get());
    TStressProgram program;
    program.Kind = pkClassic;
    program.Steps.push_back({0, 100, 180});
    obj.LoadProgramm(program);
    obj.Start();
    for (int i = 0; i < 10; ++i) {
      now += TProgrammObj::kTickMs;
      obj.OnTimer();
    }
    // The stage's 100 W must reach the simulated device before the failing stop is tried.
    ASSERT_TRUE(sim.WaitStatus("power", "100", 10s));
    if (version == 2) {
      EXPECT_EQ(sim.Status("flags"), "0x00") << "the host in control, the keyboard locked";
    }

    // The save at Start has already succeeded; only the save made by Stop throws. Stop must still
    // pass on the error after completing its work: stopped state, timer off, load back to 25 W,
    // and on version 2 the flags back to 0x03.
    saveFails = true;
    try {
      obj.Stop();
      ADD_FAILURE() << "the failed save is not reported";
    } catch (const EKvException& e) {
      EXPECT_EQ(std::string(e.what()), "Ошибка записи в базу данных");
    }
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(obj.State(), psStopped);
    EXPECT_FALSE(obj.TimerRunning());
    EXPECT_TRUE(sim.WaitStatus("power", "25", 10s)) << "the load is still on: " << sim.Status("power");
    if (version == 2) {
      EXPECT_EQ(sim.Status("flags"), "0x03") << "the ergometer's own mode, keyboard on";
    }
    // Stopped is stopped: a second stop (the window's destruction) saves nothing more.
    EXPECT_NO_THROW(obj.Stop());
    // The count stays at 2, so the second Stop called no save.
    EXPECT_EQ(saves, 2);
  }
}

}  // namespace
}  // namespace kv
