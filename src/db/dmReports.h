#pragma once
// The stored reports (table REPORT): a patient's reports in the catalog, storing a prepared report
// and reading it back, and the report numbers drawn from the report generator.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "dbBaseDSetDM.h"
#include "dbEntities.h"

namespace kv {

class TReportDM : public TBaseDSetDM {
 public:
  TReportDM();

  // Report rows are stored and deleted, never updated.
  void MakeDSetEditable() override;

  bool InitForPacient(int32_t pacientId);
  bool InitByID(int32_t id) override;
  // Deletes the current report and commits. Unless silent, confirm is asked first ("Удалить ЭКГ
  // отчет от\r<dd.mm.yyyy hh:nn> ?" or the stress-test form); without confirm nothing is deleted.
  // True when a row was deleted.
  bool Delete(bool silent, const std::function<bool(const std::string& question)>& confirm = {});

  // The next value of GEN_REPORT: the number printed on a report.
  static int32_t GetNextRUID();
  // The inflated content of a stored report into data; false when the report is missing (data
  // untouched) or its content is empty.
  static bool Load(int32_t id, std::string& data);
  // Stores a prepared report dated now and commits; the row's ID (not the printed number).
  static int32_t Save(const TEntityReport& report);
};

// Which examination a stored report's content was printed for; none when it does not say (reports
// stored before they carried it). The content is the report's inflated REPORT_BLOB.
using TReportExamReader = std::function<std::optional<int32_t>(const std::string& content)>;

// The row ID of the examination's stored report (this thread's connection); none when no report
// of it was stored, or the examination does not exist. The newest report of the patient and kind
// whose content names the examination (examOf) is its report. Reports that name none, stored before
// reports carried their examination, are placed by their date: the newest one printed after the
// examination was created and before the patient's next examination of that kind. Without examOf
// every report is placed by its date.
std::optional<int32_t> FindStoredExamReport(int32_t examId, const TReportExamReader& examOf = {});

}  // namespace kv
