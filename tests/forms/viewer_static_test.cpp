// The viewer of a stored examination, offscreen on real databases: its title and strip, the locked
// stress test's stored report, an examination without ECG, the rulers at the screen's scale, the
// rhythms in the trends after repeated activations, the first opening's rhythm pass aside (the
// window working meanwhile, its progress in the trends, its cancel on closing, the stress report
// waiting for it, its failure shown), the lead-group popups, the navigator and the one-page report.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "../db/db_testing.h"
#include "../model/exam_building.h"
#include "../model/rhythm_pass_testing.h"
#include "dmReports.h"
#include "fCSelect.h"
#include "fChSSInfo.h"
#include "fEcgViewModeEditor.h"
#include "fEcgViewerStatic.h"
#include "fSimpleCaption.h"
#include "forms_testing.h"
#include "frmBicStaticEcgControls.h"
#include "frmChSSGraph.h"
#include "frmEcgImage.h"
#include "frmEcgNavigator.h"
#include "kv_format.h"
#include "kv_progress.h"
#include "kv_report_output.h"
#include "modal_driver_testing.h"
#include "screenshot_testing.h"
#include "uEcgViewerData.h"

namespace kv {
namespace {

// Stands for the preview: counts what would have been shown.
class TCapturePresenter : public IReportPresenter {
 public:
  // Counters read by the tests. Nothing is ever shown on screen.
  int Previews = 0, Prints = 0;
  size_t LastPages = 0;
  // Records one preview and the number of pages it would have shown.
  void Preview(const TPreparedReport& r, const TReportShowOptions&,
               const std::function<void(const TReportPrintResult&)>&) override {
    ++Previews;
    LastPages = r.Pages.size();
  }
  // Counts the call and returns a default result.
  TReportPrintResult Print(const TPreparedReport&, const TReportShowOptions&) override {
    ++Prints;
    return {};
  }
};

// Two pages holding only a heading, saved below as a stored report.
TPreparedReport TwoPages() {
  TPreparedReport r;
  for (int page = 1; page <= 2; ++page) {
    QPicture pic;
    QPainter p(&pic);
    p.drawText(QRect(150, 150, 1800, 100), Qt::AlignLeft, QStringLiteral("Отчет, страница %1").arg(page));
    p.end();
    r.Pages.push_back(pic);
  }
  return r;
}

// A ruler's text: its value (two decimals) near the value expected, and its unit.
void ExpectDist(const std::string& text, double value, const std::string& unit) {
  // The text must be "value unit" separated by one blank.
  const size_t blank = text.find(' ');
  ASSERT_NE(blank, std::string::npos) << text;
  EXPECT_EQ(text.substr(blank + 1), unit) << text;
  // Equal lengths force two decimals: an expected 1.5 formats as "1.50", so "1.5" fails.
  EXPECT_EQ(text.substr(0, blank).size(), Format("%0.2f", value).size()) << text;
  // A tolerance just over half a hundredth allows for the rounding of the second decimal.
  EXPECT_NEAR(std::stod(text.substr(0, blank)), value, 0.0051) << text;
}

class ViewerStaticTest : public testing::TDbTest {
 protected:
  void SetUp() override {
    TDbTest::SetUp();
    // Every test previews through the capturing presenter, not a real window.
    SetReportPresenter(&FPresenter);
  }
  void TearDown() override {
    SetReportPresenter(nullptr);
    // Clears the runner so a lambda that captured a finished test's locals is never called later.
    TEcgViewerStaticF::SetStressReportRunner(nullptr);
    TDbTest::TearDown();
  }
  // 40 s of ECG: a stress test rests 10 s, then 50 W and 100 W; a resting ECG has no load.
  int32_t Build(uint8_t etype, bool locked, const std::string& name = "Петров Сергей Иванович") {
    const int32_t id = testing::AddExam(etype);
    const TSmintM rec = testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 16 * 2500);
    testing::AddRecording(id, rec, EncodeDate(2026, 12, 13) + EncodeTime(10, 0, 0, 0), [etype](int i) {
      // The power is 0 for the first four pieces, then 50, then 100; a resting ECG (type 0) stays
      // at 0. Systolic pressure is 120 + power / 5, so 100 W gives 140, shown as "140/80".
      const int power = etype == 0 || i < 4 ? 0 : i < 10 ? 50 : 100;
      return testing::TPieceOpts{power, 120 + power / 5, 80};
    });
    Db().ExecSQL("update PACIENT set PACIENT_NAME=? where ID=(select REF_PACIENT from EXAMEN where ID=?)",
                 {name, id});
    if (locked) Db().ExecSQL("update EXAMEN set LOCKED=1 where ID=?", {id});
    // Commits while keeping the transaction, so the viewer's own queries see these rows.
    Db().GetFIBDatabase().DefaultTransaction().CommitRetaining();
    return id;
  }
  int32_t PacientOf(int32_t examId) {
    return Query("select REF_PACIENT from EXAMEN where ID=?", {examId}).at(0).AsInteger();
  }
  // The viewer of the examination, shown and activated once.
  std::unique_ptr<TEcgViewerStaticF> Open(int32_t id) {
    auto w = Make(id);
    Show(w.get());
    return w;
  }
  // The same in two steps, for what must watch it before it is shown.
  std::unique_ptr<TEcgViewerStaticF> Make(int32_t id) {
    auto w = std::make_unique<TEcgViewerStaticF>();
    // Init must succeed. The fixed size keeps the pixel points of the drags inside the image.
    EXPECT_TRUE(w->Init(id));
    w->resize(1280, 800);
    return w;
  }
  static void Show(QWidget* w) {
    w->show();
    // Spinning lets the layout and the first paint run before the test reads anything.
    testing::Spin(50);
  }
  static void Activate(QWidget* w) {
    // A synthetic activation runs the viewer's activation handling without a real focus change.
    QEvent e(QEvent::WindowActivate);
    QApplication::sendEvent(w, &e);
    testing::Spin(50);
  }
  // A ruler drawn on the image with the modifier that chooses its mode.
  static void Drag(QWidget* image, Qt::KeyboardModifier mode, QPoint from, QPoint to) {
    // The modifier is held through press, move and release. The release reports no buttons, since
    // none remain down.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
      QMouseEvent e(type, QPointF(at), QPointF(image->mapToGlobal(at)), Qt::LeftButton, buttons, mode);
      QApplication::sendEvent(image, &e);
    };
    // The midpoint move lies between the two ends, so the ruler's creation passes through a drag
    // state before the release.
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }

