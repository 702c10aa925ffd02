#pragma once
// One SQL statement on a connection and its transaction. Parameters are written as ":NAME" in the
// text (parsed unless ParamCheck is off) or as "?"; they are bound by position, in order of
// appearance. A select opens a cursor whose rows are fetched one by one; a statement without a
// cursor (an executed procedure) may return a single row.
#include <memory>
#include <string>
#include <vector>

#include "fbDatabase.h"
#include "fbValue.h"

namespace kv {

// Replaces every ":NAME" parameter outside quotes and comments by "?"; names (upper case) in order.
std::string ParseNamedParams(const std::string& sql, std::vector<std::string>& names);

class TFbStatement {
 public:
  TFbStatement(TFbDatabase& db, TFbTransaction& tr);
  ~TFbStatement();
  TFbStatement(const TFbStatement&) = delete;
  TFbStatement& operator=(const TFbStatement&) = delete;

  // Setting a different text unprepares the statement and clears the parameter names.
  void SetSQL(const std::string& sql);
  const std::string& SQL() const { return FSQL; }
  bool ParamCheck = true;
  // Starts the transaction when none is active (true by default).
  bool AutoStartTransaction = true;
  // Fetched blobs carry only their identifiers until read (datasets); otherwise they are read whole.
  bool LazyBlobs = false;

  void Prepare();
  bool Prepared() const;
  // Parameter names in order of appearance ("?" parameters have empty names).
  const std::vector<std::string>& ParamNames() const { return FParamNames; }
  int ParamCount();
  // True for statements that open a cursor (selects).
  bool IsSelect();

  // Executes with positional values (prepares first when needed); "Parameters count not match!"
  // when their number differs from the statement's.
  void Execute(const TDbValues& values = {});
  // A cursor is open (after executing a select, until the rows run out or Close).
  bool Open() const { return FCursor != nullptr; }
  // The next row of the open cursor, or false when there is none (the cursor is closed then).
  bool Fetch(TDbValues& row);
  // The single result row of a statement without a cursor (empty when it returns none).
  const TDbValues& SingleRow() const { return FSingleRow; }
  const std::vector<TDbColumn>& Columns();
  void Close();
  // Drops the prepared statement (prepared again on the next execution).
  void Unprepare();
  // How many times the text was sent to the server for preparing.
  int PrepareCount() const { return FPrepareCount; }

 private:
  void SurePrepared();

  TFbDatabase& FDb;
  TFbTransaction& FTr;
  std::string FSQL;
  std::vector<std::string> FParamNames;
  Firebird::IStatement* FStmt = nullptr;
  Firebird::IMessageMetadata* FInMeta = nullptr;
  Firebird::IMessageMetadata* FOutMeta = nullptr;
  Firebird::IResultSet* FCursor = nullptr;
  std::vector<TDbColumn> FInCols, FOutCols;
  std::vector<unsigned char> FInBuf, FOutBuf;
  TDbValues FSingleRow;
  uint64_t FGeneration = 0;
  unsigned FType = 0;
  int FPrepareCount = 0;
};

}  // namespace kv
