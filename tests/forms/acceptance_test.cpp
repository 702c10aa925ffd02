// The program as a user runs it, in one process: from the main menu a stress test and a resting ECG,
// each through the patient card, (the program of loads,) the electrode scheme, the live window
// against kalvo-devsim's electrocardiograph (a shared recording) and ergometer, the viewer and its
// report printed (to PDF, there being no printer), a fresh card cancelled, and the catalog finding
// the examination and showing its stored report. Every window is driven through its widgets on a
// real database and photographed; the database is checked after each examination. The reports and
// the screenshots stay in the build folder (acceptance/).
//
// Then the way from the card to the live window without devices: the scheme dialog shown or
// switched off, the three-axis scheme stored before the live window opens, and a cancelled device
// test leaving no examination and no patient behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

#include "../db/db_testing.h"
#include "../device/bic_devsim_helpers.h"
#include "../model/exam_building.h"
#include "../model/live_readback_testing.h"
#include "dmExam.h"
#include "fBPEditor.h"
#include "fBicReportPages.h"
#include "fBicReportWizard.h"
#include "fCatalog.h"
#include "fEcgRTViewer.h"
#include "fEcgViewerStatic.h"
#include "fExamLeads.h"
#include "fMain.h"
#include "fNewExam.h"
#include "fOneLineDlg.h"
#include "fReportPreview.h"
#include "fmDeviceStateInfo.h"
#include "fmProgramEditor.h"
#include "forms_testing.h"
#include "frmBicLiveEcgControls.h"
#include "frmBicStaticEcgControls.h"
#include "frmCatalogFilter.h"
#include "frmPacientCard.h"
#include "kv_ehandler.h"
#include "modal_driver_testing.h"
#include "screenshot_testing.h"
#include "uBicControlFactory.h"
#include "uBicReportLogic.h"
#include "uControlsBuilder.h"
#include "uReportPrinting.h"
#include "uWindowLinks.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using TTexts = std::vector<std::string>;

// A modal window handled by a script of its own. The script runs from the window's event loop once
// the window is up, so it may open further modal windows (the driver's next handlers meet them) and
// wait for the devices.
template <class TWindow>
testing::TModalDriver::THandler OnWindow(std::function<void(TWindow*)> script) {
  return [script = std::move(script)](QWidget* w) {
    auto* window = qobject_cast<TWindow*>(w);
    if (window == nullptr) return false;
    QTimer::singleShot(0, window, [script, window] { script(window); });
    return true;
  };
}

// Ends the program naming the window in front when a flow is stuck: a modal loop that never returns
// would otherwise hold the test until the runner's timeout without saying where.
class TStuckGuard {
 public:
  explicit TStuckGuard(std::chrono::seconds limit) {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [] {
      QWidget* w = QApplication::activeModalWidget();
      std::fprintf(stderr, "The examination flow is stuck in %s \"%s\"\n",
                   w != nullptr ? w->metaObject()->className() : "no modal window",
                   w != nullptr ? w->windowTitle().toUtf8().constData() : "");
      std::fflush(stderr);
      std::abort();
    });
    FTimer.start(limit);
  }

 private:
  QTimer FTimer;
};

// Processes events until the condition holds; false after the timeout.
template <class TCond>
bool SpinUntil(TCond cond, std::chrono::milliseconds timeout) {
  return testing::PumpUntil(cond, timeout);
}

int FileCount(const QString& folder) { return static_cast<int>(QDir(folder).entryList(QDir::Files).size()); }