  TCapturePresenter FPresenter;
};

TEST_F(ViewerStaticTest, OpensWithTheTitleAndTheStripOfItsKindAndRulers) {
  struct TCase {
    uint8_t EType;
    bool Locked;
    const char* Title;
    const char* Screenshot;
  };
  for (const TCase& c : {TCase{1, false, " Петров Сергей Иванович", "viewer_stress"},
                         TCase{0, false, " Петров Сергей Иванович", "viewer_rest"},
                         TCase{1, true, " Петров Сергей Иванович (только чтение)", "viewer_stress_locked"}}) {
    SCOPED_TRACE(c.Title);
    const int32_t id = Build(c.EType, c.Locked);
    auto w = Open(id);
    EXPECT_EQ(w->windowTitle().toStdString(), c.Title);
    EXPECT_EQ(w->ReadOnly(), c.Locked);
    EXPECT_EQ(w->StressStrip()->isVisible(), c.EType == 1);
    EXPECT_EQ(w->RestStrip()->isVisible(), c.EType == 0);
    // The report button exists for every stress strip, whether the examination is locked or not.
    EXPECT_TRUE(w->StressStrip()->btnStressReport->isVisibleTo(w->StressStrip()));
    // A stored examination has no stop button.
    EXPECT_FALSE(w->Strip()->btnStop->isVisibleTo(w->Strip()));
    EXPECT_EQ(w->Model().GetGUIModel().GetIsRealTime(), false);
    EXPECT_FALSE(w->Model().GetIsLive());
    // Moved into the load, the stress strip shows the record's power and the time since the load.
    if (c.EType == 1) {
      // Position 12 * 2500 lies in the 100 W part of the record, which fixes the power, time and
      // pressure checked below.
      w->Model().GetGUIModel().SetEcgPosition(12 * 2500);
      testing::Spin(50);
      EXPECT_EQ(w->Strip()->lbPower->text().toStdString(), "100");
      EXPECT_EQ(w->Strip()->lbTotalTime->text().toStdString(), "00:40");
      EXPECT_EQ(w->Strip()->lbPressure->text().trimmed().toStdString(), "140/80");
    }
    EXPECT_GT(w->Strip()->Values().ChSS, 30) << "the heart rate of the screen's snapshot";
    // Rulers for the pictures: a stress test's in seconds, a resting ECG's in millivolts.
    if (c.EType == 1) {
      // Ctrl drags horizontally for time rulers, Shift drags vertically for height rulers. Each
      // case leaves two rulers.
      Drag(w->Image(), Qt::ControlModifier, {450, 250}, {650, 250});
      Drag(w->Image(), Qt::ControlModifier, {700, 520}, {910, 520});
    } else {
      Drag(w->Image(), Qt::ShiftModifier, {700, 150}, {700, 300});
      Drag(w->Image(), Qt::ShiftModifier, {900, 200}, {900, 260});
    }
    EXPECT_EQ(w->Image()->Rulers().GetActiveCount(), 2);
    testing::SaveScreenshot(w.get(), c.Screenshot);
  }
}

