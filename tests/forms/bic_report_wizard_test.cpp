// The stress-report wizard on a stored stress test: its four pages and navigation, the automatic
// values in the conclusion, the report printed from its preview, the conclusion and the lock stored
// with the examination and carried by the exchange package; the stage grid's edits; the conclusion
// form on the screen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>

#include "../db/db_testing.h"
#include "../reports/stress_exam_testing.h"
#include "fBicReportPages.h"
#include "fBicReportWizard.h"
#include "fChSSInfo.h"
#include "fReportPreview.h"
#include "fSimpleMemo.h"
#include "forms_testing.h"
#include "modal_driver_testing.h"
#include "screenshot_testing.h"
#include "uBicReportFlow.h"
#include "uBicReportLogic.h"
#include "uControlsBuilder.h"
#include "uDataExport.h"
#include "uExamModel.h"
#include "uExchangePackage.h"
#include "uReportPrinting.h"

namespace kv {
namespace {

// The combo box of the conclusion form's entry with that label.
QComboBox* ComboOf(TControlsBuilder& b, const QString& label) {
  for (int i = 0; i < b.EntryCount(); ++i)
    if (b.EntryLabel(i)->text().trimmed() == label) return b.EntryCombo(i);
  return nullptr;
}

class BicReportWizardTest : public testing::TDbTest {
 protected:
  std::unique_ptr<TExamModel> Open(int32_t id) { return testing::OpenStoredExam(id); }
  int64_t Count(const std::string& sql, int32_t id) { return Query(sql, {id})[0].AsInt64(); }
};

TEST_F(BicReportWizardTest, WalkedThroughPrintedAndStoredWithTheExamination) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  FConfig->SetReportPdfFolder(FDir.File("pdf"));
  const int32_t id = testing::AddStressExam(2);
  auto model = Open(id);
  InstallReportPresenter();
  int reviewed = 0;
  TBicReportWizard::SetRecognHandler([&](TPhotoList& photos, QWidget*) { reviewed = photos.Count(); });
  testing::TModalDriver driver;
  std::vector<std::string> titles;
  QString power, tolerance;
  bool previewed = false;
  driver.Then([&](QWidget* w) {
    auto* wz = qobject_cast<TBicReportWizard*>(w);
    if (wz == nullptr) return false;
    titles.push_back((wz->windowTitle() + " | " + wz->lblSteps->text()).toStdString());
    EXPECT_EQ(wz->ResultsPage()->grdResults->rowCount(), 6);
    EXPECT_EQ(wz->ResultsPage()->grdResults->item(3, scLoad)->text(), "150");
    EXPECT_TRUE(wz->btnFinish->isEnabled());
    EXPECT_FALSE(wz->btnPrev->isEnabled());
    testing::SaveScreenshot(wz, "bic_report_wizard_1_results");
    wz->btnNext->click();
    titles.push_back((wz->windowTitle() + " | " + wz->lblSteps->text()).toStdString());
    auto* reasons = wz->ReasonsPage()->lbReasons;
    reasons->item(0)->setCheckState(Qt::Checked);  // "усталость больного;"
    testing::SaveScreenshot(wz, "bic_report_wizard_2_reasons");
    wz->btnNext->click();
    titles.push_back((wz->windowTitle() + " | " + wz->lblSteps->text()).toStdString());
    TControlsBuilder& b = wz->ConclusionPage()->Builder();
    EXPECT_EQ(b.EntryCount(), 12);
    if (b.EntryCount() != 12) {
      wz->btnCancel->click();
      return true;
    }
    if (QComboBox* c = ComboOf(b, "Пороговая мощность, (Вт)")) power = c->currentText();
    if (QComboBox* c = ComboOf(b, "Толерантность к физической нагрузке")) tolerance = c->currentText();
    b.EntryMemo(b.EntryCount() - 1)->setPlainText("Первая строка\nВторая строка");
    testing::SaveScreenshot(wz, "bic_report_wizard_3_conclusion");
    // "Навигатор" shows the trends window, "Распознавание" hands the stages to the review.
    wz->ConclusionPage()->btnNavigator->click();
    EXPECT_TRUE(wz->ChSSInfoForm()->isVisible());
    wz->ChSSInfoForm()->hide();
    EXPECT_TRUE(wz->ConclusionPage()->btnRecogn->isEnabled());
    wz->ConclusionPage()->btnRecogn->click();
    EXPECT_EQ(reviewed, 6);
    wz->btnNext->click();
    titles.push_back((wz->windowTitle() + " | " + wz->lblSteps->text()).toStdString());
    wz->OptionsPage()->cbLocked->click();
    EXPECT_TRUE(wz->OptionsPage()->lblWarning->isVisible());
    testing::SaveScreenshot(wz, "bic_report_wizard_4_options");
    EXPECT_FALSE(wz->btnNext->isEnabled());
    wz->btnFinish->click();
    return true;
  });
  driver.Then([&](QWidget* w) {
    auto* f = qobject_cast<TReportPreviewF*>(w);
    if (f == nullptr) return false;
    previewed = true;
    testing::SaveScreenshot(f, "bic_report_preview");
    QTimer::singleShot(0, f->btnPrint, &QToolButton::click);  // the box it opens is answered
    return true;
  });
  driver.Then([&](QWidget* w) {
    auto* f = qobject_cast<TReportPreviewF*>(w);
    if (f == nullptr || driver.Texts().empty()) return false;
    f->btnClose->click();
    return true;
  });
  EXPECT_TRUE(RunBicReportFlow(*model, nullptr));
  SetReportPresenter(nullptr);
  TBicReportWizard::SetRecognHandler(nullptr);
  EXPECT_TRUE(previewed);
  // The window keeps its name; the step is written in the label beside the buttons.
  EXPECT_EQ(titles, (std::vector<std::string>{"Подготовка отчета | Страница 1 из 4", "Подготовка отчета | Страница 2 из 4",
                                              "Подготовка отчета | Страница 3 из 4", "Подготовка отчета | Страница 4 из 4"}));
  EXPECT_EQ(power, "150");
  EXPECT_EQ(tolerance, "высокая (ПМ>=125 Вт)");
  EXPECT_EQ(QDir(QString::fromStdString(FDir.File("pdf"))).entryList(QDir::Files).size(), 1);

