// The ergometer controls driven through kalvo-devsim's ergometers on real pseudo-terminals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bic_devsim_helpers.h"
#include "uBicControl.h"
#include "uBicControl_old.h"
#include "uBicControl_virt.h"
#include "uDeviceStateInfo.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using testing::TBicDevsim;
using testing::WaitUntil;

static_assert(std::is_base_of_v<EAbort, EBicControl>, "callers treat a failed ergometer as a silent abort");

const std::string kMissingPort = "/nonexistent/ttyBIC";
const std::string kZeroStat = "BIC_STATISTICS [OP/W/R = 0(0.00%)/0(0.00%)/0(0.00%)]";

std::unique_ptr<TBaseBicControl> MakeControl(int version, const std::string& port) {
  if (version == 1) return std::make_unique<TBicControl_old>(port);
  return std::make_unique<TBicControl>(port);
}

// The message of the EBicControl the connection test raised; empty when it passed.
std::string TestFailure(TBaseBicControl& control) {
  try {
    control.TestCallback();
  } catch (const EBicControl& e) {
    return e.what();
  }
  return {};
}

TEST(BicStatisticsTest, TextShowsCountsPercentagesAndTotals) {
  TBicStatistics s;
  EXPECT_EQ(s.BuidTxtDescr(), kZeroStat + "; TOTALL " + kZeroStat);
  s.IncSucessOp(4, 3);
  s.IncWrited(17, 17);
  s.IncReaded(3, 1);
  const std::string counted = "BIC_STATISTICS [OP/W/R = 4(75.00%)/17(100.00%)/3(33.33%)]";
  EXPECT_EQ(s.BuidTxtDescr(), counted + "; TOTALL " + counted);
  s.Reset();
  s.IncSucessOp(1, 0);
  EXPECT_EQ(s.BuidTxtDescr(), "BIC_STATISTICS [OP/W/R = 1(0.00%)/0(0.00%)/0(0.00%)]; TOTALL "
                              "BIC_STATISTICS [OP/W/R = 5(60.00%)/17(100.00%)/3(33.33%)]");
}

TEST(BicPowerTest, PowerIsKeptInStepsOf5From25To400) {
  const struct {
    int set, stored;
  } cases[] = {{12, 25}, {403, 400}, {87, 85}, {-7, 25}, {0, 25}, {25, 25}, {29, 25}, {31, 30}, {400, 400}, {1000000, 400}};
  TBicControl_virt virt("virtual");
  TBicControl v2(kMissingPort);  // no port: the values are only stored
  TBicControl_old v1(kMissingPort);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    for (TBaseBicControl* control : std::vector<TBaseBicControl*>{&virt, &v2, &v1}) {
      control->SetDstPower(1000);
      control->SetSrcPower(c.set);
      EXPECT_EQ(control->GetSrcPower(), c.stored);
      control->SetDstPower(c.set);
      EXPECT_EQ(control->GetDstPower(), c.stored);
    }
  }
  virt.SetSrcPower(87);
  EXPECT_EQ(virt.GetDstPower(), 85);  // the simulated ergometer takes the set-point at once
}

TEST(BicVirtualTest, AlwaysConnectedWithARiderAround60) {
  TBicControl_virt virt("virtual");
  EXPECT_FALSE(virt.IsOpened());
  EXPECT_TRUE(virt.GetIsConnected());
  EXPECT_NO_THROW(virt.TestCallback());
  double sum = 0;
  for (int i = 0; i < 400; ++i) sum += virt.GetSpeed();
  EXPECT_NEAR(sum / 400, 60.0, 2.0);
}