TEST_F(ViewerStaticTest, RulersReadMillivoltsAndSecondsAtTheScreensScale) {
  auto w = Open(Build(0, false));
  TExamGUIModel& gui = w->Model().GetGUIModel();
  // Sets 25 mm/s and 10 mm/mV, so a ruler's pixels convert through the screen's pixels per
  // millimetre.
  gui.SetEcgSpeed(25);
  gui.SetEcgAmpl(10);
  testing::Spin(50);
  const double pxPerMm = w->Image()->ScreenDpi() / 25.4;
  TChartMeasureDist& rulers = w->Image()->Rulers();
  // Shift: height. 10 mm/mV: a millivolt is 10 mm of screen.
  Drag(w->Image(), Qt::ShiftModifier, {600, 100}, {620, 250});
  ASSERT_EQ(rulers.GetActiveCount(), 1);
  EXPECT_FALSE(rulers.IsCreating());
  ExpectDist(rulers.GetDist(0), 150 / pxPerMm / 10, "мВ");
  // Ctrl: time, which removes the height rulers. 25 mm/s: a second is 25 mm of screen.
  Drag(w->Image(), Qt::ControlModifier, {500, 300}, {800, 310});
  ASSERT_EQ(rulers.GetActiveCount(), 1);
  ExpectDist(rulers.GetDist(0), 300 / pxPerMm / 25, "сек");
  // At 50 mm/s and 20 mm/mV the same pixels read half.
  gui.SetEcgSpeed(50);
  gui.SetEcgAmpl(20);
  testing::Spin(50);
  // The existing ruler rereads at the new scale without being drawn again.
  ExpectDist(rulers.GetDist(0), 300 / pxPerMm / 50, "сек");
  Drag(w->Image(), Qt::ShiftModifier, {600, 100}, {620, 250});
  // GetDist(0) now reads millivolts, so the Shift drag replaced the time ruler, just as Ctrl
  // replaced the height one.
  ExpectDist(rulers.GetDist(0), 150 / pxPerMm / 20, "мВ");
  testing::SaveScreenshot(w.get(), "viewer_rest_rulers");
}

