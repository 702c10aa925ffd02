// The one-page ECG report of a stored examination in the preview window, printed from there with
// no printer installed: a PDF in the report folder, the report stored once.
#include <gtest/gtest.h>

#include <QDir>
#include <QPrinterInfo>
#include <QToolButton>

#include "../db/db_testing.h"
#include "../model/exam_building.h"
#include "fReportPreview.h"
#include "modal_driver_testing.h"
#include "screenshot_testing.h"
#include "uEcgReportDM.h"
#include "uExamModel.h"
#include "uReportPrinting.h"

namespace kv {
namespace {

// The database fixture supplies the FConfig, FDir, Db and Query used below.
class RestReportPreviewTest : public testing::TDbTest {};

TEST_F(RestReportPreviewTest, PrintedFromThePreviewGoesToAPdfAndIsStoredOnce) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  // With no printer, printing falls back to a PDF in this folder inside the test's temporary
  // directory.
  FConfig->SetReportPdfFolder(FDir.File("pdf"));
  const int32_t id = testing::AddExam(0);
  testing::AddRecording(id, testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 7500),
                        EncodeDate(2026, 12, 13) + EncodeTime(9, 30, 0, 0), [](int) { return testing::TPieceOpts{}; });
  Db().ExecSQL("update PACIENT set PACIENT_NAME='Смирнов Олег Игоревич' where ID=(select REF_PACIENT from EXAMEN where ID=?)", {id});
  Db().ExecSQL("update EXAMEN set DATE_CREATE=?, HEIGHT=176, WEIGHT=82, DIAGNOSE='ИБС' where ID=?",
               {EncodeDate(2026, 12, 13) + EncodeTime(9, 30, 0, 0), id});
  TExamModel model;
  // This is a stored examination, not a live one.
  model.SetIsLive(false);
  model.Init(id);
  TEcgReportArgs args;
  args.ExamId = id;
  args.PacientId = model.GetExam()->PacientId;
  args.StartPosition = 0;
  args.Photo = model.CreatePhoto(0, 5000);

  // Execute shows the report through the installed preview. The steps below answer its modal
  // windows in turn.
  InstallReportPresenter();
  testing::TModalDriver driver;
  bool shown = false;
  // The first step takes the preview. The click is deferred so it runs inside the preview's modal
  // loop, after this step returns.
  driver.Then([&](QWidget* w) {
    auto* f = qobject_cast<TReportPreviewF*>(w);
    if (f == nullptr) return false;
    shown = true;
    testing::SaveScreenshot(f, "report_preview_rest_ecg");
    QTimer::singleShot(0, f->btnPrint, &QToolButton::click);  // the box it opens is answered
    return true;
  });
  driver.Then([&](QWidget* w) {
    auto* f = qobject_cast<TReportPreviewF*>(w);
    // Acts only once the first box has been answered, so the second print starts from the same
    // preview.
    if (f == nullptr || driver.Texts().size() != 1) return false;
    QTimer::singleShot(0, f->btnPrint, &QToolButton::click);  // printed again: still one stored report
    return true;
  });
  driver.Then([&](QWidget* w) {
    auto* f = qobject_cast<TReportPreviewF*>(w);
    if (f == nullptr || driver.Texts().size() != 2) return false;
    f->btnClose->click();
    return true;
  });
  EXPECT_TRUE(TEcgReportDM::Execute(args));
  SetReportPresenter(nullptr);
  EXPECT_TRUE(shown);
  ASSERT_GE(driver.Texts().size(), 1u);
  EXPECT_EQ(driver.Texts()[0].rfind("Принтер не установлен. Отчет сохранен в файл:\n" + FDir.File("pdf") + "/", 0), 0u)
      << driver.Texts()[0];
  // Printing twice leaves two PDFs in the folder, but only one row in REPORT.
  EXPECT_EQ(QDir(QString::fromStdString(FDir.File("pdf"))).entryList(QDir::Files).size(), 2);
  EXPECT_EQ(Query("select count(*) from REPORT")[0].AsInt64(), 1);
}

}  // namespace
}  // namespace kv
