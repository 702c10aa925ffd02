#pragma once
// The base of the report modules: the template and its engine, the variables common to every
// report of an examination, the report number, the preview or print, and storing a printed report
// in the database once per report number.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kv_datetime.h"
#include "kv_exceptions.h"
#include "kv_prepared_report.h"
#include "kv_report_engine.h"
#include "kv_report_output.h"

namespace kv {

class TEntityExam;

// A report that cannot be built or shown: its template, its examination or its stored pages.
class EEcgReport : public EKvException {
 public:
  using EKvException::EKvException;
  const char* ClassName() const noexcept override { return "EEcgReport"; }
};

// The values handed to a template: names in the order they were set, a name set again keeps its
// place and takes the new value.
class TReportVariables {
 public:
  void Clear() { FItems.clear(); }
  void Set(const std::string& name, const std::string& value);
  // The value of a name (empty when it was not set); Has tells the two apart.
  std::string Value(const std::string& name) const;
  bool Has(const std::string& name) const;
  // "NAME=value" lines.
  void AddLines(const std::vector<std::string>& lines);
  const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }

 private:
  std::vector<std::pair<std::string, std::string>> FItems;
};

// "dd.mm.yyyy hh:nn" of a stored moment, and the moment as Qt's.
std::string FormatReportTime(TDateTime value);
QDateTime ToQDateTime(TDateTime value);

class TBaseReportDM {
 public:
  static constexpr const char* kTitle =
      "ПО \"Kalvo\" - съем ЭКГ, проведение велоэргометрических нагрузочных проб";

  TBaseReportDM() = default;
  virtual ~TBaseReportDM() = default;
  TBaseReportDM(const TBaseReportDM&) = delete;
  TBaseReportDM& operator=(const TBaseReportDM&) = delete;
  virtual const char* ClassName() const { return "TBaseReportDM"; }

  uint8_t EType = 0;  // 0 resting ECG, 1 stress test
  int32_t LastSavedRuid = -1;
  bool Printed = false;
  int32_t ExamId = -1, PacientId = -1;
  TReportVariables Variables;
  int32_t Ruid = -1;
  std::string Resolution;  // the conclusion (stress report)
  bool PrintDialog = false;  // ask for the printer before printing (set by the module's Execute)
  bool StoreWhenPrinted = true;  // a printed report goes into the database (lists of a period do not)

  // Where templates are looked for: the program's folder.
  static std::string TemplateFolder();
  // Loads the template of that file name from the template folder.
  void LoadReport(const std::string& fileName);
  bool HasTemplate() const { return FEngine != nullptr; }
  TReportEngine& Engine();

  // A new report number, then the examination's variables (see the module for its own).
  virtual void PrepareRepDataList();

  // Lays the pages out (after the variables and pictures are set).
  void Prepare();
  const TPreparedReport& PreparedReport() const { return FPrepared; }
  void SetPreparedReport(TPreparedReport report) { FPrepared = std::move(report); }

  // Shows the prepared report in the preview (printNow false) or prints it; true when it was
  // printed and, when printed reports are stored, stored. A print that failed raises EEcgReport
  // with the reason; a cancelled one does not.
  bool ShowReport(bool printNow);
  // The report went to a printer or a PDF: marks it printed and stores it once per report number,
  // tied to its examination. A store that fails raises EEcgReport and leaves the report unstored,
  // so that printing it again stores it.
  void ReportPrinted();
  // The report is in the database (or is not to be stored): its row was committed, or handed to
  // the running background writer, which keeps it until it is stored.
  bool Stored() const { return !StoreWhenPrinted || LastSavedRuid == Ruid; }
  // What the last print came to (the PDF written instead of printing, an error).
  const TReportPrintResult& LastPrint() const { return FLastPrint; }

  // The stored report of that row, read and checked; EEcgReport when it is missing, empty or not
  // a report of ours.
  static TPreparedReport LoadReportFromDB(int32_t reportId);
  // Shows a stored report again; printing it stores nothing.
  static void ShowReportFromDB(int32_t reportId);
  // The row of the report stored for that examination (this thread's connection), none when none
  // was stored; reports stored before they named their examination are placed by their date.
  static std::optional<int32_t> FindStoredReport(int32_t examId);

 protected:
  // The examination through the writer's connection; EEcgReport when there is none with that ID.
  std::unique_ptr<TEntityExam> LoadExam() const;
  QString DocumentName() const;

 private:
  std::unique_ptr<TReportEngine> FEngine;
  TPreparedReport FPrepared;
  TReportPrintResult FLastPrint;
};

}  // namespace kv