TEST_F(ViewerStaticTest, LockedStressTestShowsItsStoredReportWithoutTheWizard) {
  int wizardRuns = 0;
  TEcgViewerStaticF::SetStressReportRunner([&](TExamModel& model, QWidget* viewer) {
    ++wizardRuns;
    EXPECT_NE(qobject_cast<TEcgViewerStaticF*>(viewer), nullptr);
    EXPECT_FALSE(model.GetReportPhotos().IsEmpty()) << "the stage snapshots are ready for the wizard";
    // Locks the model as the wizard's lock box would; the later checks show this lock reaching the
    // database.
    model.SetLocked(true);  // the wizard's lock box
    return true;
  });
  const int32_t locked = Build(1, true);
  const QByteArray bytes = TwoPages().Save();
  // Stores the report for the locked examination's patient, so the locked viewer can show it as
  // printed.
  TReportDM::Save(
      TEntityReport(PacientOf(locked), 1, std::string(bytes.constData(), static_cast<size_t>(bytes.size()))));
  {
    auto w = Open(locked);
    w->StressStrip()->btnStressReport->click();
    EXPECT_EQ(FPresenter.Previews, 1);
    EXPECT_EQ(FPresenter.LastPages, 2u) << "the stored report as it was printed";
    EXPECT_EQ(wizardRuns, 0);
  }
  // Not locked: the wizard runs, and no stored report is shown.
  const int32_t open = Build(1, false, "Сидоров Павел Олегович");
  {
    auto w = Open(open);
    w->StressStrip()->btnStressReport->click();
    EXPECT_EQ(wizardRuns, 1);
    // The count is still 1: the open examination ran the wizard and previewed nothing.
    EXPECT_EQ(FPresenter.Previews, 1);
  }
  // The viewer in the block above is gone by now, and the lock set through the runner is in the
  // database.
  EXPECT_EQ(Query("select LOCKED from EXAMEN where ID=?", {open}).at(0).AsInteger(), 1)
      << "the model was saved";
  auto again = Open(open);
  EXPECT_TRUE(again->ReadOnly()) << "locked from the next opening on";
  EXPECT_EQ(again->windowTitle().toStdString(), " Сидоров Павел Олегович (только чтение)");
}

TEST_F(ViewerStaticTest, AnExaminationWithoutEcgWarnsAndOpensNoViewer) {
  const int32_t id = testing::AddExam(1);
  testing::TModalDriver driver;
  // The preparation notice lasts as long as the loading: gone by the time the warning is read.
  bool noticeWithTheBox = false;
  // While the warning box is open, checks whether the preparation caption is still visible, then
  // answers the box.
  driver.Then([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box == nullptr) return false;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<TSimpleCaptionF*>(top) != nullptr && top->isVisible()) noticeWithTheBox = true;
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  EXPECT_FALSE(TEcgViewerStaticF::Execute(id));
  EXPECT_FALSE(noticeWithTheBox) << "the preparation notice outlived the loading";
  ASSERT_EQ(driver.Texts().size(), 1u);
  EXPECT_EQ(driver.Texts()[0], "Обследование создано, но не содержит ни одной ЭКГ!");
  // No viewer window may remain among the top-level widgets.
  for (QWidget* top : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TEcgViewerStaticF*>(top), nullptr) << "no viewer left behind";
}

TEST_F(ViewerStaticTest, RepeatedActivationsLeaveEachRhythmOnceInTheTrends) {
  const int32_t id = Build(1, false);
  TRhythmPointV stored(3);
  for (int i = 0; i < 3; ++i) {
    // Three rhythms start 10000 samples apart at 12000, each 600 long. Their Time is in days, at
    // 5, 25 and 45 seconds.
    stored[i].StartPos = 12000 + i * 10000;
    stored[i].EndPos = stored[i].StartPos + 600;
    stored[i].Time = (5 + i * 20) / 86400.0;
  }
  // Stored before the opening, so these three are what the viewer loads.
  TExamDM::Update(id, stored);
  auto w = Open(id);
  // Each round activates the viewer and the trends and hides the trends; three rounds must not add
  // a rhythm twice.
  for (int i = 0; i < 3; ++i) {
    Activate(w.get());
    Activate(w->Trends());
    w->Trends()->hide();
  }
  Activate(w.get());
  ASSERT_EQ(w->Model().GetRhythms().size(), 3u);
  EXPECT_EQ(w->Trends()->Graph()->Data().Series(TChSSGraphData::sRhythms).Points.size(), 3u);
}

