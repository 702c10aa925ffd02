/*
 * Wraps one statement on the database's default transaction for running SQL text and stored
 * procedures. The setup methods set the statement text, re-preparing only when the text or the
 * parameter mode changes. Exec and Open run it with positional values and commit retaining once a
 * statement without a result set has run or all rows of one were read; ExecSQL runs text without
 * parameters and commits.
 */
#include "FBCmd.h"

#include "kv_exceptions.h"

namespace kv {

TAbstractCmd::TAbstractCmd(TFbDatabase& db) : FDb(db), FStmt(db, db.DefaultTransaction()) {}

void TAbstractCmd::SetupExecSQL(const std::string& sql) {
  FStmt.Close();
  // A statement already holding this text in parameter mode is reused without preparing again.
  if (FStmt.SQL() != sql || !FStmt.ParamCheck) {
    FStmt.Unprepare();
    FStmt.ParamCheck = true;
    FStmt.SetSQL(sql);
  }
}

void TAbstractCmd::SetupExecProc(const std::string& procName, int paramCount) {
  // For procedure P with 2 parameters this builds "execute procedure P :P0, :P1".
  std::string sql = "execute procedure " + procName;
  for (int i = 0; i < paramCount; ++i) {
    sql += " :P" + std::to_string(i);
    if (i < paramCount - 1) sql += ",";
  }
  SetupExecSQL(sql);
}

void TAbstractCmd::Prepare() {
  if (!FStmt.Prepared()) FStmt.Prepare();
}

void TAbstractCmd::AutoCommit() { FDb.DefaultTransaction().CommitRetaining(); }

void TAbstractCmd::Exec(const TDbValues& values) {
  if (FStmt.ParamCount() != static_cast<int>(values.size())) throw EKvException("Parameters count not match!");
  FStmt.Execute(values);
  if (!FStmt.Open()) AutoCommit();
}

bool TAbstractCmd::Open(const TDbValues& values, TDbValues* results) {
  if (results == nullptr) throw EAssertionFailed("Output array can't be NULL!", "src/db/FBCmd", 99);
  Exec(values);
  results->clear();
  if (FStmt.Open()) {
    TDbValues row;
    while (FStmt.Fetch(row)) results->insert(results->end(), row.begin(), row.end());
    AutoCommit();
  } else {
    *results = FStmt.SingleRow();
  }
  FStmt.Close();
  return !results->empty();
}

void TAbstractCmd::ExecSQL(const std::string& sql) {
  FStmt.Close();
  // Leaving parameter mode unprepares, so a later SetupExecSQL prepares afresh.
  if (FStmt.ParamCheck) FStmt.Unprepare();
  FStmt.ParamCheck = false;
  FStmt.SetSQL(sql);
  FStmt.Execute({});
  FStmt.Close();
  AutoCommit();
}

void TAbstractCmd::ExecSQLs(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) ExecSQL(line);
}

}  // namespace kv
