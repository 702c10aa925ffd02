// The live window's control strip, offscreen: what it shows in each program state once the posted
// repaint ran, a repaint asked for from another thread, the controls' signals, and the view menu
// working on the window's view settings and the configuration.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "../utils/kv_tempdir_testing.h"
#include "frmBicLiveEcgControls.h"
#include "frmRhythmImage.h"
#include "kv_config.h"
#include "modal_driver_testing.h"
#include "screenshot_testing.h"
#include "uExamGUIModel.h"

namespace kv {
namespace {

// SetUp stores AlarmColor 0x0080FF. Read as BBGGRR, that is blue 0x00, green 0x80 = 128 and red
// 0xFF = 255, which gives this colour.
const QColor kAlarm(255, 128, 0);  // the configured alarm colour below, 0x00BBGGRR
const QColor kBlack(0, 0, 0), kLime(0, 255, 0), kSilver(192, 192, 192), kGrey(128, 128, 128), kGreen(0, 128, 0),
    kFuchsia(255, 0, 255), kRed(255, 0, 0);

// The fill of a control: none when it lets its parent show through.
std::optional<QColor> Fill(const QWidget* w) {
  // Returns nullopt for an unfilled control, so a transparent label and one filled with the window
  // colour compare differently.
  if (!w->autoFillBackground()) return std::nullopt;
  return w->palette().color(QPalette::Window);
}
QColor Ink(const QWidget* w) { return w->palette().color(QPalette::WindowText); }
std::string Text(const QLabel* l) { return l->text().toStdString(); }

// Looks up a view menu action by exact text. When none matches, it records a non-fatal failure and
// returns nullptr, and the test carries on.
QAction* Entry(const TBicLiveEcgControlsFrame& frame, const char* text) {
  for (QAction* a : frame.pmView->actions())
    if (a->text() == QString::fromUtf8(text)) return a;
  ADD_FAILURE() << "no entry " << text;
  return nullptr;
}

class LiveStripFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The configuration lives in the temporary directory, so tests can later reopen the same file
    // to see what was written.
    FConfig = std::make_unique<TKVConfig>(FDir.File("kalvo.ini"));
    FConfig->AlarmColor = 0x0080FF;
    // Frame code reads the global gKVConfig. TearDown clears it before the fixture destroys
    // FConfig.
    gKVConfig = FConfig.get();
  }
  void TearDown() override { gKVConfig = nullptr; }
  // Waits for the posted repaint.
  static void Repaint(TBicLiveEcgControlsFrame& frame) {
    frame.UpdateGUI();
    QApplication::processEvents();
  }

  // Declared before FConfig, so the directory is constructed first and destroyed after the
  // configuration that uses its file.
  testing::TTempDir FDir;
  std::unique_ptr<TKVConfig> FConfig;
};

