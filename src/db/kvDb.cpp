/*
 * Keeps one database connection object per thread in a process-wide registry and lets each
 * connect, run statements and draw generator values. A thread first calls CreateThreadConn, which
 * copies the main thread's serialised connection string into the new object, and then Connect or
 * Open. The statement methods call CheckOwner, so an object is used only by the thread that
 * created it. DestroyThreadConn takes objects out of the registry under the lock and destroys them
 * after releasing it; each destructor closes its connection. TThreadConnScope ties creation,
 * connection and destruction to one scope.
 */
#include "kvDb.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include "kv_config.h"
#include "kv_ehandler.h"
#include "kv_log.h"
#include "kv_utils.h"
#include "uBkThread.h"

namespace kv {
namespace {

// The registry: every thread's connection object. The main thread and the background writer both
// use it, so searches, insertions and removals are serialised.
std::mutex gRegistryLock;
std::vector<std::unique_ptr<TKvDb>>& Registry() {
  // Allocated once and never freed, so the registry stays usable during static destruction.
  static auto* list = new std::vector<std::unique_ptr<TKvDb>>();
  return *list;
}

// The process id is taken as the main thread's id; owner ids are compared against it.
int MainThreadId() { return static_cast<int>(getpid()); }

bool IsIdentifier(const std::string& name) {
  // For example, "GEN_1$A" passes while "a b", "x;y" and the empty name fail.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  });
}

}  // namespace

TdbDM::TdbDM() : Transaction(Db.DefaultTransaction()), Query(Db, Db.DefaultTransaction()) {}

TKvDb::TKvDb()
    : FOwnerThreadId(CurrentThreadId()),
      FDM(std::make_unique<TdbDM>()),
      FConnString(std::make_unique<TFbConnString>()),
      FCmd(std::make_unique<TAbstractCmd>(FDM->Db)) {}

TKvDb::~TKvDb() {
  FDM->Query.Unprepare();
  FCmd->Statement().Unprepare();
  try {
    Close();
  } catch (const std::exception& e) {
    LogException("TKvDb - закрытие подключения", e, TLogCategory::DB);
    FDM->Db.ForceClose();
  }
}

TKvDb& TKvDb::CreateThreadConn() {
  // A thread may own at most one connection object.
  if (SearchThreadConn(false) != nullptr)
    throw EAssertionFailed("Database connection already existis", "src/db/kvDb", 111);
  LogD("TKvDb.CreateThreadDM - enter..", TLogCategory::DB);
  std::unique_ptr<TKvDb> db(new TKvDb());
  TKvDb* result = db.get();
  {
    std::lock_guard lock(gRegistryLock);
    auto& reg = Registry();
    reg.push_back(std::move(db));
    // The new object is already in the list, so on the main thread the loop finds the object
    // itself and copies nothing.
    for (const auto& entry : reg) {
      if (entry->FOwnerThreadId == MainThreadId()) {
        if (entry.get() != result)
          result->FConnString->SetSerializedConnString(entry->FConnString->GetSerializedConnString());
        break;
      }
    }
  }
  LogD("TKvDb.CreateThreadDM - leave..", TLogCategory::DB);
  return *result;
}

void TKvDb::DestroyThreadConn() {
  LogD("TKvDb.DestroyThreadConn - enter..", TLogCategory::DB);
  std::vector<std::unique_ptr<TKvDb>> doomed;
  if (CurrentThreadId() == MainThreadId()) {
    std::lock_guard lock(gRegistryLock);
    // The main thread takes the whole registry, including every worker's object.
    doomed.swap(Registry());
  } else {
    // Looked up before taking the lock, because SearchThreadConn takes the same non-recursive
    // mutex; it throws when this thread has no object.
    TKvDb& own = GetThreadConn();
    std::lock_guard lock(gRegistryLock);
    auto& reg = Registry();
    for (auto it = reg.begin(); it != reg.end(); ++it) {
      if (it->get() == &own) {
        doomed.push_back(std::move(*it));
        reg.erase(it);
        break;
      }
    }
  }
  // The destructors close their connections here, so the registry is not held locked meanwhile.
  doomed.clear();  // disconnects outside the lock
  LogD("TKvDb.DestroyThreadConn - leave..", TLogCategory::DB);
}

TKvDb* TKvDb::SearchThreadConn(bool raise) {
  const int self = CurrentThreadId();
  {
    std::lock_guard lock(gRegistryLock);
    for (const auto& entry : Registry())
      if (entry->FOwnerThreadId == self) return entry.get();
  }
  // With raise false the caller gets nullptr instead.
  if (raise) throw EKvDatabase("Database search failed! Cann't find database in context of the thread.");
  return nullptr;
}

void TKvDb::CheckOwner(int line) const {
  if (CurrentThreadId() != FOwnerThreadId)
    throw EAssertionFailed("Execute does not correspond to thread!", "src/db/kvDb", line);
}

std::string TKvDb::AdminPassword() {
  // Falls back to the built-in default when no settings object exists.
  return gKVConfig != nullptr ? gKVConfig->GetDbDefaultPassword() : TKVConfig::kDefaultDbPassword;
}

void TKvDb::Connect() {
  TFbDatabase& db = FDM->Db;
  if (db.Connected()) return;
  try {
    const std::string location = CorrectIfLocalConnection(FConnString->GetConnString());
    // Forced writes are set on local files before the connection is opened.
    if (FConnString->GetIsLocal()) ConfigDatabase(location);
    db.DBName = location;
    db.UserName = FConnString->GetUserName();
    db.Password = FConnString->GetPassword();
    db.Open();
    UpgradeDatabase(db);
    LogIF(TLogCategory::DB, "Подключение к базе данных [%s] установлено", location.c_str());
  } catch (...) {
    // Any failure leaves the database closed, so a later Connect starts again from the beginning.
    db.ForceClose();
    throw;
  }
}

bool TKvDb::Open() {
  if (FDM->Db.Connected()) return true;
  try {
    Connect();
    return FDM->Db.Connected();
  } catch (const std::exception& e) {
    TEHandler::Perform(e, "Ошибка! Подключение к базе данных не завершено.");
    return false;
  }
}

void TKvDb::Close() {
  if (!FDM->Db.Connected()) return;
  FDM->Query.Unprepare();
  FCmd->Statement().Unprepare();
  FDM->Db.Close();
}

void TKvDb::ExecSQL(const std::string& sql, const TDbValues& params) {
  CheckOwner(90);
  FCmd->SetupExecSQL(sql);
  FCmd->Prepare();
  FCmd->Exec(params);
}

bool TKvDb::HasRow(const std::string& sql, const TDbValues& params) {
  CheckOwner(91);
  TFbDatabase& db = GetFIBDatabase();
  // Uses a fresh statement, so the shared Query and the command keep their prepared state.
  TFbStatement st(db, db.DefaultTransaction());
  st.SetSQL(sql);
  st.Execute(params);
  TDbValues row;
  const bool found = st.Fetch(row);
  st.Close();
  return found;
}

int32_t TKvDb::GetGenID(const std::string& generatorName) {
  CheckOwner(573);
  // The name cannot travel as a parameter; only a plain identifier is accepted.
  if (!IsIdentifier(generatorName))
    throw EAssertionFailed("Генератор " + generatorName + " не существует!", "src/db/kvDb", 578);
  TFbStatement& q = FDM->Query;
  q.SetSQL("select gen_id(" + generatorName + ", 1) from rdb$database");
  try {
    q.Execute({});
    TDbValues row;
    if (!q.Fetch(row) || row.empty())
      throw EAssertionFailed("Генератор " + generatorName + " не существует!", "src/db/kvDb", 578);
    q.Close();
    // The 64-bit generator value is truncated to 32 bits.
    return static_cast<int32_t>(row[0].AsInt64());
  } catch (...) {
    q.Close();
    throw;
  }
}

TThreadConnScope::TThreadConnScope() {
  TKvDb& db = TKvDb::CreateThreadConn();
  try {
    db.Connect();
  } catch (...) {
    // Removes the registry entry again, so the thread can later create a new one.
    TKvDb::DestroyThreadConn();
    throw;
  }
}

TThreadConnScope::~TThreadConnScope() {
  try {
    TKvDb::DestroyThreadConn();
  } catch (const std::exception& e) {
    LogException("TThreadConnScope", e, TLogCategory::DB);
  }
}

}  // namespace kv