class AcceptanceTest : public testing::TDbTest {
 protected:
  void SetUp() override {
    testing::TDbTest::SetUp();
    // The main menu checks the configured connection when it is activated.
    FConfig->SetConnString("Location=" + FFile);
    const QString test = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const QDir root(QStringLiteral(KALVO_ACCEPTANCE_DIR));
    FPdf = root.filePath(test + QStringLiteral("/pdf"));
    QDir(root.filePath(test)).removeRecursively();
    QDir().mkpath(FPdf);
    FConfig->SetReportPdfFolder(FPdf.toStdString());
    // The screenshots go to the gallery when one is given, else beside the reports.
    const char* gallery = std::getenv("KALVO_SCREENSHOTS");
    if (gallery == nullptr || *gallery == 0) {
      setenv("KALVO_SCREENSHOTS", root.filePath(QStringLiteral("screenshots")).toLocal8Bit().constData(), 1);
      FOwnScreenshots = true;
    }
    TEHandler::SetMessageSink([this](const std::string& text) { FErrors.push_back(text); });
    // As the program's start-up does.
    InstallDeviceStateDialog();
    InstallReportPresenter();
    InstallWindowLinks();
  }
  void TearDown() override {
    TDeviceStateInfo::SetViewFactory(nullptr);
    SetReportPresenter(nullptr);
    TCatalogF::SetExamOpener({});
    TEcgViewerStaticF::SetStressReportRunner(nullptr);
    TBicReportWizard::SetRecognHandler(nullptr);
    TEHandler::SetMessageSink(nullptr);
    if (FOwnScreenshots) unsetenv("KALVO_SCREENSHOTS");
    EXPECT_EQ(FErrors, TTexts{}) << "errors reported to the user";
    testing::TDbTest::TearDown();
  }

  // kalvo-devsim's electrocardiograph and ergometer in the configuration.
  void UseDevices(const testing::TDevsim& ecg, const testing::TBicDevsim& bic) {
    FConfig->SetEcgSource("serial_device_emulation");
    FConfig->SetEcgPortName(ecg.Path());
    FConfig->SetBicDeviceType(TBicControlFactory::kTypeVersion2);
    FConfig->SetBicPortName(bic.Path());
  }
  int64_t Count(const std::string& sql, const TDbValues& params = {}) { return Query(sql, params).at(0).AsInt64(); }