  // Stored: the reasons and the conclusion, the lock, one report.
  EXPECT_EQ(Count("select LOCKED from EXAMEN where ID=?", id), 1);
  EXPECT_EQ(Count("select count(*) from REPORT where REF_PACIENT=(select REF_PACIENT from EXAMEN where ID=?)", id), 1);
  auto again = Open(id);
  const std::vector<std::string>& lines = again->GetExam()->Conclusion;
  const std::string reasons = GetConclusionValue(lines, kFinishReasonName);
  const std::string main = GetConclusionValue(lines, kMainConclusionName);
  EXPECT_EQ(reasons, "Причины прекращения пробы - усталость больного;");
  EXPECT_NE(main.find("Пороговая мощность, (Вт) - 150\r\n"), std::string::npos) << main;
  EXPECT_NE(main.find("Толерантность к физической нагрузке - высокая (ПМ>=125 Вт)"), std::string::npos) << main;
  EXPECT_NE(main.find("Комментарий:\r\nПервая строка\rВторая строка"), std::string::npos) << main;

  // The exchange package carries them.
  const std::string zip = FDir.File("exam.zip");
  TDataExport().Execute(id, zip);
  EXPECT_EQ(CommaTextToConclusion(ReadPackageFile(zip).at(pkg::kConclusion)), lines);
}

// The database refuses the printed report: the user is told and the examination is not locked.
// Printing again from the preview stores the report and then the lock; closing the preview instead
// brings the wizard back, and closing it leaves the examination unlocked.
TEST_F(BicReportWizardTest, TheLockWaitsForTheStoredReport) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  FConfig->SetReportPdfFolder(FDir.File("pdf"));
  Db().ExecSQL("create exception E_TEST_REFUSED 'reports refused'");
  Db().ExecSQL(
      "create trigger T_TEST_REFUSE for REPORT before insert as begin"
      " if (rdb$get_context('USER_SESSION', 'REFUSE') = '1') then exception E_TEST_REFUSED; end");
  Db().GetFIBDatabase().DefaultTransaction().Commit();
  InstallReportPresenter();
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "printed again" : "preview closed");
    const int32_t id = testing::AddStressExam(1);
    const std::string reports = "select count(*) from REPORT where REF_PACIENT=(select REF_PACIENT from EXAMEN where ID=?)";
    Query("select rdb$set_context('USER_SESSION', 'REFUSE', '1') from rdb$database");
    auto model = Open(id);
    testing::TModalDriver driver;
    int64_t lockedAfterFailure = -1, storedAfterFailure = -1;
    size_t textsAfterFailure = 0;
    driver.Then([&](QWidget* w) {
      auto* wz = qobject_cast<TBicReportWizard*>(w);
      if (wz == nullptr) return false;
      for (int i = 0; i < 3; ++i) QTest::keyClick(wz, Qt::Key_Right, Qt::ControlModifier);
      wz->OptionsPage()->cbLocked->click();
      wz->btnFinish->click();
      return true;
    });
    driver.Then([&](QWidget* w) {
      auto* f = qobject_cast<TReportPreviewF*>(w);
      if (f == nullptr) return false;
      QTimer::singleShot(0, f->btnPrint, &QToolButton::click);
      return true;
    });
    // Back in the preview after the print and its boxes.
    driver.Then([&](QWidget* w) {
      auto* f = qobject_cast<TReportPreviewF*>(w);
      if (f == nullptr || driver.Texts().empty()) return false;
      lockedAfterFailure = Count("select LOCKED from EXAMEN where ID=?", id);
      storedAfterFailure = Count(reports, id);
      textsAfterFailure = driver.Texts().size();
      if (!retry) {
        f->btnClose->click();
        return true;
      }
      Query("select rdb$set_context('USER_SESSION', 'REFUSE', null) from rdb$database");
      QTimer::singleShot(0, f->btnPrint, &QToolButton::click);
      return true;
    });
    if (retry) {
      driver.Then([&](QWidget* w) {
        auto* f = qobject_cast<TReportPreviewF*>(w);
        if (f == nullptr || driver.Texts().size() <= textsAfterFailure) return false;
        f->btnClose->click();
        return true;
      });
    } else {
      driver.Then([&](QWidget* w) {
        auto* wz = qobject_cast<TBicReportWizard*>(w);
        if (wz == nullptr) return false;
        wz->btnCancel->click();
        return true;
      });
    }
    EXPECT_EQ(RunBicReportFlow(*model, nullptr), retry);
    EXPECT_FALSE(driver.Pending());
    ASSERT_FALSE(driver.Texts().empty());
    EXPECT_TRUE(driver.Texts()[0].starts_with("Отчет напечатан, но не сохранен в базе данных")) << driver.Texts()[0];
    EXPECT_EQ(lockedAfterFailure, 0);
    EXPECT_EQ(storedAfterFailure, 0);
    EXPECT_EQ(Count(reports, id), retry ? 1 : 0);
    EXPECT_EQ(Count("select LOCKED from EXAMEN where ID=?", id), retry ? 1 : 0);
  }
  SetReportPresenter(nullptr);
}

