#include "BackgrDbWriter.h"

#include <chrono>

#include "dmEcgData.h"
#include "dmExam.h"
#include "dmMarkers.h"
#include "dmReports.h"
#include "kvDb.h"
#include "kv_ehandler.h"
#include "kv_log.h"
#include "uBkThread.h"

namespace kv {
namespace {

std::mutex gInstanceLock;
std::shared_ptr<TBackgrDbWrited> gWriter;
std::mutex gOnSavedLock;
std::function<void(const TEntityBase&)> gOnSaved;

// The calling thread's transaction for one save or request. On the writer's own connection the
// operation has the transaction to itself (start, commit). On a connection whose transaction is
// already in use (no writer: the caller's thread) it ends with a commit-retaining, so that the
// thread's open datasets stay usable; a failure rolls back to the last commit, i.e. only what the
// operation did, since every write of the program ends with a commit-retaining.
class TOwnTransaction {
 public:
  TOwnTransaction() : FTr(TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction()) {
    FStarted = !FTr.InTransaction();
    if (FStarted) FTr.StartTransaction();
  }
  void Commit() {
    if (FStarted) FTr.Commit();
    else FTr.CommitRetaining();
  }
  void Rollback() noexcept {
    if (FStarted) FTr.RollbackQuietly();
    else FTr.RollbackRetainingQuietly();
  }

