// Printed reports as PDF files in the report folder, without a printer or a window.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPicture>

#include "../utils/kv_tempdir_testing.h"
#include "kv_config.h"
#include "kv_report_output.h"

namespace kv {
namespace {

// Builds a one-page report straight from a QPicture, without an engine or template.
TPreparedReport OnePage() {
  TPreparedReport r;
  QPicture pic;
  QPainter p(&pic);
  p.drawRect(100, 100, 1900, 2770);
  p.drawText(QPointF(150, 250), QStringLiteral("Протокол"));
  p.end();
  r.Pages.push_back(pic);
  return r;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // Returns empty bytes when the file cannot be opened, so the checks fail on a missing file
  // instead of throwing.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Points the global config at a config whose ini file sits in the temporary folder, and restores
// the previous pointer afterwards. FDir is declared before FConfig because members are initialised
// in that order.
class ReportOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FPrevious = gKVConfig;
    gKVConfig = &FConfig;
  }
  void TearDown() override { gKVConfig = FPrevious; }
  testing::TTempDir FDir;
  TKVConfig FConfig{FDir.File("kalvo.ini")};
  TKVConfig* FPrevious = nullptr;
};

TEST_F(ReportOutputTest, FilesStayInTheFolderAndNeverReplaceOne) {
  const QString folder = QString::fromStdString(FDir.File("reports"));
  FConfig.SetReportPdfFolder(folder.toStdString());
  EXPECT_EQ(ReportPdfFolder(), folder);
  // The names the next seconds would give, already taken.
  QDir().mkpath(folder);
  const QDateTime now = QDateTime::currentDateTime();
  std::vector<QString> taken;
  for (int s = 0; s < 3; ++s) {
    // The time-stamped names for now and the next two seconds already exist, so each print must
    // pick a name that replaces none of them.
    taken.push_back(QDir(folder).filePath("Протокол " + now.addSecs(s).toString("yyyy-MM-dd_HH-mm-ss") + ".pdf"));
    QFile f(taken.back());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("taken");
  }
  const TPreparedReport report = OnePage();
  // Names with separators, parent steps, reserved characters, or nothing but blanks must still
  // give a file inside the folder.
  for (const QString name : {"Протокол", "../../Протокол", "a/b\\c:d*?<>|\"e", "..", "", "  "}) {
    const TReportPrintResult r = PrintToPdfFolder(report, name);
    ASSERT_TRUE(r.Printed) << name.toStdString() << " " << r.Error.toStdString();
    EXPECT_TRUE(r.Error.isEmpty());
    EXPECT_EQ(QFileInfo(r.PdfPath).absolutePath(), folder) << r.PdfPath.toStdString();
    EXPECT_TRUE(r.PdfPath.endsWith(".pdf"));
    EXPECT_TRUE(ReadAll(r.PdfPath).startsWith("%PDF-")) << r.PdfPath.toStdString();
  }
  for (const QString& t : taken) EXPECT_EQ(ReadAll(t), "taken") << t.toStdString();
  // Three taken files plus one new file for each of the six names.
  EXPECT_EQ(size_t(QDir(folder).entryList(QDir::Files).size()), taken.size() + 6);
}

TEST_F(ReportOutputTest, AFolderThatCannotBeMadeIsAnErrorNotAPrint) {
  testing::WriteBytes(FDir.File("file"), "x");
  // The folder lies below an ordinary file, so it cannot be created.
  FConfig.SetReportPdfFolder(FDir.File("file/reports"));
  const TReportPrintResult r = PrintToPdfFolder(OnePage(), "Протокол");
  EXPECT_FALSE(r.Printed);
  EXPECT_TRUE(r.PdfPath.isEmpty());
  EXPECT_TRUE(r.Error.contains(QString::fromStdString(FDir.File("file/reports")))) << r.Error.toStdString();
}

}  // namespace
}  // namespace kv
