#include "BackgrDbWriter.h"

#include <chrono>
#include <new>

#include "dmEcgData.h"
#include "dmExam.h"
#include "dmMarkers.h"
#include "dmReports.h"
#include "kvDb.h"
#include "kv_ehandler.h"
#include "kv_log.h"
#include "uBkThread.h"

#include <ibase.h>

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

bool TBackgrDbWrited::IsPermanentRefusal(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return false;  // memory may come back
  const auto* db = dynamic_cast<const EKvDatabase*>(&e);
  // Our own failures that are not the database's (a class it cannot store, data it cannot lay out)
  // come back the same on every try.
  if (db == nullptr) return true;
  switch (db->Code()) {
    case isc_foreign_key:                      // the examination, patient... is gone
    case isc_foreign_key_target_doesnt_exist:
    case isc_foreign_key_references_present:
    case isc_unique_key_violation:
    case isc_no_dup:
    case isc_check_constraint:
    case isc_not_valid:
    case isc_integ_fail:
    case isc_convert_error:
    case isc_arith_except:                     // numeric overflow, string truncation
    case isc_string_truncation:
    case isc_read_only_field:
    case isc_except:                           // an exception raised by a trigger
    case isc_dsql_error:                       // a statement this database does not accept
      return true;
    default:
      return false;  // connection, server, disk, lock conflicts and anything unknown: try again
  }
}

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
    std::unique_lock lock(FLock);
    FTerminated = true;
    // The drain time counts from the close, also when the writer is in the middle of a try then.
    FDrainUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainTimeoutMs);
    FWake.notify_all();
    // The writer gives up retrying after kDrainTimeoutMs, but a call to a server that stopped
    // answering does not come back by itself: its connection is aborted so that the program can end
    // (again every second while the call has not come back).
    auto wait = std::chrono::milliseconds(kDrainTimeoutMs + kAbortGraceMs);
    while (!FWake.wait_for(lock, wait, [this] { return FEnded; })) {
      wait = std::chrono::milliseconds(1000);
      Firebird::IAttachment* stuck = FBusyAttachment;
      if (stuck == nullptr) continue;
      stuck->addRef();
      lock.unlock();
      LogW("TBackgrDbWrited - no answer from the database, connection aborted", TLogCategory::DB);
      fb::TStatus st;
      stuck->cancelOperation(st.W(), fb_cancel_abort);
      stuck->release();
      lock.lock();
    }
  }
  FThread.join();
  if (FReopenMainConnection) {
    if (TKvDb* main = TKvDb::SearchThreadConn(false)) main->Open();
  }
  LogD("TBackgrDbWrited.Destroy - leave", TLogCategory::DB);
  return FUnsaved;
}

void TBackgrDbWrited::BeginCall(TKvDb& conn) {
  Firebird::IAttachment* att = conn.GetConnected() ? conn.GetFIBDatabase().Attachment() : nullptr;
  if (att != nullptr) att->addRef();
  std::lock_guard lock(FLock);
  FBusyAttachment = att;
}

void TBackgrDbWrited::EndCall() {
  Firebird::IAttachment* att = nullptr;
  {
    std::lock_guard lock(FLock);
    std::swap(att, FBusyAttachment);
  }
  if (att != nullptr) att->release();
}

void TBackgrDbWrited::CallOnConnection(TKvDb* conn, const std::function<void()>& call) {
  if (conn == nullptr) throw EKvDatabase("Database search failed! Cann't find database in context of the thread.");
  if (!conn->GetConnected()) conn->Connect();
  BeginCall(*conn);
  struct TEnd {
    TBackgrDbWrited* W;
    ~TEnd() { W->EndCall(); }
  } end{this};
  call();
}

void TBackgrDbWrited::Serve(ICmd request, uint64_t seq, TKvDb* conn, std::unique_lock<std::mutex>& lock) {
  FBusySince = std::chrono::steady_clock::now();
  lock.unlock();
  ICmd answer;
  std::string error;
  try {
    CallOnConnection(conn, [&] { answer = Cmd(std::move(request)); });
  } catch (const std::exception& e) {
    LogException("TBackgrDbWrited.Execute", e, TLogCategory::DB);
    error = e.what();
    if (conn != nullptr && !IsPermanentRefusal(e)) conn->GetFIBDatabase().ForceClose();
  }
  lock.lock();
  FBusySince = {};
  if (seq == FRequestSeq) {  // still awaited: a newer request would have taken the number
    FAnswer = std::move(answer);
    FAnswerError = std::move(error);
    FAnswerSeq = seq;
    FWake.notify_all();
  }
}

void TBackgrDbWrited::Refuse(IEntity entity, const std::exception& e) {
  const std::string text = std::string("Запись [") + entity->ClassName() +
                           "] отклонена базой данных и не будет сохранена: " + e.what();
  LogE(text, TLogCategory::DB);
  {
    std::lock_guard lock(FLock);
    FRefused.push_back(std::move(entity));
    FLastError = e.what();
  }
  TEHandler::Perform(e, "Ошибка! Данные не сохранены в базе данных.");
}

