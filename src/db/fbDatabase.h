#pragma once
// One connection to a database and its single transaction.
#include <cstdint>
#include <optional>
#include <string>

#include "fbClient.h"

namespace kv {

class TFbDatabase;

// The connection's transaction: started on demand, ended by commit, commit-retaining or rollback.
class TFbTransaction {
 public:
  explicit TFbTransaction(TFbDatabase& db) : FDb(db) {}
  ~TFbTransaction();
  TFbTransaction(const TFbTransaction&) = delete;
  TFbTransaction& operator=(const TFbTransaction&) = delete;

  bool InTransaction() const { return FHandle != nullptr; }
  void StartTransaction();
  // Starts the transaction when none is active.
  void SureStarted() {
    if (!InTransaction()) StartTransaction();
  }
  void Commit();
  void CommitRetaining();
  void Rollback();
  Firebird::ITransaction* Handle() const { return FHandle; }
  // Rolls back and forgets the transaction, whatever the server answers; never throws.
  void RollbackQuietly() noexcept;
  // Rolls back to the last commit and keeps the transaction; a failure forgets it. Never throws.
  void RollbackRetainingQuietly() noexcept;
  // Forgets a transaction whose connection is gone (no call to the server).
  void Drop();

 private:
  TFbDatabase& FDb;
  Firebird::ITransaction* FHandle = nullptr;
};

class TFbDatabase {
 public:
  TFbDatabase();
  ~TFbDatabase();
  TFbDatabase(const TFbDatabase&) = delete;
  TFbDatabase& operator=(const TFbDatabase&) = delete;

  // Connection settings; the database name is a location in the client library's form.
  std::string DBName;
  std::string UserName = "SYSDBA";
  std::string Password;
  std::string LcCtype = "NONE";
  int SQLDialect = 3;
  // Forced writes to set for the database on this connection; none leaves them as they are.
  std::optional<bool> ForceWrite;
  // Seconds a connection to a server may take to be accepted; none leaves the client's default
  // (minutes). Meaningful for remote connections only.
  std::optional<int> ConnectTimeoutS;

  void Open();
  // Commits an active transaction, then disconnects.
  void Close();
  // Disconnects without committing (an active transaction is rolled back); never throws.
  void ForceClose() noexcept;
  bool Connected() const { return FAtt != nullptr; }

  // Creates the database named by a CREATE DATABASE statement and stays connected to it.
  void CreateByStatement(const std::string& statement);

  Firebird::IAttachment* Attachment() const;
  TFbTransaction& DefaultTransaction() { return FTransaction; }
  // Grows with every new connection, so statements know when to prepare again.
  uint64_t Generation() const { return FGeneration; }

  // Runs one statement at once (no parameters, no result) in the transaction, starting it if needed.
  void ExecuteImmediate(const std::string& sql);

 private:
  Firebird::IAttachment* FAtt = nullptr;
  TFbTransaction FTransaction;
  uint64_t FGeneration = 0;
};

}  // namespace kv
