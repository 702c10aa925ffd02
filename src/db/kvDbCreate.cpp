// Creating a database from the built-in script and bringing older databases up to date.
#include <string>

#include "kvDb.h"
#include "kv_classes.h"
#include "kv_config.h"
#include "kv_cp1251.h"
#include "kv_log.h"
#include "kv_resources.h"
#include "kv_strutils.h"
#include "kv_utils.h"

namespace kv {
namespace {

// A text inside single quotes in SQL, its quotes doubled.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// A built-in script (Windows-1251 bytes) as its statements.
std::vector<std::string> ScriptStatements(const std::string& resource) {
  THFResourceStream res(resource);
  return ParsePlainSQL(Cp1251ToUtf8(res.Bytes()), false);
}

// Runs the statements in order, skipping empty ones and those that begin with a "--" line.
void RunStatements(TFbDatabase& db, const std::vector<std::string>& statements, bool commitEach) {
  for (const std::string& raw : statements) {
    const std::string sql(Trim(raw));
    if (sql.empty() || sql.rfind("--", 0) == 0) continue;
    db.ExecuteImmediate(sql);
    if (commitEach) db.DefaultTransaction().CommitRetaining();
  }
}

}  // namespace

void TKvDb::CreateDatabase(const std::string& location) {
  LogIF(TLogCategory::DB, "Создание новой БД [%s]", location.c_str());
  const auto wait = TWaitCursorHook::Show();
  const std::string password = TKvDb::AdminPassword();
  TFbDatabase db;
  db.SQLDialect = 1;
  db.DBName = CorrectIfLocalConnection(location);
  db.CreateByStatement("CREATE DATABASE " + Quoted(db.DBName) + " USER " + Quoted("SYSDBA") +
                       " PASSWORD " + Quoted(password) +
                       " PAGE_SIZE = 4096 DEFAULT CHARACTER SET CYRL");
  db.ForceClose();
  // The script runs without forced writes; the database is switched back to them at the end, so a
  // new database is as safe as an opened one.
  db.UserName = "SYSDBA";
  db.Password = password;
  db.ForceWrite = false;
  db.Open();
  InitializeDatabase(db);
  db.ForceClose();
  db.ForceWrite = true;
  db.Open();
  db.Close();
  LogI("Создание БД успешно завершено", TLogCategory::DB);
}

void TKvDb::InitializeDatabase(TFbDatabase& db) {
  const std::vector<std::string> statements = ScriptStatements("CREATE_FBDB_SCRIPT");
  TFbTransaction& tr = db.DefaultTransaction();
  tr.SureStarted();
  try {
    RunStatements(db, statements, true);
    tr.Commit();
  } catch (...) {
    tr.RollbackQuietly();
    throw;
  }
}

int TKvDb::UpgradeDatabase(TFbDatabase& db) {
  TFbStatement q(db, db.DefaultTransaction());
  q.SetSQL("select DB_VERSION from DBINFO");
  q.Execute();
  TDbValues row;
  int version = 0;
  if (q.Fetch(row) && !row.empty()) {
    try {
      version = static_cast<int>(row[0].AsInt64());
    } catch (const EConvertError&) {
      version = 0;
    }
  }
  q.Close();
  db.DefaultTransaction().CommitRetaining();
  if (version < 1 || version > 4) return version;

  // Scripts are written for the database's own dialect.
  const int dialect = db.SQLDialect;
  db.SQLDialect = 1;
  try {
    for (int k = version; k <= 4; ++k) {
      LogIF(TLogCategory::DB, "Обновление БД с версии %d", k);
      TFbTransaction& tr = db.DefaultTransaction();
      tr.Commit();
      tr.StartTransaction();
      try {
        RunStatements(db, ScriptStatements("FBUPD" + std::to_string(k)), false);
        tr.Commit();
      } catch (...) {
        tr.RollbackQuietly();
        throw;
      }
    }
  } catch (...) {
    db.SQLDialect = dialect;
    throw;
  }
  db.SQLDialect = dialect;
  LogIF(TLogCategory::DB, "БД обновлена до версии %s", kSchemaVersion);
  return version;
}

}  // namespace kv