void TBackgrDbWrited::Execute() {
  LogD("TBackgrDbWrited.Execute - enter..", TLogCategory::DB);
  SetCurrentThreadName("Background writer thread");
  SetThreadPriority(CurrentThreadId(), TThreadPriority::Lower);
  TKvDb* conn = nullptr;
  try {
    conn = &TKvDb::CreateThreadConn();
    conn->GetFIBDatabase().ConnectTimeoutS = kConnectTimeoutS;
    conn->Open();  // a failure is reported by Open; the saves below try again
  } catch (const std::exception& e) {
    LogException("TBackgrDbWrited.Execute", e, TLogCategory::DB);
  }

  using Clock = std::chrono::steady_clock;
  int retryMs = 0;
  Clock::time_point retryAt{};
  std::unique_lock lock(FLock);
  for (;;) {
    // Requests first; served without the lock, like everything that talks to the database.
    if (FRequest) {
      Serve(std::move(FRequest), FRequestSeq, conn, lock);
      continue;
    }
    if (FPending.empty()) {
      if (FTerminated) break;
      FWake.wait_for(lock, std::chrono::milliseconds(10));
      continue;
    }
    if (retryMs > 0) {
      // After a failed try: once the close's drain time is over no new try (and no new connection,
      // which could not be aborted) is started.
      if (FTerminated && Clock::now() >= FDrainUntil) break;
      if (Clock::now() < retryAt) {
        FWake.wait_until(lock, FTerminated ? std::min(retryAt, FDrainUntil) : retryAt);
        continue;
      }
    }
    // deque references stay valid while others push at the back.
    TEntityBase& front = *FPending.front();
    FBusySince = Clock::now();
    lock.unlock();
    bool saved = false;
    std::exception_ptr refusal;
    std::string error;
    try {
      if (!Supported(front)) Unsupported(front);
      CallOnConnection(conn, [&] { SaveOne(front); });
      saved = true;
    } catch (const std::exception& e) {
      LogException("TBackgrDbWrited.Execute", e, TLogCategory::DB);
      if (IsPermanentRefusal(e)) {
        refusal = std::current_exception();
      } else {
        error = e.what();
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
    if (refusal) {
      IEntity entity;
      {
        std::lock_guard relock(FLock);
        FBusySince = {};
        entity = std::move(FPending.front());
        FPending.pop_front();
      }
      try {
        std::rethrow_exception(refusal);
      } catch (const std::exception& e) {
        Refuse(std::move(entity), e);
      }
      retryMs = 0;
      lock.lock();
      continue;
    }
    lock.lock();
    FBusySince = {};
    if (saved) {
      FPending.pop_front();
      ++FSaved;
      FFailing = false;
      retryMs = 0;
    } else {
      FFailing = true;
      FLastError = error;
      if (FTerminated && Clock::now() >= FDrainUntil) break;
    }
  }
  const int left = static_cast<int>(FPending.size());
  FUnsaved = left + static_cast<int>(FRefused.size());
  FEnded = true;
  FWake.notify_all();
  lock.unlock();
  if (left > 0) {
    const std::string text = "Не удалось сохранить в базе данных " + std::to_string(left) +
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

namespace {
std::mutex gOpenCloseLock;  // one SureOpened / SureClosed at a time; never taken by Inqueue
}  // namespace

void TBackgrDbWrited::SureOpened() {
  std::lock_guard serial(gOpenCloseLock);
  if (Running()) return;
  std::shared_ptr<TBackgrDbWrited> writer(new TBackgrDbWrited());  // private constructor: no make_shared
  std::lock_guard lock(gInstanceLock);
  gWriter = std::move(writer);
}

int TBackgrDbWrited::SureClosed() {
  std::lock_guard serial(gOpenCloseLock);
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

TWriterState TBackgrDbWrited::GetState() {
  std::shared_ptr<TBackgrDbWrited> writer;
  {
    std::lock_guard lock(gInstanceLock);
    writer = gWriter;
  }
  TWriterState state;
  if (!writer) return state;
  std::lock_guard lock(writer->FLock);
  state.Running = true;
  state.Pending = static_cast<int>(writer->FPending.size());
  state.Refused = static_cast<int>(writer->FRefused.size());
  state.Saved = writer->FSaved;
  state.Failing = writer->FFailing;
  state.LastError = writer->FLastError;
  if (writer->FBusySince != std::chrono::steady_clock::time_point{}) {
    const auto busy = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            writer->FBusySince);
    if (busy.count() > kStalledMs) {
      state.Failing = true;
      state.LastError = "Нет ответа от базы данных " + std::to_string(busy.count() / 1000) + " с";
    }
  }
  return state;
}

void TBackgrDbWrited::SetOnSaved(std::function<void(const TEntityBase&)> onSaved) {
  std::lock_guard lock(gOnSavedLock);
  gOnSaved = std::move(onSaved);
}

void TBackgrDbWrited::Inqueue(IEntity entity) {
  if (!entity) return;
  std::shared_ptr<TBackgrDbWrited> writer;
  {
    std::lock_guard lock(gInstanceLock);
    writer = gWriter;
  }
  if (!writer) {
    Save(std::move(entity));
    return;
  }
  LogDF(TLogCategory::DB, "TBackgrDbWrited.Inqueue(%s)", entity->ClassName());
  {
    std::lock_guard lock(writer->FLock);
    writer->FPending.push_back(std::move(entity));
  }
  writer->FWake.notify_all();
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCmdTimeoutMs);
  ICmd answer;
  {
    std::unique_lock lock(writer->FLock);
    // An older request nobody waits for any more is replaced (freed).
    writer->FRequest = std::move(request);
    const uint64_t seq = ++writer->FRequestSeq;
    writer->FWake.notify_all();
    if (!writer->FWake.wait_until(lock, deadline, [&] { return writer->FAnswerSeq == seq; }) ||
        !writer->FAnswerError.empty()) {
      throw TCmdException("Command " + name + " failed");
    }
    answer = std::move(writer->FAnswer);
  }
  return answer;
}

}  // namespace kv
