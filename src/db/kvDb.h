#pragma once
// Database access: one connection object per thread, kept in a process-wide registry. A connection
// object holds the connection, its single transaction, a spare statement for generator reads, a
// command for ad-hoc statements and the connection string.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FBCmd.h"
#include "dbConnString.h"
#include "fbDatabase.h"
#include "fbStatement.h"

namespace kv {

// The connection's components: the connection, its transaction and the generator statement.
class TdbDM {
 public:
  TdbDM();
  TFbDatabase Db;
  TFbTransaction& Transaction;
  TFbStatement Query;
};

// Receives the lines a database service reports (backup, restore, validation).
using TServiceNotify = std::function<void(const std::string& line)>;

class TKvDb {
 public:
  ~TKvDb();
  TKvDb(const TKvDb&) = delete;
  TKvDb& operator=(const TKvDb&) = delete;

  // ---- registry (the calling thread) ----
  static TKvDb& CreateThreadConn();
  // On the main thread destroys every connection object; on another thread only its own.
  static void DestroyThreadConn();
  static TKvDb* SearchThreadConn(bool raise);
  static TKvDb& GetThreadConn() { return *SearchThreadConn(true); }

  // ---- one connection ----
  // Connects when not connected; true when connected after the call. A failure is reported to the
  // user through the exception handler and gives false.
  bool Open();
  // The same without reporting: raises what went wrong (the caller reports it).
  void Connect();
  // Commits an open transaction and disconnects.
  void Close();
  bool GetConnected() const { return FDM->Db.Connected(); }
  TFbDatabase& GetFIBDatabase() { return FDM->Db; }
  TdbDM& DM() { return *FDM; }
  TFbConnString& ConnString() { return *FConnString; }
  TAbstractCmd& Cmd() { return *FCmd; }
  int OwnerThreadId() const { return FOwnerThreadId; }

  // One statement with positional values through the command (committed retaining).
  void ExecSQL(const std::string& sql, const TDbValues& params = {});
  // Whether a query gives a row, read in the default transaction.
  bool HasRow(const std::string& sql, const TDbValues& params = {});
  // The next value of a generator (drawn outside transactions: never given twice).
  int32_t GetGenID(const std::string& generatorName);

  // ---- class-level services ----
  // Switches a local database file to synchronous (forced) writes.
  static void ConfigDatabase(const std::string& path);
  // Creates an empty database at a location (not the serialised form) and fills it from the
  // creation script.
  static void CreateDatabase(const std::string& location);
  // Runs the creation script on a connected database.
  static void InitializeDatabase(TFbDatabase& db);
  // Brings a database of an older schema version to the current one: version k gets the upgrade
  // scripts k..4, each in its own transaction. Returns the version found before.
  static int UpgradeDatabase(TFbDatabase& db);
  static constexpr const char* kSchemaVersion = "5";
  // The database administrator's password of the settings (the built-in default without them).
  static std::string AdminPassword();

  // Maintenance through the server's services.
  static void Validate(const std::string& location, const TServiceNotify& notify = {});
  static void BackupDatabase(const std::string& location, const std::string& archiveName,
                             const TServiceNotify& notify = {});
  static void RestoreDatabase(const std::string& archiveName, const std::string& location,
                              const TServiceNotify& notify = {});
  // checkpoint (when given) is called between the steps, after the validation and after the backup,
  // where the work may stop by raising: the database is then left as it was and the archive removed.
  static void CompressDatabase(const std::string& location, const TServiceNotify& validateNotify,
                               const TServiceNotify& notify, const std::function<void()>& checkpoint = {});
  static std::string CreateFileNameByFileNumber(const std::string& name, int n);
  // The archive files of a backup of a database of totalSize bytes, each with its size limit
  // (0 for the last, unlimited): parts of 512 MiB, at least one.
  static std::vector<std::pair<std::string, int64_t>> BackupFileList(const std::string& archiveName,
                                                                     int64_t totalSize);

 private:
  TKvDb();
  void CheckOwner(int line) const;

  int FOwnerThreadId;
  std::unique_ptr<TdbDM> FDM;
  std::unique_ptr<TFbConnString> FConnString;
  std::unique_ptr<TAbstractCmd> FCmd;
};

// This thread's own connection, connected like the main one, for the lifetime of the object (a
// worker's; never the main thread's).
class TThreadConnScope {
 public:
  TThreadConnScope();
  ~TThreadConnScope();
  TThreadConnScope(const TThreadConnScope&) = delete;
  TThreadConnScope& operator=(const TThreadConnScope&) = delete;
};

}  // namespace kv