// The frame is rebuilt for each case, so no state from an earlier case can leak into the next.
// Each case's values go through the setters before one repaint, and the labels, colours, fonts and
// buttons are then checked together.
TEST_F(LiveStripFrameTest, ShowsEachStateOnceTheRepaintRan) {
  struct TCase {
    const char* Shot;
    TProgramState State;
    int32_t ChSS;
    bool ChSSAlarm;
    int32_t PressureA, PressureB, Power, Speed, TotalMs, LostMs, StepMs;
    bool NeedPressure;
    // expected
    std::string Lost, Step, State_, Print;
    std::optional<QColor> ChSSFill, PressureFill, SpeedFill;
    QColor PowerInk, LostInk, TotalInk;
    bool LostLarge, StepShown, Start, Pause, Stop;
  };
  // The fill of a default-constructed frame's window colour. Cases without an alarm expect the
  // heart-rate label to be filled with this colour rather than left transparent, which is a
  // different result in Fill.
  const QColor normal = TBicLiveEcgControlsFrame().palette().color(QPalette::Window);
  const auto none = std::nullopt;
  const TCase cases[] = {
      {"live_strip_ready", psReady, 72, false, 120, 80, 0, 0, 0, 0, 180000, false,
       "00:00", "03:00", "(ПН готова)", "ЭКГ  покоя",
       normal, none, none, kBlack, kBlack, kBlack, false, true, true, false, true},
      {"live_strip_hr_alarm", psRunning, 162, true, 130, 85, 100, 60, 754000, 61000, 180000, false,
       "01:01", "03:00", "(ПН выполняется)", "ЭКГ  нагрузки",
       kAlarm, none, none, kBlack, kBlack, kBlack, false, true, false, true, true},
      {"live_strip_pause_pressure", psPause, 118, false, 150, 95, 0, 0, 900000, 300000, 60000, true,
       "05:00", "01:00", "(ПАУЗА)", "ЭКГ  покоя",
       normal, kLime, none, kSilver, kFuchsia, kGrey, true, false, false, true, true},
      {"live_strip_rest_7min", psRest, 95, false, 135, 80, 0, 0, 1020000, 420000, 60000, false,
       "07:00", "01:00", "(ОТДЫХ)", "ЭКГ  покоя",
       normal, none, none, kSilver, kRed, kGrey, true, false, false, false, true},
      {"live_strip_slow_pedals", psRunning, 120, false, 150, 95, 75, 50, 200000, 20000, 180000, false,
       "00:20", "03:00", "(ПН выполняется)", "ЭКГ  нагрузки",
       normal, kAlarm, kAlarm, kBlack, kBlack, kBlack, false, true, false, true, true},
  };
  // With limits of 140/90, the 150/95 cases fill the pressure label: lime in the pause case, where
  // entry is awaited, and the alarm colour in the slow-pedals case. The 130/85, 120/80 and 135/80
  // cases stay unfilled.
  TLiveStripOptions options;
  options.Recording = true;
  options.MaxPressureA = 140;
  options.MaxPressureB = 90;
  // With the speed alarm on, a running speed of 50 fills the speed label with the alarm colour.
  // The heart-rate alarm case, running at 60, does not fill it.
  options.AlarmSpeed = true;
  options.WorkloadAfterPause = true;
  TExamGUIModel model;  // the rhythm strip shown: the widest strip
  model.SetRhythmsEnabled(true);
  int stopAt = -1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Shot);
    TBicLiveEcgControlsFrame frame;
    frame.SetGUIModel(&model);
    // 1280 pixels wide, the screen width that the minimum size hint is later checked against.
    frame.resize(1280, frame.sizeHint().height());
    frame.show();
    frame.SetOptions(options);
    frame.SetChSS(c.ChSS);
    frame.SetChSS_max(150);
    frame.SetChSSAlarm(c.ChSSAlarm);
    frame.SetPressureA(c.PressureA);
    frame.SetPressureB(c.PressureB);
    frame.SetPower(c.Power);
    frame.SetSpeed(c.Speed);
    // Times are in milliseconds and shown as minutes and seconds. For example, lost time 61000
    // becomes 61 s, shown as "01:01", and step time 180000 becomes "03:00".
    frame.SetTotallTime(c.TotalMs);
    frame.SetLostTime(c.LostMs);
    frame.SetSTepTime(c.StepMs);
    frame.SetPrgState(c.State);
    frame.SetPBNeedEnter(c.NeedPressure);
    // The setters only store values. The labels still hold their initial text until the repaint
    // posted by UpdateGUI is handled.
    EXPECT_EQ(Text(frame.lbChSS), "0") << "nothing shown before the repaint";
    Repaint(frame);

    // Pressure text ends in a space, and speed gets the unit suffix, for example 150 and 95 shown
    // as "150/95 ".
    EXPECT_EQ(Text(frame.lbChSS), std::to_string(c.ChSS));
    EXPECT_EQ(Text(frame.lbChSSMax), "(150 - порог.)");
    EXPECT_EQ(Text(frame.lbPressure), std::to_string(c.PressureA) + "/" + std::to_string(c.PressureB) + " ");
    EXPECT_EQ(Text(frame.lbPower), std::to_string(c.Power));
    EXPECT_EQ(Text(frame.lbSpeed), std::to_string(c.Speed) + " об");
    EXPECT_EQ(Text(frame.lbLostTime), c.Lost);
    EXPECT_EQ(Text(frame.lbStepTime), c.Step);
    EXPECT_EQ(Text(frame.lbState), c.State_);
    EXPECT_EQ(frame.btnPrintSimple->text().toStdString(), c.Print);
    EXPECT_EQ(frame.btnPrintSimple->toolTip().toStdString(), "Печать отчета " + c.Print + " - F4");

    EXPECT_EQ(Fill(frame.lbChSS), c.ChSSFill);
    EXPECT_EQ(Ink(frame.lbChSS), kBlack);
    EXPECT_EQ(Fill(frame.lbPressure), c.PressureFill);
    EXPECT_EQ(Fill(frame.lbSpeed), c.SpeedFill);
    for (const QLabel* l : {frame.lbPower, frame.lbPowerUnit, frame.lbSpeed}) EXPECT_EQ(Ink(l), c.PowerInk);
    EXPECT_EQ(Ink(frame.lbLostTime), c.LostInk);
    EXPECT_EQ(Ink(frame.lbTotalTime), c.TotalInk);
    // The elapsed time switches to 14 point in the pause and rest cases and stays at 10 otherwise.
    // The layout checks below cover both sizes.
    EXPECT_EQ(frame.lbLostTime->font().pointSize(), c.LostLarge ? 14 : 10);
    EXPECT_EQ(frame.lbStepTime->isVisible(), c.StepShown);
    EXPECT_TRUE(frame.lbPressure->isVisible());
    EXPECT_TRUE(frame.lbChSSMax->isVisible());

    EXPECT_EQ(frame.btnStart->isEnabled(), c.Start);
    EXPECT_EQ(frame.btnPause->isEnabled(), c.Pause);
    EXPECT_EQ(frame.btnStop->isEnabled(), c.Stop);
    EXPECT_TRUE(frame.btnNavigator->isEnabled());
    EXPECT_TRUE(frame.btnPrintSimple->isEnabled());

    // The state follows the elapsed time directly, in either type size, and nothing is cut.
    QApplication::processEvents();
    // Read after the extra event pass, so the geometries already reflect the new texts and font.
    const QRect lost = frame.lbLostTime->geometry(), state = frame.lbState->geometry();
    EXPECT_GE(state.left(), lost.right());
    // The state label must start at or right of the elapsed time's right edge, at most 10 pixels
    // further on.
    EXPECT_LE(state.left() - lost.right(), 10);
    EXPECT_LE(frame.minimumSizeHint().width(), 1280) << "fits a 1280-pixel screen";
    // Only visible labels are checked, since hidden ones in the pause and rest cases carry no
    // laid-out width.
    for (const QLabel* l : frame.findChildren<QLabel*>())
      if (l->isVisible()) {
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString();
      }
    // The buttons stay where the operator's hand is, whatever the state.
    if (stopAt < 0) stopAt = frame.btnStop->x();
    EXPECT_EQ(frame.btnStop->x(), stopAt);
    testing::SaveScreenshot(&frame, c.Shot);
    // Detaches the model before the frame is destroyed at the end of the pass. The view menu test
    // shows that an attached frame counts as a subscriber in the model's Notifier.
    frame.SetGUIModel(nullptr);
  }
}

