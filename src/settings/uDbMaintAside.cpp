/*
 * Runs maintenance work on a thread owned by TMaintJob. Start launches a TWork; the work reports
 * lines through Say or Notify and calls CheckCancel, and the owner drains the lines with TakeLines
 * and collects the outcome with Join. The lines and the failure share FLock, while the cancel and
 * finished flags are atomic. TMainConnPause closes the calling thread's connection for its scope
 * and opens it again.
 */
#include "uDbMaintAside.h"

#include <utility>

#include "kv_exceptions.h"

namespace kv {

TMaintJob::~TMaintJob() {
  if (FThread.joinable()) FThread.join();
}

void TMaintJob::Start(TWork work) {
  // Joining first keeps the assignment below off a joinable std::thread, which would terminate the
  // program.
  if (FThread.joinable()) FThread.join();
  FCancel = false;
  FFinished = false;
  {
    std::lock_guard g(FLock);
    FLines.clear();
    FError = nullptr;
  }
  FThread = std::thread([this, w = std::move(work)] {
    std::exception_ptr error;
    try {
      w(*this);
    } catch (...) {
      // Any exception, the EAbort of CheckCancel included, is kept for Join instead of leaving the
      // thread.
      error = std::current_exception();
    }
    {
      std::lock_guard g(FLock);
      FError = error;
    }
    // FFinished is set only after FError is stored, so an owner that sees Finished also finds the
    // failure in place.
    FFinished = true;
    if (FOnNews) FOnNews();
  });
}

void TMaintJob::Say(const std::string& line) {
  {
    std::lock_guard g(FLock);
    FLines.push_back(line);
  }
  if (FOnNews) FOnNews();
}

TServiceNotify TMaintJob::Notify() {
  return [this](const std::string& line) { Say(line); };
}

void TMaintJob::CheckCancel() const {
  if (FCancel) throw EAbort();
}

std::vector<std::string> TMaintJob::TakeLines() {
  std::lock_guard g(FLock);
  return std::exchange(FLines, {});
}

std::exception_ptr TMaintJob::Join() {
  if (FThread.joinable()) FThread.join();
  std::lock_guard g(FLock);
  return std::exchange(FError, nullptr);
}

TMainConnPause::TMainConnPause(bool pause) {
  TKvDb* db = pause ? TKvDb::SearchThreadConn(false) : nullptr;
  if (db == nullptr || !db->GetConnected()) return;
  db->Close();
  FDb = db;
}

TMainConnPause::~TMainConnPause() { Resume(); }

bool TMainConnPause::Resume() {
  TKvDb* db = std::exchange(FDb, nullptr);
  return db == nullptr || db->Open();
}

TMaintJob::TWork BackupWork(const std::string& location, const std::string& archive) {
  return [location, archive](TMaintJob& job) {
    job.Say("Архивирование базы данных запущено на выполнение");
    TKvDb::BackupDatabase(location, archive, job.Notify());
    job.Say("Архивирование успешно завершено");
  };
}

TMaintJob::TWork RestoreWork(const TRestorePlan& plan) {
  return [plan](TMaintJob& job) { RunRestore(plan, job.Notify()); };
}

TMaintJob::TWork CompressWork(const std::string& location) {
  return [location](TMaintJob& job) {
    TKvDb::CompressDatabase(location, job.Notify(), job.Notify(), [&job] { job.CheckCancel(); });
  };
}

}  // namespace kv
