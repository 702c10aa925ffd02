// The report preview window driven offscreen: the pages and the counter, the zooms, printing
// without a printer (a PDF in the report folder) and saving a PDF copy; printing on a printer
// that fails.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "../utils/kv_tempdir_testing.h"
#include "fReportPreview.h"
#include "forms_testing.h"
#include "kv_config.h"
#include "modal_driver_testing.h"
#include "uReportPrinting.h"

namespace kv {
namespace {

// Three A4 pages drawn in tenths of a millimetre: a frame, a heading and ruled lines.
TPreparedReport ThreePages() {
  TPreparedReport r;
  // Ruled lines are 150 * page tenths apart, so the pages differ: page 1 has lines at 400, 550 and
  // on to 2650, while page 3 has them only at 400, 850, 1300, 1750, 2200 and 2650, as the loop
  // stops before 2800.
  for (int page = 1; page <= 3; ++page) {
    QPicture pic;
    QPainter p(&pic);
    p.setPen(QPen(Qt::black, 10));
    // The frame leaves a 10 mm margin inside an A4 sheet of 2100 by 2970 tenths.
    p.drawRect(100, 100, 1900, 2770);
    QFont font = p.font();
    font.setPixelSize(60);
    p.setFont(font);
    p.drawText(QRect(150, 150, 1800, 100), Qt::AlignLeft, QStringLiteral("Протокол исследования, страница %1").arg(page));
    p.setPen(QPen(Qt::darkGray, 2));
    for (int y = 400; y < 2800; y += 150 * page) p.drawLine(150, y, 1950, y);
    // The painter's recording is finished by end(), so each page is ended before it is copied into
    // the report.
    p.end();
    r.Pages.push_back(pic);
  }
  return r;
}

// A configuration of the test's own that sends printed reports to `folder`.
class TReportFolderConfig {
 public:
  // Initialisers run in declaration order. FDir comes first, so FConfig's ini file lies in a live
  // folder. FPrevious comes last and still reads the old global, because the body has not yet
  // swapped in FConfig.
  explicit TReportFolderConfig(const std::string& folder) : FPrevious(gKVConfig) {
    gKVConfig = &FConfig;
    FConfig.SetReportPdfFolder(folder);
  }
  // Restores the earlier global config, so an instance scoped to a loop body gives each case its
  // own report folder.
  ~TReportFolderConfig() { gKVConfig = FPrevious; }