TEST_F(ViewerStaticTest, TheFirstOpeningWorksWhileThePassRunsAsideAndTheRhythmsFollow) {
  const int32_t id = Build(1, false);
  TRhythmPointV before;
  ASSERT_FALSE(TExamDM::LoadRhythms(id, before)) << "nothing stored yet";
  // Holds the pass once it reaches 60 percent, which is the progress the trends label must show.
  testing::TRhythmPassHold hold(60);
  auto w = Make(id);
  // The spy is attached before the window is shown, so an early end of the pass is still counted.
  QSignalSpy ended(w.get(), &TEcgViewerStaticF::rhythmPassEnded);
  Show(w.get());
  Activate(w.get());
  QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), 60000);
  ASSERT_TRUE(w->RhythmPassRunning());

  // The pass is under way: the window answers, and the trends tell how far the search is.
  TChSSGraphFrame* graph = w->Trends()->Graph();
  // The navigator button opens the trends while the pass waits.
  w->Strip()->btnNavigator->click();
  ASSERT_TRUE(w->Trends()->isVisible());
  QTRY_COMPARE(graph->lbRhythmPass->text().toStdString(), std::string("Поиск нарушений ритма: 60 %"));
  EXPECT_TRUE(graph->lbRhythmPass->isVisible());
  EXPECT_EQ(graph->lbRhythmPass->accessibleName().toStdString(), "Поиск нарушений ритма");
  EXPECT_TRUE(graph->Data().Series(TChSSGraphData::sRhythms).Points.empty());
  testing::SaveScreenshot(w->Trends(), "viewer_trends_rhythm_pass");
  const int32_t visible = w->Model().GetGUIModel().GetVisibleEcgLen();
  // Page Down moves by one visible length while the pass is held, so the window still answers.
  QTest::keyClick(w.get(), Qt::Key_PageDown);
  EXPECT_EQ(w->Model().GetGUIModel().GetEcgPosition(), visible);
  testing::Spin(50);
  EXPECT_GT(w->Strip()->Values().ChSS, 30) << "the strip shows the screen's heart rate";
  EXPECT_TRUE(hold.Held()) << "all that while the pass waited";
  // Nothing is stored and no end is signalled while the pass is held.
  EXPECT_FALSE(TExamDM::LoadRhythms(id, before));
  EXPECT_EQ(ended.count(), 0);

  hold.Release();
  QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 60000);
  EXPECT_FALSE(w->RhythmPassRunning());
  EXPECT_FALSE(graph->lbRhythmPass->isVisible());
  TRhythmPointV stored;
  ASSERT_TRUE(TExamDM::LoadRhythms(id, stored)) << "the pass stored its list for the next opening";
  // Tiling the recording creates joins, so the pass finds at least one rhythm.
  EXPECT_FALSE(stored.empty()) << "the joins of the tiled recording";
  EXPECT_EQ(w->Model().GetRhythms().size(), stored.size());
  EXPECT_EQ(graph->Data().Series(TChSSGraphData::sRhythms).Points.size(), stored.size());
  // Shown once: later activations neither search again nor add them twice.
  Activate(w.get());
  EXPECT_FALSE(w->RhythmPassRunning());
  EXPECT_EQ(graph->Data().Series(TChSSGraphData::sRhythms).Points.size(), stored.size());
}

TEST_F(ViewerStaticTest, ClosingTheViewerCancelsThePassWhichStoresNothing) {
  const int32_t id = Build(0, false);
  {
    // The hold is declared before the viewer, so the viewer is destroyed first, while its pass
    // still waits.
    testing::TRhythmPassHold hold(30);
    auto w = Open(id);
    Activate(w.get());
    QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), 60000);
    w->close();
  }  // the viewer goes while its pass waits
  TRhythmPointV stored;
  // The cancelled pass stored no list.
  EXPECT_FALSE(TExamDM::LoadRhythms(id, stored));
  // The next opening searches again, to the end.
  auto w = Make(id);
  QSignalSpy ended(w.get(), &TEcgViewerStaticF::rhythmPassEnded);
  Show(w.get());
  Activate(w.get());
  QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 60000);
  EXPECT_TRUE(TExamDM::LoadRhythms(id, stored));
}

