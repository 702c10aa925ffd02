/*
 * Wraps Qt's static file dialogs. Each one picks its starting path with StartIn, is owned through
 * DialogOwner and treats an empty result as cancel, leaving the caller's value unchanged.
 * Single-file results get the default extension when they have none, while multiple choices are
 * returned as the dialog gives them.
 */
#include "kv_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "kv_msgdlg.h"

namespace kv {
namespace {

// The proposed file (or folder) when its folder exists; else the user's documents folder, with the
// proposed name in it.
QString StartIn(const std::string& fileName) {
  const QFileInfo info(QString::fromStdString(fileName));
  // An absolute name whose folder exists is proposed as it stands.
  if (!fileName.empty() && info.isAbsolute() && info.dir().exists()) return info.absoluteFilePath();
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Falls back to the home folder when there is no usable documents folder.
  if (docs.isEmpty() || !QDir(docs).exists()) docs = QDir::homePath();
  if (fileName.empty() || info.isAbsolute()) return docs;
  // A relative name keeps only its last part, so "sub/ecg.csv" becomes "<documents>/ecg.csv". An
  // absolute name in a missing folder yields just the folder.
  return QDir(docs).filePath(info.fileName());
}

std::string WithExt(const QString& name, const std::string& defaultExt) {
  QString n = name;
  // "ecg" with "csv" becomes "ecg.csv". "ecg.txt" stays as it is, and so does any name when
  // defaultExt is empty.
  if (!defaultExt.empty() && QFileInfo(n).suffix().isEmpty()) n += "." + QString::fromStdString(defaultExt);
  return n.toStdString();
}

}  // namespace

bool TKVDialog::ExecuteOpenDlg(const std::string& title, const std::string& filter, std::string& fileName,
                               const std::string& defaultExt) {
  const QString name = QFileDialog::getOpenFileName(DialogOwner(), QString::fromStdString(title), StartIn(fileName),
                                                    QString::fromStdString(filter));
  if (name.isEmpty()) return false;
  fileName = WithExt(name, defaultExt);
  return true;
}

bool TKVDialog::ExecuteOpenDlgMulti(const std::string& title, const std::string& filter, const std::string& folder,
                                    std::vector<std::string>& fileNames) {
  const QStringList names = QFileDialog::getOpenFileNames(DialogOwner(), QString::fromStdString(title),
                                                          StartIn(folder), QString::fromStdString(filter));
  if (names.isEmpty()) return false;
  // The list is replaced only when something was chosen.
  fileNames.clear();
  for (const QString& n : names) fileNames.push_back(n.toStdString());
  return true;
}

bool TKVDialog::ExecuteSaveDlg(const std::string& title, const std::string& filter, std::string& fileName,
                               const std::string& defaultExt) {
  const QString name = QFileDialog::getSaveFileName(DialogOwner(), QString::fromStdString(title), StartIn(fileName),
                                                    QString::fromStdString(filter));
  if (name.isEmpty()) return false;
  fileName = WithExt(name, defaultExt);
  return true;
}

}  // namespace kv
