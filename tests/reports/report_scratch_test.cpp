// The stress report's scratch folder: emptied before and after, links never followed, files that
// cannot be written only warned about, the examination's text in Windows-1251 with CR LF, and by
// default a folder of the process's own beside those of other programs running at the same time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "uBaseReportDM.h"
#include "uReportScratch.h"

namespace kv {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Touch(const QString& path, const QByteArray& bytes = "x") {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(ReportScratchTest, EmptiedBeforeAndAfterWithoutFollowingLinks) {
  QTemporaryDir tmp;
  const QString folder = tmp.filePath("report"), outside = tmp.filePath("outside");
  ASSERT_TRUE(QDir().mkpath(folder + "/old"));
  ASSERT_TRUE(QDir().mkpath(outside));
  Touch(outside + "/keep.txt");
  Touch(folder + "/old/1_trends.jpg");
  ASSERT_TRUE(QFile::link(outside, folder + "/link"));
  {
    TReportScratch scratch(folder);
    ASSERT_TRUE(scratch.Usable());
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_TRUE(scratch.SavePicture(image, "2_table.jpg"));
    EXPECT_TRUE(QFile::exists(folder + "/2_table.jpg"));
    EXPECT_FALSE(scratch.SavePicture(image, "../escape.jpg"));  // a plain name only, and no throw
    EXPECT_FALSE(QFile::exists(tmp.filePath("escape.jpg")));
  }
  EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
  EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));

  // The folder itself a link: not used at all.
  ASSERT_TRUE(QFile::link(outside, tmp.filePath("linked")));
  TReportScratch linked(tmp.filePath("linked"));
  EXPECT_FALSE(linked.Usable());
  EXPECT_FALSE(linked.SaveText("4_info.txt", {"x"}));
  EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
}

// The workstation and kalvo-report each build their reports in the default place: neither empties
// the other's folder; the folder of a process that has ended is cleared away.
TEST(ReportScratchTest, DefaultFolderIsTheProcesssOwn) {
  QTemporaryDir tmp;
  const QByteArray oldData = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path()));
  const QString root = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath("report");
  ASSERT_TRUE(root.startsWith(tmp.path())) << root.toStdString();
  // Another program running now (process 1 always runs) and one that has ended.
  QProcess ended;
  ended.start("true", {});
  ASSERT_TRUE(ended.waitForStarted(10000));
  const qint64 endedPid = ended.processId();
  ASSERT_TRUE(ended.waitForFinished(10000));
  const QString running = root + "/1", gone = root + "/" + QString::number(endedPid);
  ASSERT_TRUE(QDir().mkpath(running));
  ASSERT_TRUE(QDir().mkpath(gone));
  Touch(running + "/1_trends.jpg");
  Touch(gone + "/4_info.txt");
  QString own;
  {
    TReportScratch scratch;
    ASSERT_TRUE(scratch.Usable());
    own = scratch.Folder();
    EXPECT_TRUE(own.startsWith(root + "/")) << own.toStdString();
    EXPECT_NE(own, running);
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_TRUE(scratch.SavePicture(image, "2_table.jpg"));
    EXPECT_TRUE(QFile::exists(own + "/2_table.jpg"));
    // A second report of the same process starts afresh in the same folder.
    TReportScratch again;
    EXPECT_EQ(again.Folder(), own);
    EXPECT_FALSE(QFile::exists(own + "/2_table.jpg"));
  }
  EXPECT_TRUE(QFile::exists(running + "/1_trends.jpg"));
  EXPECT_FALSE(QFile::exists(gone));
  EXPECT_FALSE(QFile::exists(own + "/2_table.jpg"));
  if (oldData.isNull()) qunsetenv("XDG_DATA_HOME");
  else qputenv("XDG_DATA_HOME", oldData);
}

TEST(ReportScratchTest, ExamInfoIsWindows1251WithCrLfLines) {
  QTemporaryDir tmp;
  TReportVariables v;
  v.Set("PACIENT_NAME", "Ёлкина Я.");
  v.Set("PRESSURE_A", "120");
  v.Set("PRESSURE_B", "80");
  v.Set("RESOLUTION", "Проба отрицательная.\r\nТолерантность высокая.");
  TReportScratch scratch(tmp.filePath("report"));
  ASSERT_TRUE(scratch.SaveText("4_info.txt", ExamInfoLines(v)));
  const QByteArray bytes = ReadAll(tmp.filePath("report/4_info.txt"));
  EXPECT_TRUE(bytes.startsWith("\xD4\xC8\xCE: \xA8\xEB\xEA\xE8\xED\xE0 \xDF.\r\n"));  // "ФИО: Ёлкина Я." in Windows-1251
  EXPECT_TRUE(bytes.contains("\r\n\xC8\xF1\xF5. \xE4\xE0\xE2\xEB\xE5\xED\xE8\xE5: 120/80\r\n"));
  EXPECT_TRUE(bytes.endsWith(":\r\n\xCF\xF0\xEE\xE1\xE0 \xEE\xF2\xF0\xE8\xF6\xE0\xF2\xE5\xEB\xFC\xED\xE0\xFF.\r\n"
                             "\xD2\xEE\xEB\xE5\xF0\xE0\xED\xF2\xED\xEE\xF1\xF2\xFC \xE2\xFB\xF1\xEE\xEA\xE0\xFF.\r\n"));
  EXPECT_FALSE(bytes.contains("\n\r"));
  EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
}

}  // namespace
}  // namespace kv