TEST_F(ViewerStaticTest, TheStressReportWaitsForThePassItsConclusionsNeed) {
  size_t rhythmsSeen = 0;
  // Records how many rhythms the model has when the wizard starts. Returning false produces no
  // report.
  TEcgViewerStaticF::SetStressReportRunner([&](TExamModel& model, QWidget*) {
    rhythmsSeen = model.GetRhythms().size();
    return false;
  });
  testing::TRhythmPassHold hold(30);
  auto w = Open(Build(1, false));
  Activate(w.get());
  QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), 60000);
  testing::TModalDriver driver;
  std::string waitNote;
  // The report waits for the pass behind a progress window. Releasing the hold from inside that
  // window lets the pass finish.
  driver.Then([&](QWidget* modal) {
    auto* progress = qobject_cast<TProgressF*>(modal);
    if (progress == nullptr) return false;
    waitNote = progress->Note().toStdString();
    hold.Release();
    return true;
  });
  w->StressStrip()->btnStressReport->click();
  EXPECT_EQ(waitNote, "Выполняется поиск нарушений ритма..");
  // When the wizard runs, the pass has ended and its rhythms are in the model.
  EXPECT_FALSE(w->RhythmPassRunning());
  EXPECT_GT(rhythmsSeen, 0u) << "the wizard had the rhythms";
}

TEST_F(ViewerStaticTest, AFailureOfThePassIsShownOnceAndTheViewerGoesOn) {
  const int32_t id = Build(0, false);
  struct TFailingGate {
    TFailingGate() {
      // Throws once the pass reaches 30 percent. The destructor restores the default gate for
      // later tests.
      TRhythmPass::SetWindowGate([](int percent, const std::atomic<bool>&) {
        if (percent >= 30) throw EKvException("Чтение ЭКГ прервано");
      });
    }
    ~TFailingGate() { TRhythmPass::SetWindowGate(nullptr); }
  } failing;
  testing::TModalDriver driver;
  auto w = Make(id);
  QSignalSpy ended(w.get(), &TEcgViewerStaticF::rhythmPassEnded);
  Show(w.get());
  Activate(w.get());
  // The end signal fires once even after a failure.
  QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 60000);
  // A single box shows the exception's message.
  EXPECT_EQ(driver.Texts(), (std::vector<std::string>{"Чтение ЭКГ прервано"}));
  TRhythmPointV stored;
  EXPECT_FALSE(TExamDM::LoadRhythms(id, stored));
  Activate(w.get());
  // After a failure the pass does not run again in this opening, and no second box appears.
  EXPECT_FALSE(w->RhythmPassRunning()) << "not searched again in this opening";
  EXPECT_EQ(driver.Texts().size(), 1u);
  EXPECT_TRUE(w->Trends()->Graph()->Data().Series(TChSSGraphData::sRhythms).Points.empty());
  // Scrolling still works after the failure.
  w->ScrollScreens(1);
  EXPECT_GT(w->Model().GetGUIModel().GetEcgPosition(), 0);
}