  // A new card filled in as the operator types it, then confirmed.
  static void FillCard(TNewExamF* f, const QString& name, const char* shot) {
    TPacientCardFrame* c = f->Card;
    EXPECT_TRUE(c->cbName->currentText().isEmpty()) << "a new card starts empty";
    testing::TypeText(c->cbName->lineEdit(), name);
    testing::TypeText(c->edBirth, QStringLiteral("1962"));
    testing::TypeText(c->edPressureA, QStringLiteral("130"));
    testing::TypeText(c->edPressureB, QStringLiteral("85"));
    testing::TypeText(c->edHeight, QStringLiteral("176"));
    testing::TypeText(c->edWeight, QStringLiteral("82"));
    testing::TypeText(c->edDiagnose, QStringLiteral("ИБС"));
    if (c->cbDoctor->count() > 0) c->cbDoctor->setCurrentIndex(0);
    testing::SaveScreenshot(f, shot);
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
    EXPECT_EQ(f->result(), QDialog::Accepted) << "the card was refused";
  }
  // The fresh card after an examination: cancelled, back to the main menu.
  static void CancelCard(TNewExamF* f, const char* shot) {
    EXPECT_TRUE(f->Card->cbName->currentText().isEmpty()) << "the next patient's card is fresh";
    testing::SaveScreenshot(f, shot);
    QTest::mouseClick(f->btnCancel, Qt::LeftButton);
  }
  // The report in the preview: printed (into the report folder, there being no printer), closed.
  void PrintAndClose(TReportPreviewF* p, const char* shot) {
    testing::SaveScreenshot(p, shot);
    const int before = FileCount(FPdf);
    QTest::mouseClick(p->btnPrint, Qt::LeftButton);  // the box naming the file is answered
    EXPECT_EQ(FileCount(FPdf), before + 1) << "the report is a PDF in " << FPdf.toStdString();
    QTest::mouseClick(p->btnClose, Qt::LeftButton);
  }
  // The catalog: the patient found by the name filter, the examination and its stored report shown.
  void FindInCatalog(TCatalogF* f, const QString& surname, int32_t exam, const std::string& prefix,
                     bool& reportShown) {
    testing::SaveScreenshot(f, prefix + "_catalog");
    f->pcPacients->setCurrentIndex(TCatalogF::tabFilter);
    f->frFilter->edText->setFocus();
    f->frFilter->edText->clear();
    testing::TypeText(f->frFilter->edText, surname);
    SpinUntil([&] { return !f->frFilter->RefreshPending(); }, 5s);
    testing::Spin(300);
    EXPECT_EQ(f->gridPacients->model()->rowCount(), 1);
    EXPECT_EQ(f->CurrentExamID(), exam) << "the examination is listed";
    testing::SaveScreenshot(f, prefix + "_catalog_found");
    EXPECT_EQ(f->gridReports->model()->rowCount(), 1);
    EXPECT_TRUE(f->actViewReport->isEnabled());
    f->gridReports->setFocus();
    f->gridReports->selectionModel()->setCurrentIndex(f->gridReports->model()->index(0, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(f->gridReports, Qt::Key_Return);  // the stored report in the preview
    EXPECT_TRUE(reportShown);
    QTest::mouseClick(f->btnExit, Qt::LeftButton);
  }
  // Opens the catalog from the main menu and looks the examination up.
  void CatalogShowsTheReport(TMainF& main, testing::TModalDriver& driver, const QString& surname, int32_t exam,
                             const std::string& prefix) {
    bool reportShown = false;
    driver.Then(OnWindow<TCatalogF>([&](TCatalogF* f) { FindInCatalog(f, surname, exam, prefix, reportShown); }));
    driver.Then(OnWindow<TReportPreviewF>([&](TReportPreviewF* p) {
      reportShown = true;
      EXPECT_FALSE(main.isVisible());
      testing::SaveScreenshot(p, prefix + "_catalog_report");
      QTest::mouseClick(p->btnClose, Qt::LeftButton);
    }));
    QTest::mouseClick(main.ButtonOf(main.actShowCataog), Qt::LeftButton);
    EXPECT_FALSE(driver.Pending());
    EXPECT_TRUE(main.isVisible());
  }
  // One marker, inside the recording.
  void CheckMarker(int32_t exam) {
    const TDbValues range = Query("select min(BEG_TIME), max(END_TIME) from ECG_DATA where REF_EXAMEN=?", {exam});
    const TDbValues markers = Query("select B_TIME from MARKER where EXAM_ID=?", {exam});
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_GE(markers[0].AsDouble(), range[0].AsDouble());
    EXPECT_LE(markers[0].AsDouble(), range[1].AsDouble());
  }
  // The reports are stored aside: waits for the patient's one report row.
  bool OneReportStored(int32_t exam) {
    const std::string sql = "select count(*) from REPORT where REF_PACIENT=(select REF_PACIENT from EXAMEN where ID=?)";
    SpinUntil([&] { return Count(sql, {exam}) > 0; }, 10s);
    return Count(sql, {exam}) == 1;
  }
  static bool NoPrinter() { return QPrinterInfo::availablePrinters().isEmpty(); }

  QString FPdf;
  bool FOwnScreenshots = false;
  TTexts FErrors;
};

constexpr const char* kStopQuestion = "Прекратить съем ЭКГ?";
constexpr const char* kPdfNotice = "Принтер не установлен. Отчет сохранен в файл:";

// The texts of the message boxes, the notices of the saved PDFs cut to their first line.
TTexts BoxTexts(const testing::TModalDriver& driver) {
  TTexts texts;
  for (const std::string& t : driver.Texts()) texts.push_back(t.substr(0, t.find('\n')));
  return texts;
}

TEST_F(AcceptanceTest, StressTestFromTheMainMenuToTheCatalog) {
  if (!NoPrinter()) GTEST_SKIP() << "a printer is installed here";
  testing::TDevsim ecg({"serial", "--csv", testing::LudbRecording()});
  testing::TBicDevsim bic(2);
  UseDevices(ecg, bic);
  FConfig->ShowLeadSelectForm = true;
  const QString name = QStringLiteral("Кузнецов Павел Андреевич");
  TStuckGuard stuck(420s);
  TMainF main;
  main.show();
  testing::SaveScreenshot(&main, "accept_main_menu");
  testing::TModalDriver driver;
  int32_t exam = -1;
  bool mainHidden = false, viewerShown = false;

  driver.Then(OnWindow<TNewExamF>([&](TNewExamF* f) {
    EXPECT_EQ(f->windowTitle(), QString::fromUtf8(TNewExamF::kStressCaption));
    EXPECT_TRUE(f->Card->pnlSubMax->isVisible()) << "the threshold heart rate of a stress test";
    FillCard(f, name, "accept_stress_01_card");
  }));
  // A new classic program of three stages of 20 s: 25, 50 and 75 W.
  driver.Then(OnWindow<TProgramEditor>([&](TProgramEditor* e) {
    e->pages->setCurrentIndex(TProgramEditor::pgClassic);
    testing::SaveScreenshot(e, "accept_stress_02_programs");
    QTest::mouseClick(e->btnNewProgram, Qt::LeftButton);  // asks for the name
    // The tree is built anew after every change: the program's node is looked up each time.
    const auto program = [e] {
      const auto found = e->tvClassic->findItems(QStringLiteral("Приемочная"), Qt::MatchExactly);
      return found.size() == 1 ? found[0] : nullptr;
    };
    ASSERT_NE(program(), nullptr);
    e->tvClassic->setCurrentItem(program()->child(1));
    QTest::mouseClick(e->btnAddStage, Qt::LeftButton);
    ASSERT_EQ(program()->childCount(), 3);
    // Each stage's "03:00" overtyped digit by digit: the minutes' 3 by 0, the tens of seconds' 0 by 2.
    for (int stage = 0; stage < 3; ++stage) {
      e->tvClassic->setCurrentItem(program()->child(stage));
      QTest::mouseClick(e->edTime, Qt::LeftButton);
      for (const auto& [at, digit] : {std::pair{1, "0"}, std::pair{3, "2"}}) {
        e->edTime->setSelection(at, 1);
        testing::TypeText(e->edTime, QString::fromLatin1(digit));
      }
      EXPECT_EQ(e->edTime->text(), QStringLiteral("00:20"));
    }
    e->tvClassic->setCurrentItem(program());
    testing::SaveScreenshot(e, "accept_stress_04_program");
    QTest::mouseClick(e->btnOk, Qt::LeftButton);
  }));
  driver.Then(OnWindow<TOneLineDlg>([](TOneLineDlg* d) {
    testing::TypeText(d->edText, QStringLiteral("Приемочная"));
    testing::SaveScreenshot(d, "accept_stress_03_program_name");
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
  }));
  driver.Then(OnWindow<TExamLeadsF>([](TExamLeadsF* f) {
    EXPECT_TRUE(f->rb12Leads->isChecked());
    testing::SaveScreenshot(f, "accept_stress_05_scheme");
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
  }));
  // The devices answered their tests; the recording runs. START once the reference ECG is there,
  // a pressure, a marker, the stages, the recovery, STOP.
  driver.Then(OnWindow<TEcgRTViewerF>([&](TEcgRTViewerF* w) {
    exam = w->Run().ExamId();
    mainHidden = !main.isVisible();
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" ") + name);
    TBicLiveEcgControlsFrame* strip = w->StressStrip();
    const auto stop = [&] { QTest::mouseClick(strip->btnStop, Qt::LeftButton); };
    testing::Spin(2000);
    testing::SaveScreenshot(w, "accept_stress_06_live_before_start");
    if (!SpinUntil([&] { return w->Run().ReferenceSecondsMissing() == 0; }, 40s)) {
      ADD_FAILURE() << "no reference ECG";
      return stop();
    }
    testing::Spin(1200);
    QTest::mouseClick(strip->btnStart, Qt::LeftButton);
    EXPECT_EQ(w->Run().Programm().State(), psRunning);
    testing::Spin(3000);
    // The pressure popup opens under the pointer on the pressure label.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(strip->lbPressure->mapToGlobal(QPoint(2, 2))));
    QApplication::sendEvent(strip->lbPressure, &enter);
    EXPECT_TRUE(w->BPEditor()->isVisible());
    w->BPEditor()->edSystolic->setText(QStringLiteral("140"));
    testing::SaveScreenshot(w->BPEditor(), "accept_stress_07_pressure");
    QTest::keyClick(w->BPEditor()->edSystolic, Qt::Key_Return);
    w->BPEditor()->edDiastolic->setText(QStringLiteral("90"));
    QTest::keyClick(w->BPEditor()->edDiastolic, Qt::Key_Return);
    EXPECT_EQ(w->Run().Saver().PressureA(), 140);
    testing::Spin(1500);
    QTest::keyClick(w, Qt::Key_F5);  // the marker
    testing::Spin(1500);
    testing::SaveScreenshot(w, "accept_stress_08_live_load");
    if (!SpinUntil([&] { return w->Run().Programm().State() == psRest; }, 90s)) ADD_FAILURE() << "no recovery";
    testing::Spin(5000);
    testing::SaveScreenshot(w, "accept_stress_09_live_recovery");
    stop();  // asks, answered yes
    EXPECT_EQ(w->result(), QDialog::Accepted);
  }));
  // The stored examination in the viewer; its report button runs the wizard, the report is printed.
  driver.Then(OnWindow<TEcgViewerStaticF>([&](TEcgViewerStaticF* w) {
    viewerShown = true;
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(w->IsStress());
    testing::Spin(1000);
    testing::SaveScreenshot(w, "accept_stress_10_viewer");
    QTest::mouseClick(w->StressStrip()->btnStressReport, Qt::LeftButton);
    testing::SaveScreenshot(w, "accept_stress_16_viewer_after_report");
    w->close();
  }));
  driver.Then(OnWindow<TBicReportWizard>([&](TBicReportWizard* wz) {
    EXPECT_EQ(wz->ResultsPage()->grdResults->rowCount() > 0, true);
    testing::SaveScreenshot(wz, "accept_stress_11_wizard_results");
    QTest::mouseClick(wz->btnNext, Qt::LeftButton);
    wz->ReasonsPage()->lbReasons->item(0)->setCheckState(Qt::Checked);  // "усталость больного;"
    testing::SaveScreenshot(wz, "accept_stress_12_wizard_reasons");
    QTest::mouseClick(wz->btnNext, Qt::LeftButton);
    TControlsBuilder& b = wz->ConclusionPage()->Builder();
    if (QPlainTextEdit* memo = b.EntryCount() > 0 ? b.EntryMemo(b.EntryCount() - 1) : nullptr)
      memo->setPlainText(QStringLiteral("Приемочная проба"));
    testing::SaveScreenshot(wz, "accept_stress_13_wizard_conclusion");
    QTest::mouseClick(wz->btnNext, Qt::LeftButton);
    QTest::mouseClick(wz->OptionsPage()->cbLocked, Qt::LeftButton);
    testing::SaveScreenshot(wz, "accept_stress_14_wizard_options");
    QTest::mouseClick(wz->btnFinish, Qt::LeftButton);
  }));
  driver.Then(OnWindow<TReportPreviewF>([&](TReportPreviewF* p) { PrintAndClose(p, "accept_stress_15_report"); }));
  driver.Then(OnWindow<TNewExamF>([](TNewExamF* f) { CancelCard(f, "accept_stress_17_next_card"); }));
  QTest::mouseClick(main.ButtonOf(main.actNewBicExam), Qt::LeftButton);

