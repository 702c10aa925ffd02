/*
 * Wraps one prepared statement together with the database and transaction it runs on. The text is
 * first rewritten by ParseNamedParams and then prepared lazily. Prepared compares the stored
 * generation with the database's, so handles from an earlier connection are released and the text
 * is prepared again on the next use. Execute encodes the positional values into the input buffer.
 * For a select it then opens a cursor that Fetch drains; otherwise it runs the statement and
 * decodes its single output row. Close ends only the cursor, while Unprepare drops every handle
 * and the column descriptions.
 */
#include "fbStatement.h"

#include <cctype>

#include "kv_cp1251.h"
#include "kv_strutils.h"

namespace kv {

std::string ParseNamedParams(const std::string& sql, std::vector<std::string>& names) {
  names.clear();
  std::string out;
  out.reserve(sql.size());
  const size_t n = sql.size();
  size_t i = 0;
  // Characters allowed in a parameter name: letters, digits, '_' and '$'.
  auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  while (i < n) {
    const char c = sql[i];
    // Quoted text is copied unchanged, so ":X" inside 'a:X' is no parameter; an unterminated quote
    // runs to the end of the text.
    if (c == '\'' || c == '"') {  // a literal or a quoted name, doubled quotes inside
      size_t j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // When no closing quote was found, j equals n and std::min keeps the copy inside the string.
      out.append(sql, i, std::min(j + 1, n) - i);
      i = j + 1;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      const size_t j = sql.find('\n', i);
      const size_t end = j == std::string::npos ? n : j;
      out.append(sql, i, end - i);
      i = end;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const size_t j = sql.find("*/", i + 2);
      const size_t end = j == std::string::npos ? n : j + 2;
      out.append(sql, i, end - i);
      i = end;
    } else if (c == ':' && i + 1 < n && ident(sql[i + 1])) {
      size_t j = i + 1;
      while (j < n && ident(sql[j])) ++j;
      names.push_back(UpperAscii(sql.substr(i + 1, j - i - 1)));
      out += '?';
      i = j;
    } else if (c == '?') {
      // A plain "?" gets an empty name so that names stay aligned with parameter positions.
      names.emplace_back();
      out += c;
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

TFbStatement::TFbStatement(TFbDatabase& db, TFbTransaction& tr) : FDb(db), FTr(tr) {}

TFbStatement::~TFbStatement() { Unprepare(); }

void TFbStatement::SetSQL(const std::string& sql) {
  // Setting the same text on a prepared statement keeps its handles and parameter names.
  if (sql == FSQL && FStmt != nullptr) return;
  Unprepare();
  FSQL = sql;
  FParamNames.clear();
}

bool TFbStatement::Prepared() const {
  return FStmt != nullptr && FDb.Connected() && FGeneration == FDb.Generation();
}

void TFbStatement::Unprepare() {
  // Handles of a connection that is gone are only released.
  const bool live = FStmt != nullptr && FDb.Connected() && FGeneration == FDb.Generation();
  if (FCursor != nullptr) {
    fb::TStatus st;
    if (live) FCursor->close(st.W());
    // A failed close also falls back to release, so the cursor object is never left behind.
    if (!live || st.Failed()) FCursor->release();
    FCursor = nullptr;
  }
  if (FInMeta != nullptr) FInMeta->release();
  if (FOutMeta != nullptr) FOutMeta->release();
  FInMeta = FOutMeta = nullptr;
  if (FStmt != nullptr) {
    fb::TStatus st;
    if (live) FStmt->free(st.W());
    if (!live || st.Failed()) FStmt->release();
    FStmt = nullptr;
  }
  FInCols.clear();
  FOutCols.clear();
}

void TFbStatement::Prepare() {
  Unprepare();
  std::vector<std::string> names;
  // The server sees only "?" markers; with ParamCheck off the text goes as written and no names
  // are collected.
  const std::string text = ParamCheck ? ParseNamedParams(FSQL, names) : FSQL;
  // Preparing takes a transaction handle, so the transaction may be started here.
  if (AutoStartTransaction) FTr.SureStarted();
  fb::TStatus st;
  const std::string bytes = Utf8ToCp1251(text);
  FStmt = FDb.Attachment()->prepare(st.W(), FTr.Handle(), static_cast<unsigned>(bytes.size()), bytes.c_str(),
                                    static_cast<unsigned>(FDb.SQLDialect),
                                    Firebird::IStatement::PREPARE_PREFETCH_METADATA);
  if (st.Failed()) {
    FStmt = nullptr;
    st.Check();
  }
  FGeneration = FDb.Generation();
  ++FPrepareCount;
  // The getters share one status, which is checked after the input metadata, so a failing getType
  // surfaces there.
  FType = FStmt->getType(st.W());
  FInMeta = FStmt->getInputMetadata(st.W());
  st.Check();
  FOutMeta = FStmt->getOutputMetadata(st.W());
  st.Check();
  FInCols = fb::DescribeColumns(FInMeta);
  FOutCols = fb::DescribeColumns(FOutMeta);
  // Parsed names are copied onto the input columns by position; surplus names or columns are left
  // as they are.
  for (size_t i = 0; i < FInCols.size() && i < names.size(); ++i) FInCols[i].Name = names[i];
  // Without parsing, each input column gets an empty name.
  FParamNames = ParamCheck ? names : std::vector<std::string>(FInCols.size());
  // The buffers are sized from the metadata's message lengths; the column offsets point into them.
  FInBuf.assign(FInMeta->getMessageLength(st.W()), 0);
  FOutBuf.assign(FOutMeta->getMessageLength(st.W()), 0);
  st.Check();
}

void TFbStatement::SurePrepared() {
  if (!Prepared()) Prepare();
}

int TFbStatement::ParamCount() {
  SurePrepared();
  return static_cast<int>(FInCols.size());
}

bool TFbStatement::IsSelect() {
  SurePrepared();
  return FType == isc_info_sql_stmt_select || FType == isc_info_sql_stmt_select_for_upd;
}

const std::vector<TDbColumn>& TFbStatement::Columns() {
  SurePrepared();
  return FOutCols;
}

void TFbStatement::Execute(const TDbValues& values) {
  SurePrepared();
  // A cursor left from a previous execution is closed before new values are bound.
  Close();
  if (values.size() != FInCols.size()) throw EKvDatabase("Parameters count not match!");
  if (AutoStartTransaction) FTr.SureStarted();
  Firebird::ITransaction* tra = FTr.Handle();
  if (tra == nullptr) throw EKvDatabase("Transaction is not active");
  fb::EncodeMessage(FInCols, values, FInBuf, FDb.Attachment(), tra);
  FSingleRow.clear();
  fb::TStatus st;
  if (IsSelect()) {
    // Rows are fetched into FOutBuf later, so the cursor is opened with the output metadata but no
    // row buffer.
    FCursor = FStmt->openCursor(st.W(), tra, FInMeta, FInBuf.data(), FOutMeta, 0);
    if (st.Failed()) {
      FCursor = nullptr;
      st.Check();
    }
  } else {
    FStmt->execute(st.W(), tra, FInMeta, FInBuf.data(), FOutMeta, FOutBuf.data());
    st.Check();
    // A statement returning values fills FOutBuf once, and the row is decoded at once, with its
    // blobs read whole.
    if (!FOutCols.empty()) FSingleRow = fb::DecodeMessage(FOutCols, FOutBuf.data(), FDb.Attachment(), tra);
  }
}

bool TFbStatement::Fetch(TDbValues& row) {
  if (FCursor == nullptr) return false;
  fb::TStatus st;
  const int rc = FCursor->fetchNext(st.W(), FOutBuf.data());
  st.Check();
  // Any result other than a row closes the cursor, so Open() turns false after the last row.
  if (rc != Firebird::IStatus::RESULT_OK) {
    Close();
    return false;
  }
  row = fb::DecodeMessage(FOutCols, FOutBuf.data(), FDb.Attachment(), FTr.Handle(), LazyBlobs);
  return true;
}

void TFbStatement::Close() {
  if (FCursor == nullptr) return;
  fb::TStatus st;
  // Same rule as in Unprepare: a cursor of a closed or replaced connection is only released.
  const bool live = FDb.Connected() && FGeneration == FDb.Generation();
  if (live) FCursor->close(st.W());
  if (!live || st.Failed()) FCursor->release();
  FCursor = nullptr;
}

}  // namespace kv