TEST_F(ViewerStaticTest, LeadGroupPopupsNameTheirGroupsMarkTheCurrentOneAndSetIt) {
  auto w = Open(Build(1, false));
  TExamGUIModel& gui = w->Model().GetGUIModel();
  // The point is well inside the offscreen screen, so popups placed from it are not moved to fit.
  const QPoint at = w->mapToGlobal(QPoint(300, 400));  // well inside the (offscreen) screen

  // The image's requests open the window's popups.
  emit w->Image()->leadGroupEditorRequested(at);
  EXPECT_TRUE(TEcgViewModeEditorF::IsFormVisible(w.get()));
  emit w->Image()->mLeadGroupEditorRequested(at);
  auto* mPopup = w->findChild<TMEcgViewModeEditorF*>(QStringLiteral("TMEcgViewModeEditorF"));
  ASSERT_NE(mPopup, nullptr);
  EXPECT_TRUE(mPopup->isVisible());
  emit w->Image()->leadChooserRequested(at);
  auto* chooser = w->findChild<TCSelectF*>(QStringLiteral("TCSelectF"));
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->isVisible());
  for (QWidget* popup : std::initializer_list<QWidget*>{mPopup, chooser}) popup->hide();

  TEcgViewModeEditorF* ecg = TEcgViewModeEditorF::Execute(w.get(), gui, at);
  std::vector<std::string> texts;
  for (QPushButton* b : ecg->Buttons()) texts.push_back(b->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"I, II, III", "aVL, aVR, aVF", "V1, V2, V3", "V4, V5, V6",
                                             "II, V2, V5", "ВСЕ ОТВЕДЕНИЯ"}));
  EXPECT_EQ(ecg->windowTitle().toStdString(), "Отведения");
  // The popup marks the group the view currently shows.
  EXPECT_EQ(ecg->Marked(), gui.GetEcgViewIdx());
  EXPECT_TRUE(TEcgViewModeEditorF::IsFormVisible(w.get()));
  testing::SaveScreenshot(ecg, "viewer_popup_leadgroups");
  // Clicking a group sets it as current and hides the popup.
  ecg->Buttons()[0]->click();
  EXPECT_EQ(gui.GetEcgViewIdx(), 0);
  EXPECT_FALSE(TEcgViewModeEditorF::IsFormVisible(w.get()));
  // Execute reuses the existing popup instead of creating another.
  EXPECT_EQ(TEcgViewModeEditorF::Execute(w.get(), gui, at), ecg) << "one popup, found again by its name";
  EXPECT_EQ(ecg->Marked(), 0);
  ecg->hide();

  // This popup offers five groups; clicking the third sets index 2 and hides it.
  TMEcgViewModeEditorF* m = TMEcgViewModeEditorF::Execute(w.get(), gui, at);
  ASSERT_EQ(m->Buttons().size(), 5u);
  EXPECT_EQ(m->Buttons()[0]->text().toStdString(), "I -- III");
  m->Buttons()[2]->click();
  EXPECT_EQ(gui.GetCurrMEcgViewIdx(), 2);
  EXPECT_FALSE(m->isVisible());

  TCSelectF* c = TCSelectF::Execute(at, w.get(), gui);
  EXPECT_EQ(c->windowTitle().toStdString(), "Выбор отведения");
  int shown = 0;
  // Exactly twelve lead buttons are visible, and every one in the other set is hidden.
  for (QToolButton* b : c->TwelveButtons()) shown += b->isVisibleTo(c) ? 1 : 0;
  for (QToolButton* b : c->NehbButtons()) EXPECT_FALSE(b->isVisibleTo(c));
  EXPECT_EQ(shown, 12);
  EXPECT_EQ(c->TwelveButtons()[10]->toolTip().toStdString(), "V5");
  // The chooser's frame starts 5 px left of the point, and its client area ends just above it.
  EXPECT_EQ(c->frameGeometry().left(), at.x() - 5) << "5 px left of the point";
  EXPECT_EQ(c->geometry().bottom() + 1, at.y()) << "the client area ends at the point";
  testing::SaveScreenshot(c, "viewer_popup_leadchooser");
  // Clicking button 7 makes channel 7 the current one and hides the chooser.
  c->TwelveButtons()[7]->click();
  EXPECT_EQ(gui.GetCurrCmlxChIdx(), 7);
  EXPECT_FALSE(c->isVisible());
  // Left alone, it hides by itself (three seconds after it opened, or on losing the focus).
  TEcgViewModeEditorF::Execute(w.get(), gui, at);
  // Waits up to five seconds for the popup to hide by itself.
  EXPECT_TRUE(testing::PumpUntil([&] { return !TEcgViewModeEditorF::IsFormVisible(w.get()); },
                                 std::chrono::seconds(5)));
}