  EXPECT_FALSE(driver.Pending()) << "a window did not come";
  EXPECT_TRUE(mainHidden && viewerShown);
  EXPECT_TRUE(main.isVisible()) << "the main menu is back";
  EXPECT_EQ(BoxTexts(driver), (TTexts{kStopQuestion, kPdfNotice}));
  ASSERT_GT(exam, 0);

  // The program, the examination, its records, the marker, the report and the conclusion.
  const TDbValues steps = Query(
      "select S.STEP_POWER, S.STEP_TIME from STRESS_PROGRAM P join STRESS_PROGRAM_STEP S on S.REF_STRESS_PROGRAM=P.ID "
      "where P.NAME='Приемочная' order by S.ID");
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ((std::vector<int>{steps[0].AsInteger(), steps[1].AsInteger(), steps[2].AsInteger(), steps[3].AsInteger(),
                              steps[4].AsInteger(), steps[5].AsInteger()}),
            (std::vector<int>{25, 20, 50, 20, 75, 20}));
  EXPECT_EQ(Count("select count(*) from EXAMEN"), 1) << "the cancelled card created nothing";
  EXPECT_EQ(Query("select PACIENT_NAME from PACIENT where ID=(select REF_PACIENT from EXAMEN where ID=?)", {exam})
                .at(0).AsString(), name.toStdString());
  EXPECT_EQ(Count("select ETYPE from EXAMEN where ID=?", {exam}), 1);
  EXPECT_EQ(testing::CheckStoredRecords(exam, 140), (std::vector<int>{0, 25, 50, 75, 0}));
  EXPECT_EQ(Count("select first 1 PRESSURE_A from ECG_DATA where REF_EXAMEN=? order by BEG_TIME", {exam}), 130)
      << "the card's pressure until the first entry";
  CheckMarker(exam);
  EXPECT_TRUE(OneReportStored(exam));
  EXPECT_EQ(FileCount(FPdf), 1);
  const std::unique_ptr<TEntityExam> stored = TExamDM::Load(exam);
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(stored->Locked);
  EXPECT_EQ(GetConclusionValue(stored->Conclusion, kFinishReasonName), "Причины прекращения пробы - усталость больного;");
  const std::string conclusion = GetConclusionValue(stored->Conclusion, kMainConclusionName);
  // 25, 50 and 75 W for 20 s each.
  EXPECT_NE(conclusion.find("Выполненная работа - 3000 Дж"), std::string::npos) << conclusion;
  EXPECT_NE(conclusion.find("Комментарий:\r\nПриемочная проба"), std::string::npos) << conclusion;

