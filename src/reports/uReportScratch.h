#pragma once
// The folder the stress report writes its pictures and the examination's text into while it is
// built: by default a folder of the process's own, named by its process number, in "report" in
// the program's data folder (private to the user), so that programs running at the same time
// (the workstation, kalvo-report) never empty each other's. Each report starts with it empty and
// leaves it empty (the process's folder removed), so no patient data stays behind; the folders of
// processes that ended without that are removed by the next report. Emptying removes links
// themselves and never what they point to. A file that cannot be written is a warning in the log,
// not a failure of the report.
#include <QImage>
#include <QString>
#include <string>
#include <vector>

namespace kv {

class TReportVariables;

class TReportScratch {
 public:
  // The folder is created (for the user only) and emptied; an empty name means DefaultFolder().
  explicit TReportScratch(const QString& folder = {});
  ~TReportScratch();
  TReportScratch(const TReportScratch&) = delete;
  TReportScratch& operator=(const TReportScratch&) = delete;

  // "report" in the program's data folder, and this process's folder in it.
  static QString DefaultRoot();
  static QString DefaultFolder();
  const QString& Folder() const { return FFolder; }
  // False when the folder could not be made ready (then nothing is written into it).
  bool Usable() const { return FUsable; }

  // A picture as JPEG of quality 80 under a plain file name; false (logged) when not written.
  bool SavePicture(const QImage& image, const QString& name);
  // Lines as Windows-1251 text, each ending with CR LF; false (logged) when not written.
  bool SaveText(const QString& name, const std::vector<std::string>& lines);
  // Removes everything in the folder (links as links).
  void Clear();

 private:
  QString PathOf(const QString& name) const;
  static void RemoveLeftovers(const QString& root);

  QString FFolder;
  bool FPerProcess = false;
  bool FUsable = false;
};

// The lines of the examination's text file ("4_info.txt") from the report's variables; the
// conclusion follows "Заключение:" on lines of its own.
std::vector<std::string> ExamInfoLines(const TReportVariables& variables);

}  // namespace kv
