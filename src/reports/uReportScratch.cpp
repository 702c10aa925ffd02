/*
 * Manages a folder that receives a report's pictures and text. With no folder given, each process
 * uses a folder named by its process id, under a root in the user's data location. The root and
 * the folder are made owner-only. Folders left by processes that are no longer running are
 * removed. The folder is emptied on construction and destruction. PathOf confines every file name
 * to the folder, pictures are written as JPG, and text is written in CP1251 with CRLF line ends.
 */
#include "uReportScratch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <limits>
#include <signal.h>
#include <sys/types.h>

#include "kv_cp1251.h"
#include "kv_log.h"
#include "uBaseReportDM.h"

namespace kv {

namespace {

// Removes what is inside dir: files and links are unlinked, real folders emptied and removed.
void RemoveInside(const QString& dir) {
  const QFileInfoList entries =
      QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& e : entries) {
    // Links are removed rather than followed, so nothing outside the folder is emptied.
    if (e.isSymLink() || !e.isDir()) {
      if (!QFile::remove(e.absoluteFilePath())) LogW("Не удается удалить файл отчета [" + e.absoluteFilePath().toStdString() + "]");
    } else {
      RemoveInside(e.absoluteFilePath());
      // The directory is empty only after the recursion, so rmdir can succeed.
      QDir().rmdir(e.absoluteFilePath());
    }
  }
}

// Makes the folder (a link is refused) readable by the user alone; false, logged, when it cannot be.
bool SurePrivateFolder(const QString& folder) {
  if (QFileInfo(folder).isSymLink()) {
    LogW("Папка отчета является ссылкой и не используется [" + folder.toStdString() + "]");
    return false;
  }
  if (!QDir().mkpath(folder)) {
    LogW("Не удается создать папку отчета [" + folder.toStdString() + "]");
    return false;
  }
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return true;
}

}  // namespace

QString TReportScratch::DefaultRoot() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  // When the platform gives no writable location, a hidden folder in the home directory is used.
  if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".kalvo"));
  return QDir(base).filePath(QStringLiteral("report"));
}

QString TReportScratch::DefaultFolder() {
  return QDir(DefaultRoot()).filePath(QString::number(QCoreApplication::applicationPid()));
}

TReportScratch::TReportScratch(const QString& folder)
    : FFolder(QDir::cleanPath(folder.isEmpty() ? DefaultFolder() : folder)), FPerProcess(folder.isEmpty()) {
  if (FPerProcess) {
    // The folders of the processes are side by side in one folder of the user's own.
    const QString root = QDir::cleanPath(DefaultRoot());
    // If the root can't be made private, FUsable stays false and every later PathOf returns empty.
    if (!SurePrivateFolder(root)) return;
    RemoveLeftovers(root);
  }
  if (!SurePrivateFolder(FFolder)) return;
  FUsable = true;
  // Empties whatever a reused folder still holds.
  Clear();
}

TReportScratch::~TReportScratch() {
  Clear();
  // A process's own folder goes with its report.
  if (FUsable && FPerProcess) QDir().rmdir(FFolder);
}

void TReportScratch::Clear() {
  if (FUsable) RemoveInside(FFolder);
}

void TReportScratch::RemoveLeftovers(const QString& root) {
  // Only folders named by the number of a process that no longer runs (one that ended without
  // cleaning up); those of running processes are theirs.
  const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QFileInfo& e : entries) {
    bool number = false;
    const qint64 pid = e.fileName().toLongLong(&number);
    // Ids outside pid_t's range are skipped so the cast below can't wrap.
    if (!number || pid <= 0 || pid == QCoreApplication::applicationPid() || pid > std::numeric_limits<pid_t>::max()) continue;
    // kill with signal 0 only tests the process. Success, or any error but ESRCH (for example
    // EPERM for another user's process), means it still exists, so its folder is kept.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    RemoveInside(e.absoluteFilePath());
    QDir().rmdir(e.absoluteFilePath());
  }
}

QString TReportScratch::PathOf(const QString& name) const {
  // Names with a slash, and "." or "..", are refused, so every path stays inside the folder.
  if (!FUsable || name.isEmpty() || name.contains('/') || name == QLatin1String("..") || name == QLatin1String(".")) return {};
  return QDir(FFolder).filePath(name);
}

bool TReportScratch::SavePicture(const QImage& image, const QString& name) {
  const QString path = PathOf(name);
  if (path.isEmpty() || !image.save(path, "JPG", 80)) {
    LogW("Не удается записать рисунок отчета [" + (path.isEmpty() ? name : path).toStdString() + "]");
    return false;
  }
  return true;
}

bool TReportScratch::SaveText(const QString& name, const std::vector<std::string>& lines) {
  const QString path = PathOf(name);
  std::string text;
  for (const std::string& line : lines) text += Utf8ToCp1251(line) + "\r\n";
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves the old file in place.
  if (path.isEmpty() || !file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit()) {
    LogW("Не удается записать файл отчета [" + (path.isEmpty() ? name : path).toStdString() + "]");
    return false;
  }
  return true;
}

std::vector<std::string> ExamInfoLines(const TReportVariables& v) {
  std::vector<std::string> lines = {
      "ФИО: " + v.Value("PACIENT_NAME"),
      "Дата рожд.: " + v.Value("DATE_BIRDTH"),
      "Рост/Вес: " + v.Value("HEIGHT_WEIGHT"),
      "Исх. давление: " + v.Value("PRESSURE_A") + "/" + v.Value("PRESSURE_B"),
      "Субмакс ЧСС: " + v.Value("SUB_MAX_CHSS"),
      "Адрес: " + v.Value("ADDRESS"),
      "Диагноз: " + v.Value("DIAGNOSE"),
      "Комментарий: " + v.Value("COMMENT"),
      "Время обсл.: " + v.Value("EXAM_TIME"),
      "Время печати: " + v.Value("PRINT_DATE"),
      "Заключение:",
  };
  // The conclusion's own lines, whatever their line breaks.
  const std::string text = v.Value("RESOLUTION");
  std::string line;
  // The pass runs one step past the end with a sentinel '\n', which flushes the last line. A CRLF
  // pair counts as one break.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\n';
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // Only a trailing empty line is dropped: "a\n" gives "a", and "\n\n" gives two empty lines.
      if (i < text.size() || !line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

}  // namespace kv