 private:
  TFbTransaction& FTr;
  bool FStarted;
};

[[noreturn]] void Unsupported(const TEntityBase& e) {
  throw EKvException(std::string("Class [") + e.ClassName() + "] is not supported yet!");
}

bool Supported(const TEntityBase& e) {
  return dynamic_cast<const TEntityEcgData*>(&e) || dynamic_cast<const TEntityChSSPointArr*>(&e) ||
         dynamic_cast<const TEntityReport*>(&e) || dynamic_cast<const TMarker*>(&e);
}

}  // namespace

// ---- the operations themselves ----

void TBackgrDbWrited::SaveOne(TEntityBase& entity) {
  LogDF(TLogCategory::DB, "TBackgrDbWrited - start save [%s]..", entity.ClassName());
  TOwnTransaction tr;
  try {
    if (auto* ecg = dynamic_cast<TEntityEcgData*>(&entity)) {
      ecg->Id = TEcgDataDM::AddOrUpdate(*ecg);
    } else if (auto* trend = dynamic_cast<TEntityChSSPointArr*>(&entity)) {
      TExamDM::Update(*trend);
    } else if (auto* report = dynamic_cast<TEntityReport*>(&entity)) {
      TReportDM::Save(*report);
    } else if (auto* marker = dynamic_cast<TMarker*>(&entity)) {
      TMarkersDM::Save(*marker);
    } else {
      Unsupported(entity);
    }
    tr.Commit();
  } catch (...) {
    LogW("TBackgrDbWrited - save failed, rollback transaction..", TLogCategory::DB);
    tr.Rollback();
    throw;
  }
  LogD("TBackgrDbWrited - saved", TLogCategory::DB);
}

void TBackgrDbWrited::Save(IEntity entity) {
  if (entity) SaveOne(*entity);
}

ICmd TBackgrDbWrited::Cmd(ICmd request) {
  if (!request) return nullptr;
  LogDF(TLogCategory::DB, "TBackgrDbWrited - exec cmd [%s]..", request->ClassName());
  TOwnTransaction tr;
  ICmd answer;
  try {
    if (dynamic_cast<TCmdGetNextRUID*>(request.get()) != nullptr) {
      answer = std::make_unique<TCmdGetNextRUID>(TReportDM::GetNextRUID());
    } else if (auto* exam = dynamic_cast<TCmdGetExamData*>(request.get())) {
      answer = std::make_unique<TCmdGetExamData>(exam->ExamId, TExamDM::Load(exam->ExamId));
    } else {
      Unsupported(*request);
    }
    tr.Commit();
  } catch (...) {
    LogW("TBackgrDbWrited - exec cmd failed, rollback transaction..", TLogCategory::DB);
    tr.Rollback();
    throw;
  }
  LogD("TBackgrDbWrited - saved", TLogCategory::DB);
  return answer;
}

// ---- the writer ----

TBackgrDbWrited::TBackgrDbWrited() {
  LogD("TBackgrDbWrited.Create - enter", TLogCategory::DB);
  if (TKvDb* main = TKvDb::SearchThreadConn(false);
      main != nullptr && main->GetConnected() && main->ConnString().GetIsLocal()) {
    FReopenMainConnection = true;
    main->Close();
  }
  FThread = std::thread([this] { Execute(); });
  LogD("TBackgrDbWrited.Create - leave", TLogCategory::DB);
}

TBackgrDbWrited::~TBackgrDbWrited() { Stop(); }

int TBackgrDbWrited::Stop() {
  if (!FThread.joinable()) return FUnsaved;
  LogD("TBackgrDbWrited.Destroy - enter", TLogCategory::DB);
  {
    std::lock_guard lock(FLock);
    FTerminated = true;
  }
  FWake.notify_all();
  FThread.join();
  if (FReopenMainConnection) {
    if (TKvDb* main = TKvDb::SearchThreadConn(false)) main->Open();
  }
  LogD("TBackgrDbWrited.Destroy - leave", TLogCategory::DB);
  return FUnsaved;
}

void TBackgrDbWrited::Execute() {
  LogD("TBackgrDbWrited.Execute - enter..", TLogCategory::DB);
  SetCurrentThreadName("Background writer thread");
  SetThreadPriority(CurrentThreadId(), TThreadPriority::Lower);
  TKvDb* conn = nullptr;
  try {
    conn = &TKvDb::CreateThreadConn();
    conn->Open();  // a failure is reported by Open; the saves below try again
  } catch (const std::exception& e) {
    LogException("TBackgrDbWrited.Execute", e, TLogCategory::DB);
  }

  using Clock = std::chrono::steady_clock;
  int retryMs = 0;
  Clock::time_point retryAt{};
  Clock::time_point drainUntil{};
  bool draining = false;
  std::unique_lock lock(FLock);
  for (;;) {
    // Requests first, under the lock (pushes wait meanwhile).
    if (FRequest) {
      ICmd request = std::move(FRequest);
      const std::string name = request->ClassName();
      try {
        if (conn != nullptr && !conn->GetConnected()) conn->Connect();
        FAnswer = Cmd(std::move(request));
        FAnswerError.clear();
      } catch (const std::exception& e) {
        LogException("TBackgrDbWrited.Execute", e, TLogCategory::DB);
        FAnswer.reset();
        FAnswerError = e.what();
        if (conn != nullptr) conn->GetFIBDatabase().ForceClose();
      }
      FAnswerReady = true;
      FWake.notify_all();
      continue;
    }
    if (FTerminated && !draining) {
      draining = true;
      drainUntil = Clock::now() + std::chrono::milliseconds(kDrainTimeoutMs);
    }
    if (FPending.empty()) {
      if (FTerminated) break;
      FWake.wait_for(lock, std::chrono::milliseconds(10));
      continue;
    }
    if (retryMs > 0 && Clock::now() < retryAt) {
      if (draining && Clock::now() >= drainUntil) break;
      FWake.wait_until(lock, draining ? std::min(retryAt, drainUntil) : retryAt);
      continue;
    }
    // deque references stay valid while others push at the back.
    TEntityBase& front = *FPending.front();
    lock.unlock();
    bool saved = false;
    bool dropped = false;
    try {
      if (!Supported(front)) Unsupported(front);
      if (conn == nullptr) throw EKvDatabase("Database search failed! Cann't find database in context of the thread.");
      if (!conn->GetConnected()) conn->Connect();
      SaveOne(front);
      saved = true;
    } catch (const std::exception& e) {
      if (!Supported(front)) {
        // A class this writer cannot store never will be: reported, not retried.
        LogException("TBackgrDbWrited.Execute", e, TLogCategory::DB);
        TEHandler::Perform(e, "Ошибка! Данные не сохранены в базе данных.");
        dropped = true;
      } else {
        LogException("TBackgrDbWrited.Execute", e, TLogCategory::DB);
        if (conn != nullptr) conn->GetFIBDatabase().ForceClose();  // reconnect before the next try
        retryMs = std::min(std::max(retryMs * 2, kRetryFirstMs), kRetryMaxMs);
        retryAt = Clock::now() + std::chrono::milliseconds(retryMs);
        LogWF(TLogCategory::DB, "TBackgrDbWrited - next try in %d ms", retryMs);
      }
    }
    if (saved) {
      std::lock_guard cb(gOnSavedLock);
      if (gOnSaved) gOnSaved(front);
    }
    lock.lock();
    if (saved || dropped) {
      FPending.pop_front();
      retryMs = 0;
    }
    if (draining && !saved && !dropped && Clock::now() >= drainUntil) break;
  }
  FUnsaved = static_cast<int>(FPending.size());
  lock.unlock();
  if (FUnsaved > 0) {
    const std::string text = "Не удалось сохранить в базе данных " + std::to_string(FUnsaved) +
                             " записей обследования: база данных недоступна.";
    LogE(text, TLogCategory::DB);
    TEHandler::Perform(EKvDatabase(text), "Ошибка! Данные не сохранены в базе данных.");
  }
  try {
    TKvDb::DestroyThreadConn();
  } catch (const std::exception& e) {
    LogException("TBackgrDbWrited.Execute", e, TLogCategory::DB);
  }
  LogD("TBackgrDbWrited.Execute - leave", TLogCategory::DB);
}

void TBackgrDbWrited::SureOpened() {
  std::lock_guard lock(gInstanceLock);
  if (!gWriter) gWriter.reset(new TBackgrDbWrited());  // private constructor: no make_shared
}

int TBackgrDbWrited::SureClosed() {
  std::shared_ptr<TBackgrDbWrited> writer;
  {
    std::lock_guard lock(gInstanceLock);
    writer = std::move(gWriter);
  }
  return writer ? writer->Stop() : 0;
}

bool TBackgrDbWrited::Running() {
  std::lock_guard lock(gInstanceLock);
  return gWriter != nullptr;
}

void TBackgrDbWrited::SetOnSaved(std::function<void(const TEntityBase&)> onSaved) {
  std::lock_guard lock(gOnSavedLock);
  gOnSaved = std::move(onSaved);
}

void TBackgrDbWrited::Inqueue(IEntity entity) {
  if (!entity) return;
  {
    std::lock_guard lock(gInstanceLock);
    if (gWriter) {
      LogDF(TLogCategory::DB, "TBackgrDbWrited.Inqueue(%s)", entity->ClassName());
      std::lock_guard qlock(gWriter->FLock);
      gWriter->FPending.push_back(std::move(entity));
      gWriter->FWake.notify_all();
      return;
    }
  }
  Save(std::move(entity));
}

ICmd TBackgrDbWrited::ExecCmd(ICmd request) {
  if (!request) return nullptr;
  std::shared_ptr<TBackgrDbWrited> writer;
  {
    std::lock_guard instance(gInstanceLock);
    writer = gWriter;  // kept alive while we wait
  }
  if (writer == nullptr) return Cmd(std::move(request));
  const std::string name = request->ClassName();
  std::unique_lock lock(writer->FLock);
  writer->FRequest = std::move(request);
  writer->FAnswer.reset();
  writer->FAnswerReady = false;
  writer->FWake.notify_all();
  if (!writer->FWake.wait_for(lock, std::chrono::milliseconds(kCmdTimeoutMs), [&] { return writer->FAnswerReady; }) ||
      !writer->FAnswerError.empty()) {
    writer->FAnswerReady = false;
    throw TCmdException("Command " + name + " failed");
  }
  writer->FAnswerReady = false;
  return std::move(writer->FAnswer);
}

}  // namespace kv