TEST(BicConnectionTest, PassesOrFailsWithTheTexts) {
  enum TExpect { kPass, kNoAnswer, kOpenFailed };
  const struct {
    int version;
    std::vector<std::string> device;  // empty: no simulator, a port that does not exist
    TExpect expect;
  } cases[] = {
      {2, {"bic2"}, kPass},        {2, {"bic2", "--no-answer"}, kNoAnswer}, {2, {"bic2", "--garbage"}, kNoAnswer},
      {2, {}, kOpenFailed},        {1, {"bic1"}, kPass},                    {1, {"bic1", "--no-answer"}, kNoAnswer},
      {1, {"bic1", "--garbage"}, kNoAnswer}, {1, {}, kOpenFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "version " << c.version << ", " << c.device.size() << " " << c.expect);
    std::unique_ptr<TBicDevsim> sim;
    if (!c.device.empty()) {
      sim = std::make_unique<TBicDevsim>(c.version, std::vector<std::string>(c.device.begin() + 1, c.device.end()));
    }
    const std::string port = sim ? sim->Path() : kMissingPort;
    auto control = MakeControl(c.version, port);
    EXPECT_EQ(control->IsOpened(), c.expect != kOpenFailed);
    EXPECT_EQ(control->GetIsConnected(), c.expect == kPass);
    const std::string failure = TestFailure(*control);
    switch (c.expect) {
      case kPass: EXPECT_EQ(failure, ""); break;
      case kNoAnswer: EXPECT_EQ(failure, BicNoAnswerText(port)); break;
      case kOpenFailed: EXPECT_EQ(failure, BicOpenFailedText(port)); break;
    }
    EXPECT_EQ(control->GetIsConnected(), c.expect == kPass);
  }
  EXPECT_EQ(BicNoAnswerText("COM3"),
            "Подключение к велоэргометру отсутствует!\r\nУстройство по указанному порту [COM3] не отвечает");
  EXPECT_EQ(BicOpenFailedText("COM3"),
            "Подключение к велоэргометру отсутствует!\r\nНевозможно открыть заявленный порт [COM3].\r\n"
            "Вероятно COM порт отсутствует или уже используется.");
}

// Test() runs the waiting dialog; a cancelled wait is a silent abort.
TEST(BicConnectionTest, TestWaitsInTheDialogAndAbortsSilentlyOnCancel) {
  TDeviceStateInfo::SetViewFactory(
      [&](TDeviceStateInfo& logic) -> std::unique_ptr<IDeviceStateView> {
        auto view = std::make_unique<TPlainDeviceStateView>(logic, [](uint32_t) {});
        view->RequestCancel();
        return view;
      },
      [](uint32_t) {});
  TBicControl missing(kMissingPort);
  try {
    missing.Test();
    ADD_FAILURE() << "no abort";
  } catch (const EAbort& e) {
    EXPECT_EQ(std::string(e.ClassName()), "EAbort");  // the cancel, not the device's failure
  }
  TBicDevsim sim(2);
  TBicControl present(sim.Path());
  EXPECT_NO_THROW(present.Test());
  TDeviceStateInfo::SetViewFactory({});
}

TEST(BicV2Test, ReadsPowerAndSpeedAtMostOnceASecond) {
  TBicDevsim sim(2, {"--power", "175", "--speed", "63"});
  TBicControl control(sim.Path());
  ASSERT_TRUE(control.GetIsConnected());
  EXPECT_EQ(sim.StatusInt("queries"), 1);
  // The record of the first contact gives the speed; the power comes with the first poll.
  EXPECT_EQ(control.GetSpeed(), 63);
  ASSERT_TRUE(WaitUntil([&] { return control.GetSpeed() == 63 && control.GetDstPower() == 175; }, 5s));
  const int queries = sim.StatusInt("queries");
  EXPECT_GE(queries, 2);
  control.GetSpeed();
  control.GetSpeed();
  EXPECT_EQ(sim.StatusInt("queries"), queries);
  sim.Command("speed 80");
  sim.Command("power 120");
  EXPECT_TRUE(WaitUntil([&] { return control.GetSpeed() == 80 && control.GetDstPower() == 120; }, 5s));
  EXPECT_EQ(control.GetStateRec().Power, 120);
}

