/*
 * Handles database files whose name may be the one the calling thread's connection has open.
 * CreateNewDatabase and RunRestore move an existing local file aside with TBackupFile, then put it
 * back if the server call fails and release it on success. PlanRestore resolves the target
 * beforehand so that RunRestore can run on another thread. RestoreToFile does the whole sequence
 * on one thread, closing and reopening the connection itself.
 */
#include "uDbSetup.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "kv_exceptions.h"
#include "kv_fileutils.h"
#include "kv_format.h"
#include "kv_log.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& name) {
  std::error_code ec;
  return fs::exists(name, ec);
}

void RemoveFile(const std::string& name) {
  std::error_code ec;
  // fs::remove returns false both when nothing was there and on an error, so only a file that is
  // still present counts as a failure.
  if (!fs::remove(name, ec) && Exists(name))
    throw EInOutError("Невозможно удалить файл " + name, ec.value());
}

}  // namespace

bool SameDatabaseFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  // equivalent needs both files to exist; otherwise, or on its error, the resolved absolute paths
  // are compared instead.
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  const fs::path pa = fs::weakly_canonical(fs::absolute(a), ec);
  const fs::path pb = fs::weakly_canonical(fs::absolute(b), ec);
  return pa == pb;
}

std::string OpenDatabaseFile() {
  TKvDb* db = TKvDb::SearchThreadConn(false);
  // A remote or closed connection yields an empty name, which SameDatabaseFile never matches.
  if (db == nullptr || !db->GetConnected() || !db->ConnString().GetIsLocal()) return {};
  return db->ConnString().GetDbFileName();
}

TNewDbTarget CheckNewDatabaseTarget(const std::string& fileName) {
  if (SameDatabaseFile(fileName, OpenDatabaseFile())) return TNewDbTarget::OpenDatabase;
  return Exists(fileName) ? TNewDbTarget::Exists : TNewDbTarget::Free;
}

void CreateNewDatabase(const TFbConnString& conn, const std::string& fileName) {
  TFbConnString target = conn;
  target.SetDbFileName(fileName);
  const std::string location = target.GetConnString();
  // Remote targets skip the open-file check and the safety copy, and the server creates the file
  // directly.
  if (!target.GetIsLocal()) {
    TKvDb::CreateDatabase(location);
    return;
  }
  if (CheckNewDatabaseTarget(fileName) == TNewDbTarget::OpenDatabase)
    throw EKvException(Format("База данных %s открыта программой и не может быть заменена", fileName.c_str()));
  std::unique_ptr<TBackupFile> keep;
  if (Exists(fileName)) {
    keep = std::make_unique<TBackupFile>(fileName);
    RemoveFile(fileName);
  }
  try {
    TKvDb::CreateDatabase(location);
  } catch (...) {
    if (keep) {
      // Whatever the failed creation left behind is removed first, so the copy can be put back
      // under the same name.
      if (Exists(fileName)) std::remove(fileName.c_str());
      keep->RollbackBU();
    }
    throw;
  }
  if (keep) keep->ReleaseBU();
}

TRestorePlan PlanRestore(const std::string& archive, const std::string& target) {
  TRestorePlan plan;
  plan.Archive = archive;
  std::error_code ec;
  // weakly_canonical resolves links in the part of the path that exists; on its error the plain
  // absolute path is used.
  plan.Target = fs::weakly_canonical(fs::absolute(target), ec).string();
  if (ec) plan.Target = fs::absolute(target).string();
  plan.IntoOpen = SameDatabaseFile(plan.Target, OpenDatabaseFile());
  return plan;
}

void RunRestore(const TRestorePlan& plan, const TServiceNotify& notify) {
  auto say = [&](const std::string& text) {
    if (notify) notify(text);
  };
  say("Восстановление базы данных из архива запущено");
  say(Format("Выполняется восстановление из файла [%s] в файл [%s]", plan.Archive.c_str(), plan.Target.c_str()));
  if (!Exists(plan.Target)) {
    TKvDb::RestoreDatabase(plan.Archive, plan.Target, notify);
    say("Восстановлени завершено");
    return;
  }
  TBackupFile keep(plan.Target);
  try {
    RemoveFile(plan.Target);
    TKvDb::RestoreDatabase(plan.Archive, plan.Target, notify);
  } catch (...) {
    if (Exists(plan.Target)) std::remove(plan.Target.c_str());
    keep.RollbackBU();
    say("База данных была возвращена в исходное состояние");
    throw;
  }
  keep.ReleaseBU();
  say(plan.IntoOpen ? "Восстановлени успешно завершено" : "Восстановлени завершено");
}

void RestoreToFile(const std::string& archive, const std::string& target, const TServiceNotify& notify) {
  const TRestorePlan plan = PlanRestore(archive, target);
  // Only a restore into the open database touches the connection, and on a failure it is reopened
  // before the error is passed on.
  TKvDb* db = plan.IntoOpen ? &TKvDb::GetThreadConn() : nullptr;
  if (db != nullptr) db->Close();
  try {
    RunRestore(plan, notify);
  } catch (...) {
    if (db != nullptr) db->Open();
    throw;
  }
  if (db != nullptr) db->Open();
}

}  // namespace kv