// The worker calls the setters and UpdateGUI off the GUI thread with no event loop running. Only
// after the join does PumpUntil let the posted repaints run.
TEST_F(LiveStripFrameTest, AValueSetFromAnotherThreadIsShownAfterTheRepaint) {
  TBicLiveEcgControlsFrame frame;
  std::thread worker([&] {
    for (int i = 1; i <= 200; ++i) {
      // These values stay within 60..109, so seeing 131 proves that the final value, not an
      // earlier one, reached the label.
      frame.SetChSS(60 + i % 50);
      frame.SetPrgState(psRunning);
      frame.UpdateGUI();
    }
    frame.SetChSS(131);
    frame.UpdateGUI();
  });
  worker.join();
  ASSERT_TRUE(testing::PumpUntil([&] { return frame.lbChSS->text() == QStringLiteral("131"); }));
  // State psRunning is shown as this text and enables PAUSE.
  EXPECT_EQ(frame.LastView().State, "(ПН выполняется)");
  EXPECT_TRUE(frame.btnPause->isEnabled());
}

TEST_F(LiveStripFrameTest, ControlsSignalTheWindow) {
  TBicLiveEcgControlsFrame frame;
  frame.resize(1280, frame.sizeHint().height());
  frame.show();
  // In the ready state, START, STOP, print and navigator are enabled and PAUSE is not, as the
  // ready case above also expects.
  frame.SetPrgState(psReady);
  Repaint(frame);
  QSignalSpy start(&frame, &TBicLiveEcgControlsFrame::StartClicked), stop(&frame, &TBicLiveEcgControlsFrame::StopClicked),
      print(&frame, &TBicLiveEcgControlsFrame::PrintClicked), nav(&frame, &TBicLiveEcgControlsFrame::NavigatorClicked),
      power(&frame, &TBicLiveEcgControlsFrame::PowerClicked), bp(&frame, &TBicLiveEcgControlsFrame::PressureHovered),
      pause(&frame, &TBicLiveEcgControlsFrame::PauseClicked);
  for (QPushButton* b : {frame.btnStart, frame.btnStop, frame.btnPrintSimple, frame.btnNavigator}) b->click();
  // Only the total is checked: four clicks must raise four signals among the four spies.
  EXPECT_EQ(start.count() + stop.count() + print.count() + nav.count(), 4);
  frame.btnPause->click();  // disabled before START
  EXPECT_EQ(pause.count(), 0);

  for (QLabel* l : {frame.lbPower, frame.lbPowerUnit, frame.lbSpeed}) {
    QTest::mouseClick(l, Qt::LeftButton);
    ASSERT_FALSE(power.isEmpty());
    // The signal carries the global bottom-left corner of the clicked label, so a popup can open
    // just under it.
    EXPECT_EQ(power.takeLast().at(0).toPoint(), l->mapToGlobal(l->rect().bottomLeft())) << l->objectName().toStdString();
  }
  // An Enter event is sent directly rather than moving a real pointer, since the window is
  // offscreen.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(frame.lbPressure, &enter);
  ASSERT_EQ(bp.count(), 1);
  EXPECT_EQ(bp.at(0).at(0).toPoint(), frame.lbPressure->mapToGlobal(frame.lbPressure->rect().bottomLeft()));

  // Only direct children of the frame must have an accessible name; deeper widgets are not
  // checked.
  for (QWidget* w : frame.findChildren<QWidget*>())
    if (w->parentWidget() == &frame) {
      EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
}

TEST_F(LiveStripFrameTest, ViewMenuWorksOnTheModelAndTheConfiguration) {
  TExamGUIModel model;
  model.SetExamType(1);
  int notified = 0;
  model.Notifier.Subscribe(&notified, [&](const void*) { ++notified; });
  TBicLiveEcgControlsFrame frame;
  frame.SetGUIModel(&model);
  // Attaching the model ticks the speed entry at once, with no repaint, and a later change in the
  // model moves the tick.
  EXPECT_TRUE(Entry(frame, "50  мм/сек")->isChecked()) << "mirrored at once";
  model.SetEcgSpeed(25);
  EXPECT_TRUE(Entry(frame, "25  мм/сек")->isChecked());
  EXPECT_FALSE(Entry(frame, "50  мм/сек")->isChecked());

  Entry(frame, "50  мм/сек")->trigger();
  EXPECT_EQ(model.GetEcgSpeed(), 50);
  Entry(frame, "20  мм/мВ")->trigger();
  EXPECT_EQ(model.GetEcgAmpl(), 20);
  EXPECT_TRUE(Entry(frame, "20  мм/мВ")->isChecked());
  EXPECT_FALSE(Entry(frame, "10  мм/мВ")->isChecked());
  // Triggering the ticked amplitude entry again leaves it ticked rather than toggling it off.
  Entry(frame, "20  мм/мВ")->trigger();
  EXPECT_TRUE(Entry(frame, "20  мм/мВ")->isChecked()) << "choosing it again keeps it";

  // Areas 1 and 3 toggle; area 2 is never offered.
  ASSERT_TRUE(Entry(frame, "Область 1 - F2")->isVisible());
  // Area 1 drives the model's M switch and area 3 its C switch; each trigger flips one of them.
  Entry(frame, "Область 1 - F2")->trigger();
  Entry(frame, "Область 3  - F3")->trigger();
  EXPECT_FALSE(model.GetMEnabled());
  EXPECT_FALSE(model.GetCEnabled());
  EXPECT_FALSE(Entry(frame, "Область 1 - F2")->isChecked());
  EXPECT_FALSE(Entry(frame, "Область 2")->isEnabled());
  Entry(frame, "Область 1 - F2")->trigger();
  EXPECT_TRUE(model.GetMEnabled());
  Entry(frame, "Нарушения ритма")->trigger();
  Entry(frame, "Навигатор по ЭКГ")->trigger();
  EXPECT_TRUE(model.GetRhythmsEnabled());
  EXPECT_TRUE(model.GetNavigatorEnabled());
  // Turning on rhythms through the menu shows the rhythm strip.
  EXPECT_FALSE(frame.frRhythms->isHidden()) << "the rhythm strip follows its switch";

  // Grids: written to the configuration file, the model told.
  struct TGrid {
    const char* Entry;
    bool Grid1mm, Grid5mm;
  } grids[] = {{"Сетка 5 мм на ЭКГ", false, true}, {"Запретить сетку", false, false}, {"Сетка 1 мм на ЭКГ", true, true}};
  for (const TGrid& g : grids) {
    SCOPED_TRACE(g.Entry);
    Entry(frame, g.Entry)->trigger();
    // A new configuration read from the file, so the check proves the value reached the file and
    // not only memory.
    const TKVConfig stored(FDir.File("kalvo.ini"));
    EXPECT_EQ(stored.GetShow1mmEcgGrid(), g.Grid1mm);
    EXPECT_EQ(stored.GetShow5mmEcgGrid(), g.Grid5mm);
    EXPECT_EQ(model.GetGrid1mmEnabled(), g.Grid1mm);
    EXPECT_EQ(model.GetGrid5mmEnabled(), g.Grid5mm);
    // The three grid entries behave as one exclusive group: only the one just chosen is ticked.
    for (const char* other : {"Сетка 1 мм на ЭКГ", "Сетка 5 мм на ЭКГ", "Запретить сетку"})
      EXPECT_EQ(Entry(frame, other)->isChecked(), std::string(other) == g.Entry) << other;
  }

  // Sounds: stored and the model notified, so that the window hands them to its sound thread.
  ASSERT_TRUE(Entry(frame, "Звуковое сопровождение ЧСС")->isChecked());
  // Counts notifications so that exactly one is seen for one sound toggle.
  const int before = notified;
  Entry(frame, "Звуковое сопровождение ЧСС")->trigger();
  // The heart-rate sound is checked through the global configuration, and the service signals
  // below through a fresh read of the file.
  EXPECT_FALSE(gKVConfig->GetChSSSoundEnabled());
  EXPECT_EQ(notified, before + 1);
  EXPECT_FALSE(Entry(frame, "Звуковое сопровождение ЧСС")->isChecked());
  Entry(frame, "Сервисные сигналы")->trigger();
  EXPECT_FALSE(TKVConfig(FDir.File("kalvo.ini")).GetServSoundEnabled());

  // Marker and calming only while recording.
  QSignalSpy marker(&frame, &TBicLiveEcgControlsFrame::MarkerRequested), calm(&frame, &TBicLiveEcgControlsFrame::CalmRequested);
  // Hidden until options with Recording set have passed through a repaint.
  EXPECT_FALSE(Entry(frame, "Установить маркер - F5")->isVisible());
  TLiveStripOptions o;
  o.Recording = true;
  frame.SetOptions(o);
  Repaint(frame);
  EXPECT_TRUE(Entry(frame, "Установить маркер - F5")->isVisible());
  EXPECT_TRUE(Entry(frame, "Успокоение - F6")->isVisible());
  EXPECT_TRUE(frame.miMarkerSep->isVisible());
  Entry(frame, "Установить маркер - F5")->trigger();
  Entry(frame, "Успокоение - F6")->trigger();
  EXPECT_EQ(marker.count(), 1);
  EXPECT_EQ(calm.count(), 1);

  frame.SetGUIModel(nullptr);
  model.Notifier.Unsubscribe(&notified);
  // With the frame detached and the test's own subscriber removed, no subscriber is left.
  EXPECT_EQ(model.Notifier.Count(), 0);
}

TEST_F(LiveStripFrameTest, RestingStripShowsOnlyWhatARestingEcgNeeds) {
  TExamGUIModel model;
  model.SetExamType(0);
  // The reduced strip used for a resting examination, driven through the same setters and options
  // as the stress strip.
  TSimpleEcgControlsFrame frame;
  frame.SetGUIModel(&model);
  frame.resize(1000, frame.sizeHint().height());
  frame.show();
  EXPECT_FALSE(frame.IsStress());
  // A resting ECG has no program: the window shows it running, so that STOP can end the recording.
  frame.SetChSS(64);
  frame.SetChSS_max(150);
  frame.SetPressureA(150);
  frame.SetPBNeedEnter(true);
  frame.SetPrgState(psRunning);
  TLiveStripOptions o;
  o.Stress = true;  // the strip's own kind wins
  o.Recording = true;
  o.MaxPressureA = 140;
  frame.SetOptions(o);
  Repaint(frame);
  // A resting strip leaves the print caption in its last view empty.
  EXPECT_FALSE(frame.LastView().PrintCaption.size());
  EXPECT_EQ(Text(frame.lbChSS), "64");
  for (QWidget* w : std::initializer_list<QWidget*>{frame.lbChSS, frame.lbTotalTime, frame.btnStop,
                                                    frame.btnPrintSimple, frame.btnOptions, frame.btnNavigator})
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
  // Values that only a stress program produces, such as threshold, pressure, power, speed, times
  // and state, are all hidden, and so are START and PAUSE.
  for (QWidget* w : std::initializer_list<QWidget*>{frame.lbChSSMax, frame.lbPressure, frame.lbPower, frame.lbPowerUnit,
                                                    frame.lbSpeed, frame.lbLostTime, frame.lbStepTime, frame.lbState,
                                                    frame.btnStart, frame.btnPause})
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  EXPECT_TRUE(frame.btnStop->isEnabled());
  EXPECT_EQ(frame.btnPrintSimple->text(), QStringLiteral("Печать ЭКГ"));

  // The menu: no areas and no service signals; the ECG area alone is ticked.
  for (const char* hidden : {"Область 1 - F2", "Область 2", "Область 3  - F3", "Сервисные сигналы"})
    EXPECT_FALSE(Entry(frame, hidden)->isVisible()) << hidden;
  // The areas separator disappears together with the area entries.
  EXPECT_FALSE(frame.miAreasSep->isVisible());
  EXPECT_FALSE(Entry(frame, "Область 1 - F2")->isChecked());
  // The ECG area's entry stays ticked even though it is hidden.
  EXPECT_TRUE(Entry(frame, "Область 2")->isChecked());
  EXPECT_FALSE(Entry(frame, "Область 3  - F3")->isChecked());
  for (const char* shown : {"25  мм/сек", "Установить маркер - F5", "Нарушения ритма", "Звуковое сопровождение ЧСС",
                            "Запретить сетку"})
    EXPECT_TRUE(Entry(frame, shown)->isVisible()) << shown;
  testing::SaveScreenshot(&frame, "live_strip_resting");
  frame.SetGUIModel(nullptr);
}

}  // namespace
}  // namespace kv