  CatalogShowsTheReport(main, driver, QStringLiteral("Кузнецов"), exam, "accept_stress_18");
}

TEST_F(AcceptanceTest, RestingEcgFromTheMainMenuToTheCatalog) {
  if (!NoPrinter()) GTEST_SKIP() << "a printer is installed here";
  testing::TDevsim ecg({"serial", "--csv", testing::LudbRecording()});
  testing::TBicDevsim bic(2);
  UseDevices(ecg, bic);
  FConfig->ShowLeadSelectForm = true;
  const QString name = QStringLiteral("Смирнова Ольга Петровна");
  TStuckGuard stuck(240s);
  TMainF main;
  main.show();
  testing::TModalDriver driver;
  int32_t exam = -1;
  bool mainHidden = false, viewerShown = false;

  driver.Then(OnWindow<TNewExamF>([&](TNewExamF* f) {
    EXPECT_EQ(f->windowTitle(), QString::fromUtf8(TNewExamF::kRestCaption));
    EXPECT_FALSE(f->Card->pnlSubMax->isVisible());
    FillCard(f, name, "accept_rest_01_card");
  }));
  driver.Then(OnWindow<TExamLeadsF>([](TExamLeadsF* f) {
    testing::SaveScreenshot(f, "accept_rest_02_scheme");
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
  }));
  driver.Then(OnWindow<TEcgRTViewerF>([&](TEcgRTViewerF* w) {
    exam = w->Run().ExamId();
    mainHidden = !main.isVisible();
    EXPECT_TRUE(w->RestStrip()->isVisible());
    EXPECT_FALSE(w->StressStrip()->isVisible());
    testing::Spin(12000);
    QTest::keyClick(w, Qt::Key_F5);  // the marker
    testing::Spin(15000);
    testing::SaveScreenshot(w, "accept_rest_03_live");
    QTest::mouseClick(w->RestStrip()->btnStop, Qt::LeftButton);  // asks, answered yes
    EXPECT_EQ(w->result(), QDialog::Accepted);
  }));
  // The viewer's print button: the one-page report in the preview, printed.
  driver.Then(OnWindow<TEcgViewerStaticF>([&](TEcgViewerStaticF* w) {
    viewerShown = true;
    EXPECT_FALSE(w->IsStress());
    testing::Spin(1000);
    testing::SaveScreenshot(w, "accept_rest_04_viewer");
    QTest::mouseClick(w->Strip()->btnPrintSimple, Qt::LeftButton);
    w->close();
  }));
  driver.Then(OnWindow<TReportPreviewF>([&](TReportPreviewF* p) { PrintAndClose(p, "accept_rest_05_report"); }));
  driver.Then(OnWindow<TNewExamF>([](TNewExamF* f) { CancelCard(f, "accept_rest_06_next_card"); }));
  QTest::mouseClick(main.ButtonOf(main.actNewEcgExam), Qt::LeftButton);

  EXPECT_FALSE(driver.Pending()) << "a window did not come";
  EXPECT_TRUE(mainHidden && viewerShown);
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(BoxTexts(driver), (TTexts{kStopQuestion, kPdfNotice}));
  ASSERT_GT(exam, 0);
  EXPECT_EQ(Count("select ETYPE from EXAMEN where ID=?", {exam}), 0);
  EXPECT_EQ(testing::CheckStoredRecords(exam, 130), std::vector<int>{0}) << "no load, the card's pressure";
  CheckMarker(exam);
  EXPECT_TRUE(OneReportStored(exam));
  EXPECT_EQ(FileCount(FPdf), 1);

  CatalogShowsTheReport(main, driver, QStringLiteral("Смирнова"), exam, "accept_rest_07");
}

