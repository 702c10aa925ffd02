/*
 * Keeps the report presenter for the whole process and, when none is installed, writes prepared
 * reports as PDF files into a folder taken from the configuration or the user's documents.
 * PrintToPdfFolder finds that folder, creates it and builds a unique file name from the document
 * name and the current second. A failed write comes back as an Error in the result rather than as
 * an exception.
 */
#include "kv_report_output.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <atomic>

#include "kv_config.h"
#include "kv_log.h"

namespace kv {

namespace {
// Atomic, so windows and worker threads can set and read it without a lock; the pointer is only
// stored here and never deleted.
std::atomic<IReportPresenter*> gPresenter{nullptr};

// A file name made of the document's name: letters, digits, blanks, '-' and '_' kept, the rest
// (path separators among them) replaced.
QString SafeFileBase(const QString& name) {
  QString base;
  // For example "a/b:c" becomes "a_b_c"; Cyrillic letters are kept because isLetterOrNumber covers
  // them.
  for (const QChar c : name) base += c.isLetterOrNumber() || c == ' ' || c == '-' || c == '_' ? c : QChar('_');
  base = base.simplified();
  // An empty or blank-only name falls back to "report", and a long one is cut to 80 characters.
  return base.isEmpty() ? QStringLiteral("report") : base.left(80);
}
}  // namespace

IReportPresenter* GetReportPresenter() { return gPresenter.load(); }
void SetReportPresenter(IReportPresenter* presenter) { gPresenter.store(presenter); }

QString ReportPdfFolder() {
  QString folder;
  if (gKVConfig != nullptr) folder = QString::fromStdString(gKVConfig->GetReportPdfFolder()).trimmed();
  if (folder.isEmpty()) {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    folder = QDir(docs).filePath(QStringLiteral("Kalvo"));
  }
  return QDir::cleanPath(QDir(folder).absolutePath());
}

TReportPrintResult PrintToPdfFolder(const TPreparedReport& report, const QString& documentName) {
  TReportPrintResult result;
  const QString folder = ReportPdfFolder();
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) {
    result.Error = QStringLiteral("Не удается создать папку отчетов [%1]").arg(folder);
    return result;
  }
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
  const QString base = SafeFileBase(documentName) + ' ' + stamp;
  QString path = QDir(folder).filePath(base + ".pdf");
  // The stamp has one-second resolution, so a second report in the same second gets " (2)", then "
  // (3)" and so on.
  for (int n = 2; QFileInfo::exists(path); ++n) path = QDir(folder).filePath(QStringLiteral("%1 (%2).pdf").arg(base).arg(n));
  try {
    report.WritePdf(path);
  } catch (const std::exception& e) {
    result.Error = QString::fromStdString(e.what());
    return result;
  }
  result.Printed = true;
  result.PdfPath = path;
  LogI("Отчет записан в файл [" + path.toStdString() + "]");
  return result;
}

}  // namespace kv