 private:
  // Owns the folder for FConfig's ini file, so it must stay declared before FConfig.
  testing::TTempDir FDir;
  TKVConfig FConfig{FDir.File("kalvo.ini")};
  TKVConfig* FPrevious;
};

// Only the document name is set; every other option keeps its default.
TReportShowOptions Named(const QString& documentName) {
  TReportShowOptions options;
  options.DocumentName = documentName;
  return options;
}

// True only when the file opens and begins with the PDF signature, so a missing or short file
// gives false.
bool IsPdf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

// Counts pixels darker than grey 100 and includes both edges, since QRect's right() and bottom()
// are the last pixels inside.
int DarkPixels(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 100;
  return n;
}

TEST(ReportPreview, FitZoomFillsTheRoomInWholePixels) {
  const double pxPerMm = 96 / 25.4;
  const struct {
    TPreviewFit Fit;
    QSizeF Viewport, PageMm;
    QSize PagePx;  // the page at the zoom found
  } cases[] = {
      {TPreviewFit::PageWidth, {800, 600}, {210, 297}, {776, 1097}},
      {TPreviewFit::WholePage, {800, 600}, {210, 297}, {407, 576}},
      {TPreviewFit::WholePage, {800, 600}, {297, 210}, {776, 549}},
      {TPreviewFit::TwoPages, {801, 600}, {210, 297}, {382, 540}},  // (801 - 3 * 12) / 2 = 382.5
      {TPreviewFit::TwoPages, {1600, 400}, {210, 297}, {266, 376}},
  };
  for (const auto& c : cases) {
    // The last argument is the gap around the pages, and the limiting side gets whole pixels. At
    // page width, 800 - 2 * 12 = 776 px. In the 801-wide two-page case, 382.5 px of room floors to
    // 382. In the 1600 by 400 case the height limits at 376 and the width is 265.9, which rounds
    // to 266.
    const double zoom = PreviewFitZoom(c.Fit, c.Viewport, c.PageMm, pxPerMm, 12);
    EXPECT_EQ(QSize(qRound(c.PageMm.width() * pxPerMm * zoom), qRound(c.PageMm.height() * pxPerMm * zoom)), c.PagePx)
        << int(c.Fit) << " " << c.Viewport.width() << "x" << c.Viewport.height();
  }
  // In a 20 by 20 view the gaps leave no room, and the zoom stops at 0.05 instead of falling to
  // zero or below.
  EXPECT_DOUBLE_EQ(PreviewFitZoom(TPreviewFit::WholePage, {20, 20}, {210, 297}, pxPerMm, 12), 0.05);
}

TEST(ReportPreview, ShowsThePagesZoomsAndMovesThroughThem) {
  const TPreparedReport report = ThreePages();
  // The options are empty and there is no callback, so no print result is reported to anyone.
  TReportPreviewF f(report, {}, nullptr);
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  // Spinning lets the layout place the pages before their rectangles are read.
  testing::Spin();
  EXPECT_EQ(f.windowTitle().toStdString(), "ПО \"Kalvo\" - съем ЭКГ, проведение велоэргометрических нагрузочных проб");
  // Every control listed must carry both an object name and an accessible name.
  for (QWidget* w : std::initializer_list<QWidget*>{f.btnZoomWidth, f.btnZoomPage, f.btnZoomTwo, f.cbZoom, f.btnPrint,
                                                    f.btnSavePdf, f.btnClose, f.lbPage, f.sbPages})
    EXPECT_FALSE(w->objectName().isEmpty() || w->accessibleName().isEmpty()) << w->objectName().toStdString();
  QWidget* viewport = f.sbPages->viewport();
  const int border = TReportPreviewF::kBorderPx;

  // Two facing pages, both whole in the view, drawn on the desk.
  EXPECT_EQ(f.lbPage->text().toStdString(), "Страница 1 из 3");
  // By default two pages sit side by side on one row.
  EXPECT_EQ(f.PageColumns(), 2);
  EXPECT_EQ(f.PageRect(1).top(), f.PageRect(0).top());
  EXPECT_GT(f.PageRect(1).left(), f.PageRect(0).right());
  EXPECT_TRUE(viewport->rect().contains(f.PageRect(0).united(f.PageRect(1)))) << f.PageRect(1).right();
  // The viewport is grabbed to check what was actually painted: each page needs its frame, heading
  // and lines to give over 200 dark pixels.
  const QImage shown = viewport->grab().toImage();
  for (int page = 0; page < 2; ++page) {
    const QRect r = f.PageRect(page);
    EXPECT_GT(DarkPixels(shown, r), 200) << page;
    EXPECT_EQ(shown.pixel(r.center()), qRgb(255, 255, 255)) << page;  // between the ruled lines
  }
  // Six pixels left of the first page is the desk, which is not white, so the page edge stands
  // out.
  EXPECT_NE(shown.pixel(f.PageRect(0).left() - 6, f.PageRect(0).center().y()), qRgb(255, 255, 255));
  testing::SaveScreenshot(&f, "report_preview_two_pages");

  f.btnZoomWidth->click();
  EXPECT_EQ(f.PageColumns(), 1);
  // At page width one column fills the room between two borders, within one pixel of rounding.
  EXPECT_NEAR(f.PageRect(0).width(), viewport->width() - 2 * border, 1);
  EXPECT_GE(f.PageRect(0).left(), 0);
  EXPECT_LE(f.PageRect(0).right(), viewport->width());
  EXPECT_FALSE(f.sbPages->horizontalScrollBar()->isVisible());
  EXPECT_EQ(f.cbZoom->currentText(), QStringLiteral("%1%").arg(qRound(f.Zoom() * 100)));
  testing::SaveScreenshot(&f, "report_preview_page_width");

  QScrollBar* vbar = f.sbPages->verticalScrollBar();
  // End and Home jump to the last and first page, and the page counter follows the scroll
  // position.
  QTest::keyClick(&f, Qt::Key_End);
  EXPECT_EQ(f.lbPage->text().toStdString(), "Страница 3 из 3");
  QTest::keyClick(&f, Qt::Key_Home);
  EXPECT_EQ(f.lbPage->text().toStdString(), "Страница 1 из 3");
  EXPECT_EQ(vbar->value(), 0);
  QTest::keyClick(&f, Qt::Key_PageDown);
  // Page Down moves by exactly one page step of the vertical bar.
  EXPECT_EQ(vbar->value(), vbar->pageStep());

  f.btnZoomPage->click();
  EXPECT_LE(f.PageRect(0).width(), viewport->width() - 2 * border);
  // Here the whole-page fit is limited by height: the height fills the room exactly, while the
  // width only stays within it.
  EXPECT_EQ(f.PageRect(0).height(), viewport->height() - 2 * border);

  f.cbZoom->lineEdit()->selectAll();
  QTest::keyClicks(f.cbZoom->lineEdit(), "100");
  // A typed zoom takes effect on Return. At 100% the page is 210 mm at the screen's pixels per
  // millimetre.
  QTest::keyClick(f.cbZoom->lineEdit(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(f.Zoom(), 1);
  EXPECT_EQ(f.PageRect(0).width(), qRound(210 * f.ScreenPxPerMm()));
  EXPECT_EQ(f.cbZoom->currentText().toStdString(), "100%");

  QTest::keyClick(&f, Qt::Key_Escape);
  EXPECT_FALSE(f.isVisible());
}

TEST(ReportPreview, PrintWithoutAPrinterWritesAPdfIntoTheReportFolder) {
  // If a printer is installed the job would go to it, so this test runs only where there is none.
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  testing::TTempDir dir;
  // A plain file named "file" makes "file/reports" impossible to create as a folder, which gives
  // the failure case.
  testing::WriteBytes(dir.File("file"), "x");
  const TPreparedReport report = ThreePages();
  const struct {
    std::string Folder;
    bool Printed;
    std::string Box;  // the start of the box's text
  } cases[] = {
      {dir.File("reports"), true, "Принтер не установлен. Отчет сохранен в файл:\n" + dir.File("reports") + "/"},
      {dir.File("file/reports"), false, "Не удается создать папку отчетов"},
  };
  for (const auto& c : cases) {
    TReportFolderConfig config(c.Folder);
    std::vector<TReportPrintResult> printed;
    // The callback fires only when the PDF was written; on failure it is never called.
    TReportPreviewF f(report, Named("Протокол"), [&](const TReportPrintResult& r) { printed.push_back(r); });
    f.show();
    testing::TModalDriver driver;  // answers the box
    f.btnPrint->click();
    ASSERT_EQ(driver.Texts().size(), 1u) << c.Folder;
    // rfind with a start of 0 checks only whether the box text begins with the expected prefix.
    EXPECT_EQ(driver.Texts()[0].rfind(c.Box, 0), 0u) << driver.Texts()[0];
    ASSERT_EQ(printed.size(), c.Printed ? 1u : 0u) << c.Folder;
    if (c.Printed) {
      EXPECT_TRUE(printed[0].Printed);
      EXPECT_EQ(QFileInfo(printed[0].PdfPath).absolutePath().toStdString(), c.Folder);
      EXPECT_TRUE(IsPdf(printed[0].PdfPath));
      // On success the box shows its first line through the newline, then the full path of the
      // PDF.
      EXPECT_EQ(driver.Texts()[0], c.Box.substr(0, c.Box.rfind('\n') + 1) + printed[0].PdfPath.toStdString());
    }
    // Whatever the outcome, printing leaves the preview open.
    EXPECT_TRUE(f.isVisible());
  }
}

TEST(ReportPreview, SavingAPdfCopyIsNotPrinting) {
  testing::TTempDir dir;
  testing::WriteBytes(dir.File("file"), "x");
  TReportFolderConfig config(dir.File("reports"));
  const TPreparedReport report = ThreePages();
  int printed = 0;
  TReportPreviewF f(report, {}, [&](const TReportPrintResult&) { ++printed; });
  f.show();
  for (const auto& [file, saved] : {std::pair{dir.File("copy.pdf"), true}, std::pair{dir.File("file/copy.pdf"), false}}) {
    testing::TModalDriver driver;  // answers the error box
    // The queued path answers the save dialog. Pending turning false shows the dialog was opened
    // and answered.
    driver.ThenFile(file);
    f.btnSavePdf->click();
    EXPECT_FALSE(driver.Pending());
    EXPECT_EQ(IsPdf(QString::fromStdString(file)), saved) << file;
    ASSERT_EQ(driver.Texts().size(), saved ? 0u : 1u) << file;
    if (!saved) {
      EXPECT_NE(driver.Texts()[0].find(file), std::string::npos) << driver.Texts()[0];
    }
  }
  // Saving a copy never counts as a print.
  EXPECT_EQ(printed, 0);
}

TEST(ReportPreview, TheInstalledPresenterPreviewsModallyAndPrints) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  testing::TTempDir dir;
  TReportFolderConfig config(dir.File("reports"));
  // Install fills the global slot that GetReportPresenter reads. It is reset to null at the end so
  // later tests do not use it.
  InstallReportPresenter();
  IReportPresenter* presenter = GetReportPresenter();
  ASSERT_NE(presenter, nullptr);
  const TPreparedReport report = ThreePages();
  std::string seen;
  // Runs for each modal window and ignores any that are not the preview. It reads the preview's
  // title and counter, then closes it, which lets Preview return.
  testing::TOnModal onPreview([&](QWidget* w) {
    auto* f = qobject_cast<TReportPreviewF*>(w);
    if (f == nullptr) return;
    seen = f->windowTitle().toStdString() + "|" + f->lbPage->text().toStdString();
    f->btnClose->click();
  });
  TReportShowOptions options = Named("Протокол");
  options.Title = "Протокол";
  options.TwoPages = false;
  presenter->Preview(report, options, nullptr);
  EXPECT_EQ(seen, "Протокол|Страница 1 из 3");

  // Print needs no preview: with no printer it writes a PDF into the report folder.
  const TReportPrintResult r = presenter->Print(report, options);
  EXPECT_TRUE(r.Printed);
  EXPECT_TRUE(IsPdf(r.PdfPath));
  SetReportPresenter(nullptr);
}

TEST(ReportPrinting, APrinterThatFailsIsNeverReportedPrinted) {
  testing::TTempDir dir;
  testing::WriteBytes(dir.File("file"), "x");
  const TPreparedReport report = ThreePages();
  // Each case prints to a PDF printer whose output file can either be written or lies under a
  // regular file.
  for (const auto& [file, printed] : {std::pair{dir.File("out.pdf"), true}, std::pair{dir.File("file/out.pdf"), false}}) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    const TReportPrintResult r = PrintOnPrinter(report, printer);
    EXPECT_EQ(r.Printed, printed) << file;
    EXPECT_EQ(r.Error.isEmpty(), printed) << r.Error.toStdString();
    // Printing on a given printer leaves PdfPath empty, even when a PDF file was written.
    EXPECT_TRUE(r.PdfPath.isEmpty());
    EXPECT_EQ(IsPdf(QString::fromStdString(file)), printed);
  }
}

}  // namespace
}  // namespace kv