TEST(BicV2Test, EditPostSendsOneRecordPerBatch) {
  TBicDevsim sim(2);
  {
    TBicControl control(sim.Path());
    ASSERT_TRUE(control.GetIsConnected());
    // What the stress program does once a second during a run.
    control.Edit();
    control.Edit();
    control.SetSrcPower(87);
    control.ChangeChSS(100, 0, 0);
    control.ChangeStepTime(180, 12);
    control.ChangePrivateControl(true);
    control.ChangeKeyboardEnabled(false);
    EXPECT_TRUE(control.GetEditState());
    EXPECT_EQ(control.Statistics().WriteRequested(), 3);  // only the query of the first contact
    control.Post();
    EXPECT_FALSE(control.GetEditState());
    EXPECT_EQ(sim.StatusInt("records"), 1);
    EXPECT_EQ(sim.Status("power"), "85");
    EXPECT_EQ(sim.Status("flags"), "0x00");
    EXPECT_EQ(sim.Status("chss"), "100,0,0");
    EXPECT_EQ(sim.Status("step"), "180/12");
    EXPECT_EQ(sim.Status("reserved"), "ok");  // the bytes the host does not own went back as received

    // Outside a batch every change goes at once; heart rates of 0 change nothing.
    control.ChangeChSS(0, 0, 0);
    EXPECT_EQ(sim.StatusInt("records"), 2);
    EXPECT_EQ(sim.Status("chss"), "100,0,0");
    control.SetSrcPower(403);
    EXPECT_EQ(sim.StatusInt("records"), 3);
    EXPECT_EQ(sim.Status("power"), "400");

    // The release at the end of a run, then the host takes over once more.
    control.Edit();
    control.SetSrcPower(25);
    control.ChangeChSS(0, 0, 0);
    control.ChangeStepTime(0, 0);
    control.ChangePrivateControl(false);
    control.ChangeKeyboardEnabled(true);
    control.Post();
    EXPECT_EQ(sim.StatusInt("records"), 4);
    EXPECT_EQ(sim.Status("power"), "25");
    EXPECT_EQ(sim.Status("flags"), "0x03");
    EXPECT_EQ(sim.Status("step"), "0/0");
    control.Edit();
    control.ChangePrivateControl(true);
    control.ChangeKeyboardEnabled(false);
    control.Post();
    EXPECT_EQ(sim.Status("flags"), "0x00");

    const std::string counted = "BIC_STATISTICS [OP/W/R = 6(100.00%)/88(100.00%)/";
    EXPECT_EQ(control.Statistics().BuidTxtDescr().rfind(counted, 0), 0u) << control.Statistics().BuidTxtDescr();
    control.Statistics().Reset();
    EXPECT_EQ(control.Statistics().BuidTxtDescr().rfind(kZeroStat + "; TOTALL " + counted, 0), 0u);
  }
  // Destruction hands the ergometer back to its own mode with its keyboard on.
  EXPECT_TRUE(sim.WaitStatus("flags", "0x03"));
  EXPECT_EQ(sim.StatusInt("records"), 6);
}

TEST(BicV2Test, NotConnectedControlSendsOnlySingleChanges) {
  TBicDevsim sim(2, {"--no-answer"});
  TBicControl control(sim.Path());
  ASSERT_FALSE(control.GetIsConnected());
  control.Edit();
  control.SetSrcPower(100);
  control.Post();
  EXPECT_EQ(control.Statistics().WriteRequested(), 3);  // Post sent nothing
  EXPECT_EQ(control.GetSpeed(), 0);
  control.SetSrcPower(100);  // a change outside a batch goes out while the port is open
  EXPECT_TRUE(sim.WaitStatus("records", "1"));
  EXPECT_EQ(sim.Status("power"), "100");
  EXPECT_EQ(control.Statistics().BuidTxtDescr().rfind("BIC_STATISTICS [OP/W/R = 2(0.00%)/20(100.00%)/", 0), 0u);
}

TEST(BicV2Test, NoiseBeforeTheRecordIsSkipped) {
  TBicDevsim sim(2, {"--noise", "10", "--power", "150", "--speed", "70"});
  // The connection test listens for a record's worth of bytes: on a slow machine (sanitizers) the
  // noise and the record can arrive in one read, and the record is missed; the control's
  // connection attempt is then simply made again, as the program's search does.
  std::unique_ptr<TBicControl> made;
  EXPECT_TRUE(WaitUntil([&] {
    made = std::make_unique<TBicControl>(sim.Path());
    return made->GetIsConnected();
  }, 10s));
  TBicControl& control = *made;
  ASSERT_TRUE(control.GetIsConnected());
  EXPECT_EQ(control.GetSpeed(), 70);
  // GetSpeed polls; the power comes with the poll.
  EXPECT_TRUE(WaitUntil([&] { return control.GetSpeed() == 70 && control.GetDstPower() == 150; }, 5s));
}