// Without devices: the card, the scheme dialog (or not), then the device test that fails and is
// cancelled in its dialog, then a fresh card, cancelled too. What the scheme dialog chose is stored
// with the examination before the live window opens; nothing of the cancelled examination remains.
using ExamFlowWindows = AcceptanceTest;

TEST_F(ExamFlowWindows, SchemeDialogThenACancelledDeviceTestLeavesNothingBehind) {
  FConfig->SetEcgSource("serial_device_emulation");
  FConfig->SetEcgPortName(FDir.File("no-such-port"));
  const struct {
    bool ShowScheme, ChooseThreeAxes;
    TTexts Windows;
  } cases[] = {
      {true, false, {"kv::TNewExamF", "kv::TExamLeadsF", "kv::TDeviceStateInfoF", "kv::TNewExamF"}},
      {true, true, {"kv::TNewExamF", "kv::TExamLeadsF", "kv::TDeviceStateInfoF", "kv::TNewExamF"}},
      {false, false, {"kv::TNewExamF", "kv::TDeviceStateInfoF", "kv::TNewExamF"}},
  };
  const int64_t pacients = Count("select count(*) from PACIENT");
  TMainF main;
  main.show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ShowScheme ? (c.ChooseThreeAxes ? "three-axis scheme" : "12 leads") : "no scheme dialog");
    FConfig->ShowLeadSelectForm = c.ShowScheme;
    TStuckGuard stuck(60s);
    testing::TModalDriver driver;
    TTexts windows;
    int cards = 0, flagInDb = -1, flagInLiveWindow = -1;
    std::vector<QPointer<QWidget>> handled;
    const auto act = [&](QWidget* w) {
      if (auto* card = qobject_cast<TNewExamF*>(w)) {
        if (cards++ == 0)
          FillCard(card, QStringLiteral("Орлов Игорь"), "accept_flow_card");
        else
          CancelCard(card, "accept_flow_next_card");
      } else if (auto* leads = qobject_cast<TExamLeadsF*>(w)) {
        if (c.ChooseThreeAxes) QTest::mouseClick(leads->rbNehb, Qt::LeftButton);
        testing::SaveScreenshot(leads, "accept_flow_scheme");
        QTest::mouseClick(leads->btnOk, Qt::LeftButton);
      } else if (auto* test = qobject_cast<TDeviceStateInfoF*>(w)) {
        // The live window is made and holds the examination; it opens once the devices answer.
        for (QWidget* top : QApplication::allWidgets())
          if (auto* live = qobject_cast<TEcgRTViewerF*>(top)) {
            EXPECT_FALSE(live->isVisible());
            flagInLiveWindow = live->Run().Model().GetExam()->NehbMode ? 1 : 0;
            flagInDb = static_cast<int>(
                Count("select NEHB_MODE from EXAMEN where ID=?", {live->Run().ExamId()}));
          }
        testing::SaveScreenshot(test, "accept_flow_device_test");
        QTest::mouseClick(test->btnCancel, Qt::LeftButton);
      }
    };
    // Every window the flow opens is met by the next of these, in turn.
    for (size_t i = 0; i < c.Windows.size(); ++i)
      driver.Then([&](QWidget* w) {
        if (qobject_cast<QMessageBox*>(w) != nullptr) return false;
        for (const QPointer<QWidget>& h : handled)
          if (h == w) return false;
        handled.emplace_back(w);
        windows.push_back(w->metaObject()->className());
        QTimer::singleShot(0, w, [&act, w] { act(w); });
        return true;
      });
    QTest::mouseClick(main.ButtonOf(main.actNewEcgExam), Qt::LeftButton);
    EXPECT_EQ(windows, c.Windows);
    EXPECT_FALSE(driver.Pending());
    EXPECT_EQ(driver.Texts(), TTexts{});
    EXPECT_EQ(flagInDb, c.ChooseThreeAxes ? 1 : 0) << "the scheme is stored before the live window opens";
    EXPECT_EQ(flagInLiveWindow, c.ChooseThreeAxes ? 1 : 0);
    EXPECT_EQ(Count("select count(*) from EXAMEN"), 0) << "no examination without ECG is left";
    EXPECT_EQ(Count("select count(*) from PACIENT"), pacients) << "nor the patient created for it";
    EXPECT_TRUE(main.isVisible());
  }
}

}  // namespace
}  // namespace kv
