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

// The row ID of the examination's stored report (this thread's connection); none when no report
// of it was stored, or the examination does not exist. Stored reports belong to the patient and
// carry their kind and date, not the examination: the examination's report is the newest report of
// its kind printed after the examination was created and before the patient's next examination of
// that kind.
std::optional<int32_t> FindStoredExamReport(int32_t examId);

}  // namespace kv