TEST(BicV2Test, DroppedLinkKeepsTheLastValuesAndReportsNoAnswer) {
  TBicDevsim sim(2, {"--power", "90", "--speed", "66"});
  {
    TBicControl control(sim.Path());
    ASSERT_TRUE(WaitUntil([&] { return control.GetSpeed() == 66 && control.GetDstPower() == 90; }, 5s));
    sim.Command("drop");
    ASSERT_TRUE(sim.WaitStatus("dropped", "1"));
    const int ops = control.Statistics().OpCount();
    EXPECT_TRUE(WaitUntil(
        [&] {
          EXPECT_EQ(control.GetSpeed(), 66);
          return control.Statistics().OpCount() > ops;
        },
        5s));
    EXPECT_TRUE(control.GetIsConnected());  // a failed poll does not end the connection
    EXPECT_EQ(control.GetDstPower(), 90);
    EXPECT_EQ(TestFailure(control), BicNoAnswerText(sim.Path()));
    control.Edit();
    control.SetSrcPower(200);
    control.Post();  // goes nowhere, counted as failed
    EXPECT_LT(control.Statistics().OpSuccess(), control.Statistics().OpCount());
  }
  TBicControl again(sim.Path());  // the line is gone
  EXPECT_FALSE(again.IsOpened());
  EXPECT_EQ(TestFailure(again), BicOpenFailedText(sim.Path()));
}

// ---- protocol version 1 ----

std::vector<uint8_t> V1Frame(uint8_t load, uint8_t speedLow, uint8_t speedHigh) {
  return {0x0E, 0x01, load, speedLow, speedHigh, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

// Feeds the bytes; returns the actions that asked for steps, by frame position.
std::vector<std::pair<size_t, TBicControl_old::TReaderAction>> Feed(TBicControl_old& c, const std::vector<uint8_t>& bytes,
                                                                    int* framesDone = nullptr) {
  std::vector<std::pair<size_t, TBicControl_old::TReaderAction>> steps;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto a = c.ReaderStep(&bytes[i]);
    if (a.stepCount > 0) steps.emplace_back(i, a);
    if (a.frameDone && framesDone) ++*framesDone;
  }
  return steps;
}

TEST(BicV1FrameTest, DecodesFramesAndStepsTowardTheSetPoint) {
  const struct {
    int setPoint;
    uint8_t load, speedLow, speedHigh;
    int power, speed, steps;
    uint8_t stepByte;
  } cases[] = {
      {100, 0x12, 0x65, 0x00, 60, 65, 8, 0xFC}, {40, 0x12, 0x65, 0x00, 60, 65, 4, 0xFE},
      {60, 0x12, 0x65, 0x00, 60, 65, 0, 0},     {400, 0x05, 0x23, 0x01, 25, 123, 75, 0xFC},
      {25, 0x80, 0x00, 0x00, 400, 0, 75, 0xFE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setPoint);
    TBicControl_old control(kMissingPort);
    control.SetSrcPower(c.setPoint);
    const auto frame = V1Frame(c.load, c.speedLow, c.speedHigh);
    int frames = 0;
    const auto steps = Feed(control, frame, &frames);
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(control.GetIsConnected());
    EXPECT_EQ(control.GetDstPower(), c.power);
    EXPECT_EQ(control.GetSpeed(), c.speed);
    if (c.steps == 0) {
      EXPECT_TRUE(steps.empty());
      EXPECT_TRUE(Feed(control, frame).empty());
      continue;
    }
    // The steps go out after the frame's eighth byte.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].first, 7u);
    EXPECT_EQ(steps[0].second.stepCount, c.steps);
    EXPECT_EQ(steps[0].second.stepByte, c.stepByte);
    // The frame after a burst may still show the old load: it is not judged. The one after that
    // is, and an ergometer that did not follow gets the steps again.
    EXPECT_TRUE(Feed(control, frame).empty());
    const auto again = Feed(control, frame);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].second.stepCount, c.steps);
  }
  const struct {
    uint8_t b;
    int v;
  } bcd[] = {{0x00, 0}, {0x09, 9}, {0x10, 10}, {0x65, 65}, {0x99, 99}};
  for (const auto& c : bcd) EXPECT_EQ(TBicControl_old::DevToLogical(c.b), c.v);
}