TEST_F(ViewerStaticTest, KeysNavigatorAndTheOneEcgReport) {
  auto w = Open(Build(1, false));
  TExamGUIModel& gui = w->Model().GetGUIModel();
  // The navigator follows its switch, but never at 5 mm/s.
  gui.SetEcgSpeed(25);
  gui.SetNavigatorEnabled(true);
  EXPECT_TRUE(w->Navigator()->isVisibleTo(w.get()));
  // At 5 mm/s the navigator hides even though it is switched on.
  gui.SetEcgSpeed(5);
  EXPECT_FALSE(w->Navigator()->isVisibleTo(w.get()));
  gui.SetEcgSpeed(25);
  // F2 and F3 switch the areas of a stress test; Space does nothing.
  const bool m = gui.GetMEnabled(), cArea = gui.GetCEnabled();
  QTest::keyClick(w.get(), Qt::Key_F2);
  // Waiting past the debounce keeps the F3 press from being swallowed after F2.
  QTest::qWait(TEcgViewerStaticF::kKeyDebounceMs + 20);
  QTest::keyClick(w.get(), Qt::Key_F3);
  QTest::qWait(TEcgViewerStaticF::kKeyDebounceMs + 20);
  QTest::keyClick(w.get(), Qt::Key_Space);
  // F2 toggles one area and F3 the other; Space changes neither.
  EXPECT_EQ(gui.GetMEnabled(), !m);
  EXPECT_EQ(gui.GetCEnabled(), !cArea);
  EXPECT_TRUE(w->isVisible());
  // A screen on and back.
  const int32_t visible = gui.GetVisibleEcgLen();
  ASSERT_GT(visible, 0);
  w->ScrollScreens(1);
  EXPECT_EQ(gui.GetEcgPosition(), visible);
  testing::Spin(50);
  EXPECT_GT(w->Strip()->Values().ChSS, 30) << "the new screen's snapshot followed";
  // Three screens back from one screen in stops at position 0, not below.
  w->ScrollScreens(-3);
  EXPECT_EQ(gui.GetEcgPosition(), 0);
  // The print button previews the one-page report.
  w->Strip()->btnPrintSimple->click();
  EXPECT_EQ(FPresenter.Previews, 1);
}

TEST_F(ViewerStaticTest, TheScreensSnapshotIsAskedForOncePerPositionAndTakenLater) {
  const int32_t id = Build(1, false);
  TExamModel model;
  model.SetIsLive(false);
  model.Init(id);
  int asked = 0;
  // The callback counts requests for a snapshot; the snapshot itself is only taken by
  // TakeSnapshot.
  TDeferredSnapshotEcgData data(model, [&] { ++asked; });
  EXPECT_EQ(data.CurrPhoto(), nullptr);
  EXPECT_EQ(data.CurrPhoto(), nullptr);
  // While nothing has been taken, repeated reads ask only once per position.
  EXPECT_EQ(asked, 1) << "asked once until it is taken";
  EXPECT_TRUE(data.TakeSnapshot());
  const IPhoto first = data.CurrPhoto();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsCalculated());
  EXPECT_EQ(first->GetEcgPosition(), 0);
  // A second take at the same position returns false, since there is nothing new.
  EXPECT_FALSE(data.TakeSnapshot()) << "nothing new for the same position";
  model.GetGUIModel().SetEcgPosition(5000);
  // Once the position moves, the old snapshot is dropped, and the next read asks again.
  EXPECT_EQ(data.Current(), nullptr) << "the old position's snapshot is not the screen's";
  EXPECT_EQ(data.CurrPhoto(), nullptr);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(data.TakeSnapshot());
  EXPECT_EQ(data.CurrPhoto()->GetEcgPosition(), 5000);
}

}  // namespace
}  // namespace kv