// Ticking the lock and closing the wizard without printing leaves the examination unlocked; a
// reason ticked on the way is stored all the same.
TEST_F(BicReportWizardTest, LockWithoutAPrintedReportIsNotStored) {
  const int32_t id = testing::AddStressExam(1);
  auto model = Open(id);
  std::string ticked;
  testing::TModalDriver driver;
  driver.Then([&](QWidget* w) {
    auto* wz = qobject_cast<TBicReportWizard*>(w);
    if (wz == nullptr) return false;
    // Ctrl+Right goes forward, Ctrl+Left back; neither closes the wizard.
    QTest::keyClick(wz, Qt::Key_Right, Qt::ControlModifier);
    wz->ReasonsPage()->lbReasons->item(0)->setCheckState(Qt::Checked);
    ticked = wz->ReasonsPage()->lbReasons->item(0)->text().toStdString();
    QTest::keyClick(wz, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(wz, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(wz, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(wz, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_TRUE(wz->isVisible());
    EXPECT_EQ(wz->windowTitle(), "Подготовка отчета");
    EXPECT_EQ(wz->lblSteps->text(), "Страница 4 из 4");
    wz->OptionsPage()->cbLocked->click();
    wz->btnCancel->click();
    return true;
  });
  EXPECT_FALSE(RunBicReportFlow(*model, nullptr));
  EXPECT_EQ(Count("select LOCKED from EXAMEN where ID=?", id), 0);
  EXPECT_EQ(Count("select count(*) from REPORT where REF_PACIENT=(select REF_PACIENT from EXAMEN where ID=?)", id), 0);
  // The reason ticked on the way is stored.
  auto again = Open(id);
  EXPECT_FALSE(again->GetExam()->Locked);
  EXPECT_EQ(GetConclusionValue(again->GetExam()->Conclusion, kFinishReasonName),
            "Причины прекращения пробы - " + ticked);
}

// Leaving a grid cell unchanged keeps the written conclusion; a real change asks, and "yes" starts
// the conclusion anew.
TEST_F(BicReportWizardTest, OnlyARealStageEditResetsTheConclusionAfterAsking) {
  const int32_t id = testing::AddStressExam(1);
  auto model = Open(id);
  model->SetConclusion({"PAGE_EXAMFINISH_REASON=Причины прекращения пробы - отказ больного;", "PAGE_MAIN_CONCLUSION=ВЭП - отрицательная"});
  CalculateReportPhotos(*model);
  model->GetAutoConclusion().SetNoConclusionText(false);
  TBicReportWizard wz;
  wz.SetModel(model.get());
  testing::TModalDriver driver;
  driver.Then([&](QWidget* w) {
    if (qobject_cast<TBicReportWizard*>(w) == nullptr) return false;
    // Posted: the edit below opens a message box of its own.
    QTimer::singleShot(0, &wz, [&] {
      QTableWidget* g = wz.ResultsPage()->grdResults;
      const QString load = g->item(2, scLoad)->text();
      g->item(2, scLoad)->setText(load);  // left as it was
      testing::Spin(100);
      EXPECT_EQ(model->GetExam()->Conclusion.size(), 2u);
      EXPECT_TRUE(driver.Texts().empty());
      g->item(2, scPressure)->setText("170 95");  // a real change: asked, answered "yes"
      testing::Spin(100);
      EXPECT_EQ(driver.Texts().size(), 1u);
      EXPECT_TRUE(model->GetExam()->Conclusion.empty());
      EXPECT_EQ(g->item(2, scPressure)->text(), "170/95");
      g->item(2, scRate)->setText("0");  // not measured stays 0
      testing::Spin(100);
      EXPECT_EQ(g->item(2, scRate)->text(), "0");
      wz.btnCancel->click();
    });
    return true;
  });
  EXPECT_FALSE(wz.Execute());
  EXPECT_EQ(model->GetReportPhotos()[2]->GetPressureA(), 170);
  EXPECT_TRUE(model->GetAutoConclusion().GetNoConclusionText());
}

// The step picture follows the window's height both ways: a window made taller can be made smaller
// again.
TEST(BaseWizardTest, TheWindowCanBeMadeSmallerAgain) {
  TBaseWizard wz;
  wz.show();
  for (const int height : {900, 500}) {
    wz.resize(860, height);
    testing::Spin(50);
    EXPECT_EQ(wz.height(), height);
  }
}

// The conclusion form on the screen gives the result text of its fields and takes it back.
TEST(ControlsBuilderTest, FieldsGiveTheResultTextAndTakeItBack) {
  QScrollArea area;
  area.resize(600, 300);
  const TVocabulary vocabulary{{"K", "v"}};
  TControlsBuilder b(&area, &vocabulary);
  b.SetMetaData("@ A [K | x | y]@@ B [COMMENT]\r\n@ Only\r\n@ C [ ]");
  ASSERT_EQ(b.EntryCount(), 4);
  ASSERT_NE(b.EntryCombo(0), nullptr);
  EXPECT_EQ(b.EntryCombo(0)->currentText(), "v");
  EXPECT_EQ(b.EntryCombo(0)->count(), 2);
  EXPECT_EQ(b.EntryLabel(1)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  ASSERT_NE(b.EntryMemo(1), nullptr);
  EXPECT_EQ(b.EntryCombo(2), nullptr);
  EXPECT_EQ(b.EntryMemo(2), nullptr);
  // A combo without items is a plain field of five sixths of the width.
  ASSERT_NE(b.EntryCombo(3), nullptr);
  EXPECT_LT(b.EntryCombo(3)->width(), b.EntryCombo(0)->width());
  b.EntryMemo(1)->setPlainText("first\nsecond");
  b.EntryCombo(3)->setEditText("c");
  const std::string text = b.GetResultText();
  EXPECT_EQ(text, "A - v\r\n\r\nB\r\nfirst\rsecond\r\nC - c");
  b.SetMetaData("@ A [K | x | y]@@ B [COMMENT]\r\n@ Only\r\n@ C [ ]");
  b.EntryCombo(0)->setEditText("");
  b.SetResultText(text);
  EXPECT_EQ(b.EntryCombo(0)->currentText(), "v");
  EXPECT_EQ(b.EntryMemo(1)->toPlainText(), "first\nsecond");
  EXPECT_EQ(b.GetResultText(), text);
  for (const char* bad : {"", "[ x ]", "@@", "| @ [ ] ] |"}) EXPECT_NO_THROW(b.SetMetaData(bad));
}

// The list editor: the default text put in and saved, or the edit discarded.
TEST(SimpleMemoTest, SavesTheEditedTextOrDiscardsIt) {
  testing::TModalDriver driver;
  driver.Then([](QWidget* w) {
    auto* m = qobject_cast<TSimpleMemo*>(w);
    if (m == nullptr) return false;
    EXPECT_EQ(m->windowTitle(), "Редактирование списка причин прекращения пробы");
    EXPECT_EQ(m->mmText->toPlainText(), "a\nb");
    m->btnDefault->click();
    testing::SaveScreenshot(m, "simple_memo");
    m->btnSave->click();
    return true;
  });
  std::string text = "a\r\nb";
  EXPECT_TRUE(TSimpleMemo::Execute("Редактирование списка причин прекращения пробы", "x\r\ny", text));
  EXPECT_EQ(text, "x\r\ny");
  driver.Then([](QWidget* w) {
    auto* m = qobject_cast<TSimpleMemo*>(w);
    if (m == nullptr) return false;
    m->mmText->setPlainText("changed");
    m->btnCancel->click();
    return true;
  });
  EXPECT_FALSE(TSimpleMemo::Execute("Редактор", "x", text));
  EXPECT_EQ(text, "x\r\ny");
}

}  // namespace
}  // namespace kv
