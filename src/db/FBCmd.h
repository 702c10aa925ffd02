#pragma once
// A command: one statement bound to a connection that starts the transaction when none is active
// and commits (retaining the transaction) after each successful execution.
#include <memory>
#include <string>
#include <vector>

#include "fbStatement.h"

namespace kv {

class TAbstractCmd {
 public:
  explicit TAbstractCmd(TFbDatabase& db);

  // Closes an open cursor; a different text replaces the statement and its parameters, the same
  // text keeps the prepared statement.
  void SetupExecSQL(const std::string& sql);
  // "execute procedure NAME :P0, :P1, ..." with paramCount parameters.
  void SetupExecProc(const std::string& procName, int paramCount);
  void Prepare();
  // Binds the values in order and executes; "Parameters count not match!" on a count mismatch.
  void Exec(const TDbValues& values);
  // Exec, then every column of every row into results (row after row), or the single result row of
  // a statement without a cursor. True when results are not empty.
  bool Open(const TDbValues& values, TDbValues* results);
  // Runs a text as it is (no parameter parsing).
  void ExecSQL(const std::string& sql);
  void ExecSQLs(const std::vector<std::string>& lines);

  TFbStatement& Statement() { return FStmt; }

 private:
  void AutoCommit();

  TFbDatabase& FDb;
  TFbStatement FStmt;
};

using IAbstractCmd = std::shared_ptr<TAbstractCmd>;

}  // namespace kv
