/*
 * Finds an examination's stored report with one query on this thread's connection. Reports are
 * matched to the examination by patient and kind, within a window of dates.
 */
#include "uStoredExamReport.h"

#include "FBCmd.h"
#include "kvDb.h"

namespace kv {

std::optional<int32_t> FindStoredExamReport(int32_t examId) {
  TKvDb& db = TKvDb::GetThreadConn();
  TAbstractCmd cmd(db.GetFIBDatabase());
  // The not-exists clause drops any report made after a later examination of the same kind, and
  // equal dates go to the higher ID.
  cmd.SetupExecSQL(
      "select first 1 R.ID from REPORT R join EXAMEN E on R.REF_PACIENT = E.REF_PACIENT"
      " where E.ID = ? and R.ETYPE = E.ETYPE and R.DATE_CREATE >= E.DATE_CREATE"
      " and not exists (select 1 from EXAMEN N where N.REF_PACIENT = E.REF_PACIENT and N.ETYPE = E.ETYPE"
      " and N.ID <> E.ID and N.DATE_CREATE > E.DATE_CREATE and N.DATE_CREATE <= R.DATE_CREATE)"
      " order by R.DATE_CREATE desc, R.ID desc");
  TDbValues row;
  if (!cmd.Open({examId}, &row) || row.empty() || row[0].IsNull()) return std::nullopt;
  return row[0].AsInteger();
}

}  // namespace kv