TEST(BicV1FrameTest, TwentyEmptyReadsKeepTheLinkTheTwentyFirstEndsIt) {
  TBicControl_old control(kMissingPort);
  const uint8_t start = 0x0E;
  control.ReaderStep(&start);
  ASSERT_TRUE(control.GetIsConnected());
  for (int i = 0; i < TBicControl_old::kMaxMisses; ++i) control.ReaderStep(nullptr);
  EXPECT_TRUE(control.GetIsConnected());
  control.ReaderStep(nullptr);
  EXPECT_FALSE(control.GetIsConnected());
}

TEST(BicV1FrameTest, BytesOutsideAFrameAreNoFrame) {
  TBicControl_old control(kMissingPort);
  control.SetSrcPower(100);
  // Noise before the first frame start: nothing decoded, no steps.
  int frames = 0;
  EXPECT_TRUE(Feed(control, std::vector<uint8_t>(30, 0x12), &frames).empty());
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(control.GetDstPower(), 25);
  // A frame, then noise longer than a frame: one frame.
  auto bytes = V1Frame(0x12, 0x65, 0x00);
  bytes.insert(bytes.end(), 15, 0x99);
  Feed(control, bytes, &frames);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(control.GetDstPower(), 60);
}

TEST(BicV1Test, FollowsTheSetPointAndTheRider) {
  TBicDevsim sim(1, {"--power", "60", "--speed", "65"});
  TBicControl_old control(sim.Path());
  ASSERT_TRUE(control.GetIsConnected());
  // The host's set-point rules from the start: 25 W until told otherwise.
  EXPECT_TRUE(WaitUntil([&] { return control.GetDstPower() == 25 && control.GetSpeed() == 65; }, 5s));
  EXPECT_TRUE(sim.WaitStatus("power", "25"));
  control.SetSrcPower(100);
  EXPECT_TRUE(WaitUntil([&] { return control.GetDstPower() == 100 && sim.Status("power") == "100"; }, 5s));
  EXPECT_GE(sim.StatusInt("steps_up"), 8);
  control.SetSrcPower(40);
  EXPECT_TRUE(WaitUntil([&] { return control.GetDstPower() == 40 && sim.Status("power") == "40"; }, 5s));
  EXPECT_GE(sim.StatusInt("steps_down"), 12);
  sim.Command("speed 123");
  EXPECT_TRUE(WaitUntil([&] { return control.GetSpeed() == 123; }, 5s));
  EXPECT_TRUE(control.GetIsConnected());
  EXPECT_GT(control.Statistics().ReadDone(), 0);
  EXPECT_GE(control.Statistics().WriteDone(), 20);
}

TEST(BicV1Test, NoiseAndGarbageNeverMoveTheLoad) {
  {
    TBicDevsim sim(1, {"--noise", "12", "--speed", "72"});
    TBicControl_old control(sim.Path());
    control.SetSrcPower(90);
    ASSERT_TRUE(WaitUntil([&] { return control.GetDstPower() == 90 && control.GetSpeed() == 72; }, 5s));
    control.SetSrcPower(120);
    EXPECT_TRUE(WaitUntil([&] { return control.GetDstPower() == 120 && sim.Status("power") == "120"; }, 5s));
  }
  TBicDevsim sim(1, {"--garbage"});
  TBicControl_old control(sim.Path());
  control.SetSrcPower(200);
  EXPECT_FALSE(control.GetIsConnected());
  EXPECT_EQ(control.GetDstPower(), 25);
  EXPECT_EQ(sim.StatusInt("steps_up") + sim.StatusInt("steps_down"), 0);
}

TEST(BicV1Test, DroppedLinkDisconnectsAndReportsNoAnswer) {
  TBicDevsim sim(1);
  TBicControl_old control(sim.Path());
  control.SetSrcPower(70);
  ASSERT_TRUE(WaitUntil([&] { return control.GetDstPower() == 70; }, 5s));
  sim.Command("drop");
  EXPECT_TRUE(WaitUntil([&] { return !control.GetIsConnected(); }, 5s));
  EXPECT_EQ(control.GetDstPower(), 70);
  EXPECT_EQ(TestFailure(control), BicNoAnswerText(sim.Path()));
  control.SetSrcPower(150);  // nothing to step, nothing breaks
  EXPECT_FALSE(control.GetIsConnected());
}

}  // namespace
}  // namespace kv
