#pragma once
// The catalog's list of patients, read as it is looked at: the selection (everyone, those examined
// this year, this month, today, or those matching the filter panel) runs as one cursor ordered by
// name, and rows are fetched from it in batches only as far as the grid scrolls, so a large
// database opens as quickly as a small one. The texts the catalog shows for examination and report
// rows are made here too.
#include <cstdint>
#include <string>
#include <vector>

#include "dmPacients.h"
#include "fbStatement.h"
#include "kv_datetime.h"

namespace kv {

enum class TCatalogSelection { All, Year, Month, Today, Filter };

struct TCatalogPatientRow {
  int32_t Id = -1;
  std::string Name;
  std::string DateBirdth;
};

class TCatalogPatientList {
 public:
  // Rows read at a time when more are wanted.
  static constexpr int kBatch = 100;

  // On this thread's connection and its transaction.
  TCatalogPatientList();
  ~TCatalogPatientList();
  TCatalogPatientList(const TCatalogPatientList&) = delete;
  TCatalogPatientList& operator=(const TCatalogPatientList&) = delete;

  // The statement of a selection with its values in order; `today` is the current day at 00:00.
  // Typed text only ever travels as a value.
  static std::string SelectSQL(TCatalogSelection selection, const TCatalogFilter& filter, TDateTime today,
                               TDbValues& params);

  // Runs the selection and reads its first batch (an earlier selection is dropped).
  void Open(TCatalogSelection selection, const TCatalogFilter& filter = {});
  void Close();
  bool Active() const { return FActive; }
  // Rows read so far.
  int Count() const { return static_cast<int>(FRows.size()); }
  // Every row of the selection has been read.
  bool AtEnd() const { return FAtEnd; }
  // Reads up to n more rows; how many came.
  int FetchMore(int n = kBatch);
  const TCatalogPatientRow& Row(int index) const { return FRows.at(static_cast<size_t>(index)); }
  // The index of the patient, reading on until it is found; -1 when the selection lacks it.
  int Find(int32_t id);

 private:
  TFbStatement FStmt;
  std::vector<TCatalogPatientRow> FRows;
  bool FActive = false;
  bool FAtEnd = true;
};

// "экг." (kind 0) or "вел." (kind 1) directly followed by "dd.mm.yy hh:nn": the date column of the
// catalog's examination and report rows.
std::string CatalogDateText(int etype, TDateTime created);

}  // namespace kv
