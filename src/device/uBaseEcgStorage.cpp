/*
 * Buffers live electrocardiogram samples and moves them through four worker threads. The source
 * calls AddPacket, which appends to the input ring under FInputLock. The check thread moves whole
 * blocks into the raw ring under FMainLock and saves full pieces. The filter thread filters
 * overlapping windows of the raw ring into the filtered ring, the draw thread hands paced blocks
 * of the filtered ring to the draw callback, and the heart-rate thread analyses the newest raw
 * samples and reports through the UI dispatcher. StartEcgCollecting creates the threads;
 * StopEcgCollecting stops them, moves leftover input and saves the rest.
 */
#include "uBaseEcgStorage.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "kv_config.h"
#include "kv_exceptions.h"
#include "kv_log.h"
#include "kv_smintmatrix.h"
#include "kv_utils.h"
#include "uDataFlowTracker.h"
#include "uFilters.h"

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The longest a worker sleeps without being woken: only a safety net, every wait is woken by
// whoever brings the work.
constexpr auto kIdleWait = std::chrono::seconds(1);

// Samples [from, from + n) of every lead.
TSmintM Slice(const TSmintM& m, int from, int n) {
  // Precondition: from + n lies within every lead. Each lead is copied by iterator range, so the
  // result has the same lead count and n samples per lead.
  TSmintM out(m.size());
  for (size_t l = 0; l < m.size(); ++l) out[l].assign(m[l].begin() + from, m[l].begin() + from + n);
  return out;
}

}  // namespace

TBaseEcgStorage::TBaseEcgStorage(std::shared_ptr<IUiDispatcher> ui) : FUi(std::move(ui)) { RecreateRings(); }

// StopEcgCollecting ends with a save that may throw; the exception is logged here, since it must
// not leave a destructor.
TBaseEcgStorage::~TBaseEcgStorage() {
  try {
    StopEcgCollecting();
  } catch (const std::exception& e) {
    LogException("Живая ЭКГ: последний фрагмент при остановке не сохранён", e);
  } catch (...) {
    LogE("Живая ЭКГ: последний фрагмент при остановке не сохранён");
  }
}

void TBaseEcgStorage::AssignDrawCallback(TEcgDrawCallback callback, void* context) {
  // The context pointer is handed back as the first argument of the callback; the other Assign
  // methods pair their callback and context the same way.
  FDrawCallback = callback;
  FDrawContext = context;
}

void TBaseEcgStorage::AssignUpdateChSSCallback(TEcgUpdateCallback callback, void* context) {
  FChSSCallback = callback;
  FChSSContext = context;
}

void TBaseEcgStorage::AssignUpdateMPicksCallback(TEcgUpdateCallback callback, void* context) {
  FMPicksCallback = callback;
  FMPicksContext = context;
}

void TBaseEcgStorage::AssignOnSaveCallback(TEcgSaveCallback callback, void* context) {
  FSaveCallback = callback;
  FSaveContext = context;
}

void TBaseEcgStorage::AssignSaveOverflowCallback(TEcgOverflowCallback callback, void* context) {
  FOverflowCallback = callback;
  FOverflowContext = context;
}

// ---- Set-up ----

void TBaseEcgStorage::RecreateRings() {
  // Leads and capacity are read once under the main lock, so every ring is built with the same
  // sizes.
  int leads = 0, capacity = 0;
  {
    std::lock_guard lock(FMainLock);
    leads = FNature.LeadCount;
    capacity = FCapacity;
  }
  // The input ring belongs to the source's thread: swapped under its own lock, never with another.
  auto input = std::make_unique<TLoopedSmMatrix>(leads, capacity);
  {
    std::lock_guard lock(FInputLock);
    // After the swap, input holds the old ring, which is destroyed when the function returns,
    // after the input lock has been released.
    FInputRing.swap(input);
    FInputLost = 0;
    FInputHeld = 0;
  }
  std::lock_guard lock(FMainLock);
  FRawRing = std::make_unique<TLoopedSmMatrix>(leads, capacity);
  FFilteredRing = std::make_unique<TLoopedSmMatrix>(leads, capacity);
  // FWork holds one filter window per lead and FDrawBlock one block per lead, sized in advance to
  // what the workers fill.
  FWork.assign(static_cast<size_t>(leads), TSmintV(kFilterWindow));
  FDrawBlock.assign(static_cast<size_t>(leads), TSmintV(kBlockSamples));
}

void TBaseEcgStorage::RefuseWhileCollecting(const char* what) const {
  // Throws EKvException naming the refused change; FCollecting is set once the workers exist and
  // cleared once they have stopped.
  if (FCollecting) throw EKvException(std::string("TBaseEcgStorage: ") + what + " во время записи");
}

void TBaseEcgStorage::SetCapacity(int n) {
  RefuseWhileCollecting("смена ёмкости");
  // At least one filter window and one whole piece for saving: with less, no piece ever fits and
  // nothing would be saved until the flush at stop.
  constexpr int kLeast = std::max(kFilterWindow, kSavePiece);
  if (n < kLeast) {
    throw EKvException("TBaseEcgStorage: ёмкость " + std::to_string(n) + " меньше " + std::to_string(kLeast) +
                       " отсчётов (окно фильтра и кусок для сохранения)");
  }
  // Rounds up to a whole number of kBlockSamples blocks: three blocks and one sample become four
  // blocks, while an exact multiple stays as it is.
  const int capacity = (n + kBlockSamples - 1) / kBlockSamples * kBlockSamples;
  {
    std::lock_guard lock(FMainLock);
    // An unchanged size returns without resetting counters or rebuilding rings; ResetCounters
    // clears FCapacitySetting to force the rebuild.
    if (capacity == FCapacitySetting) return;
    FCapacitySetting = capacity;
    FCapacity = capacity;
    ResetCountersLocked();
  }
  RecreateRings();
}

int TBaseEcgStorage::GetCapacity() const {
  std::lock_guard lock(FMainLock);
  return FCapacity;
}

void TBaseEcgStorage::SetEcgNature(const TEcgNature& nature) {
  // The lead count must be 1..kLeadCount12, and it is checked before the collecting check, so a
  // bad count is reported even during recording.
  if (nature.LeadCount < 1 || nature.LeadCount > kLeadCount12) {
    throw EKvException("TBaseEcgStorage: недопустимое число отведений " + std::to_string(nature.LeadCount));
  }
  RefuseWhileCollecting("смена схемы отведений");
  {
    std::lock_guard lock(FMainLock);
    FNature = nature;
    // The counters point into the rings: empty new rings start them again.
    ResetCountersLocked();
  }
  RecreateRings();
}

TEcgNature TBaseEcgStorage::GetEcgNature() const {
  std::lock_guard lock(FMainLock);
  return FNature;
}

// ---- Input ----

void TBaseEcgStorage::AddPacket(const TSmintM& block) {
  // An empty block, or one whose first lead is empty, is ignored; the first lead's length is taken
  // as the length of every lead.
  if (block.empty() || block.front().empty()) return;
  bool blockWaiting = false;
  int backlog = 0, capacity = 0;
  {
    std::lock_guard lock(FInputLock);
    const int before = FInputRing->GetCount();
    // At most one ring's worth is appended, so a block longer than the capacity cannot overrun the
    // ring.
    const int n = std::min(static_cast<int>(block.front().size()), FInputRing->GetXDim());
    FInputRing->Append(block, n);
    const int after = FInputRing->GetCount();
    // For example, a ring of capacity 100 holding 90 that receives 20 ends at 100, so 90 + 20 -
    // 100 = 10 samples were overwritten.
    FInputLost += before + n - after;  // overwritten before the check thread took them
    FInputHeld = after;
    // Uses the same threshold as the check thread's wait predicate, so the notification wakes that
    // thread only when MoveInput(kBlockSamples) will move data.
    blockWaiting = after >= kBlockSamples;
    capacity = FInputRing->GetXDim();
    backlog = after + FUnsavedHeld;
  }
  // The notification comes after the lock is released, so the woken thread does not block at once
  // on FInputLock.
  if (blockWaiting) FInputArrived.notify_one();
  // Every unsaved sample passes through here first, so this is where the backlog grows: the check
  // thread may itself be stuck waiting for a save.
  if (backlog >= capacity && !FOverflow.exchange(true)) {
    // exchange(true) reports an overflow once; only ResetCountersLocked clears the flag, so later
    // overflows stay silent until the counters are reset.
    LogEF("Живая ЭКГ: не сохранено %d отсчётов при ёмкости буфера %d, новые данные затирают несохранённые",
          backlog, capacity);
    if (FOverflowCallback) FOverflowCallback(FOverflowContext, backlog, capacity);
  }
  // The tracker counts the whole block as received, including any samples beyond n that were not
  // appended.
  TDataFlowTracker::Instance().OnReceivedInc(static_cast<int>(block.front().size()));
}

void TBaseEcgStorage::AddPacketCallback(void* context, const TSmintM& block) {
  // Static trampoline for a plain callback: context must be the storage this callback was
  // registered for.
  static_cast<TBaseEcgStorage*>(context)->AddPacket(block);
}

// ---- Lifecycle ----

std::unique_ptr<TBkThread> TBaseEcgStorage::MakeWorker(const char* name, TBkThread::TTickProc onStart,
                                                       TBkThread::TTickProc onTick,
                                                       TBkThread::TTickProc onFinish,
                                                       TThreadPriority priority) {
  // The thread is created suspended so its priority is set before any of its steps run, and is
  // then resumed.
  auto thread = std::make_unique<TBkThread>(name, std::move(onStart), std::move(onTick), std::move(onFinish),
                                            /*createSuspended=*/true);
  thread->SetPriority(priority);
  thread->Resume();
  return thread;
}

void TBaseEcgStorage::StartEcgCollecting() {
  // A second start while collecting does nothing.
  if (FCollecting) return;
  {
    std::lock_guard lock(FMainLock);
    FPendingCount = 0;
    FRefusedSaves = 0;
  }
  {
    std::lock_guard lock(FHandOverLock);
    // Reopens the hand-overs that the previous stop closed.
    FHandOverOpen = true;
  }
  FStopRequested = false;
  FWindowReady = false;
  FBlockReady = false;
  FStarved = false;
  FDrawPacer = std::make_unique<TDelay>(kDrawPeriodMs);
  FDrawPeriod = kDrawPeriodMs;
  FFilterOpts = TFilterOpts{};
  // Filter options start at their defaults and are overwritten from the configuration only when
  // one exists.
  if (const TKVConfig* config = gKVConfig) config->PrepareFilterOpts(FFilterOpts);
  FPhoto.reset();
  FHaveAnalysis = false;
  FLastAnalysisTick = 0;
  // A default time point is the clock's epoch, so the first save attempt is not held back.
  FSaveRetryAt = {};

  FFilterThread = MakeWorker(kFilterThreadName, [this] { FilterStart(); }, [this] { FilterTick(); },
                             [this] { FilterFinish(); }, TThreadPriority::Normal);
  FDrawThread = MakeWorker(kDrawThreadName, [this] { DrawStart(); }, [this] { DrawTick(); }, nullptr,
                           TThreadPriority::Higher);
  FChSSThread = MakeWorker(kChSSThreadName, [this] { ChSSStart(); }, [this] { ChSSTick(); },
                           [this] { ChSSFinish(); }, TThreadPriority::Normal);
  FCheckThread = MakeWorker(kCheckThreadName, nullptr, [this] { CheckTick(); }, nullptr, TThreadPriority::Normal);
  // Set after all four workers exist; from here on RefuseWhileCollecting blocks changes to
  // capacity and leads.
  FCollecting = true;
}

void TBaseEcgStorage::WakeWorkersForStop() {
  FStopRequested = true;
  // Taking each lock once orders the flag before the waiters' next look at their condition.
  { std::lock_guard lock(FInputLock); }
  FInputArrived.notify_all();
  { std::lock_guard lock(FMainLock); }
  FWindowWaiting.notify_all();
  FFilteredGrown.notify_all();
}

void TBaseEcgStorage::StopWorkers() {
  TBkThread* const order[] = {FCheckThread.get(), FChSSThread.get(), FDrawThread.get(), FFilterThread.get()};
  // All workers are marked for termination first; WakeWorkersForStop then frees those blocked in a
  // wait.
  for (TBkThread* t : order) t->Terminate();
  WakeWorkersForStop();
  // No hand-over starts from now on; the ones already waiting are served here, since this thread
  // may be the one that would serve them.
  std::unique_lock lock(FHandOverLock);
  FHandOverOpen = false;
  // Loops until every running hand-over has finished. Pending UI work is served outside the lock,
  // then a 1 ms wait rechecks the count, so neither this thread nor a waiting worker can block the
  // other.
  while (FHandOversRunning > 0) {
    lock.unlock();
    if (FUi) FUi->ServePending();
    lock.lock();
    FHandOverDone.wait_for(lock, std::chrono::milliseconds(1), [this] { return FHandOversRunning == 0; });
  }
  lock.unlock();
  // Joins the workers in the order check, heart-rate, draw, filter, then frees the threads and the
  // pacer the draw thread used.
  for (TBkThread* t : order) t->WaitFor();
  FCheckThread.reset();
  FChSSThread.reset();
  FDrawThread.reset();
  FFilterThread.reset();
  FDrawPacer.reset();
}

void TBaseEcgStorage::StopEcgCollecting() {
  if (!FCollecting) return;
  StopWorkers();
  // Idle from here on, whatever the last save does: the threads are gone.
  FCollecting = false;
  // What the source delivered after the last pass of the check thread is part of the recording too.
  MoveInput(1);
  // The last save runs on the stopping thread after MoveInput(1) has taken any leftover input,
  // however small; if it throws, FCollecting is already false.
  RaiseOnSaveEvent();
}

bool TBaseEcgStorage::HandOver(const std::function<void()>& work) {
  {
    std::lock_guard lock(FHandOverLock);
    // Refused once StopWorkers has closed hand-overs; ChSSFinish ignores the false and its
    // callbacks are skipped.
    if (!FHandOverOpen) return false;
    ++FHandOversRunning;
  }
  // TDone lowers the running count in its destructor, so the count drops and StopWorkers is woken
  // even when the work throws.
  struct TDone {
    TBaseEcgStorage& Self;
    ~TDone() {
      std::lock_guard lock(Self.FHandOverLock);
      --Self.FHandOversRunning;
      Self.FHandOverDone.notify_all();
    }
  } done{*this};
  if (FUi) {
    // With a dispatcher the work goes to the UI thread; without one it runs on the calling worker.
    FUi->Invoke(work);
  } else {
    work();
  }
  return true;
}

// ---- Check-source thread ----

void TBaseEcgStorage::MoveInput(int minSamples) {
  int n = 0, inputLost = 0;
  {
    std::lock_guard lock(FInputLock);
    const int count = FInputRing->GetCount();
    // Takes the whole input ring only when at least minSamples wait: the check thread asks for a
    // block, the stop path for 1. The copy into FCheckBuffer and the emptying happen under the
    // input lock, and the raw ring is appended later under the main lock, so the source is held up
    // only for the copy.
    if (count >= minSamples && count > 0) {
      FInputRing->GetLastData(FCheckBuffer, count);
      FInputRing->Reset();
      n = count;
      FInputHeld = 0;
      inputLost = std::exchange(FInputLost, 0);
    }
  }
  if (n == 0) return;
  std::lock_guard lock(FMainLock);
  FRawRing->Append(FCheckBuffer, n);
  FPendingCount += n;
  // Samples overwritten in the input ring are counted as lost only when their successors move, so
  // FLostCount and the raw ring change together.
  FLostCount += inputLost;
  CountAppendedLocked(n);
  // Wakes the filter thread once a whole window is pending.
  if (FPendingCount >= kFilterWindow) FWindowWaiting.notify_one();
}

void TBaseEcgStorage::WaitForInput() {
  std::unique_lock lock(FInputLock);
  const Clock::time_point now = Clock::now();
  // After a refused piece the thread also wakes for the retry, data or not.
  const bool retryPending = FSaveRetryAt > now;
  // For example, a retry due in 300 ms caps the wait at 300 ms, while one due in 5 s still wakes
  // after kIdleWait.
  const Clock::time_point until = retryPending ? std::min(FSaveRetryAt, now + kIdleWait) : now + kIdleWait;
  // This is the condition AddPacket notifies on; the timeout also covers a missed notification.
  FInputArrived.wait_until(lock, until, [this] { return FStopRequested || FInputRing->GetCount() >= kBlockSamples; });
}

void TBaseEcgStorage::CheckTick() {
  WaitForInput();
  if (FStopRequested) return;  // the stop moves and saves what is left
  MoveInput(kBlockSamples);
  // A save is tried only once the retry time has passed and a whole piece is waiting.
  if (Clock::now() >= FSaveRetryAt && FullPieceWaiting()) SaveFromCheckThread();
}

// ---- Filter thread ----

void TBaseEcgStorage::FilterStart() {
  std::unique_lock lock(FMainLock);
  // Returns without a window on timeout or stop; FWindowReady stays false, so the tick and finish
  // steps do nothing.
  if (!FWindowWaiting.wait_for(lock, kIdleWait,
                               [this] { return FStopRequested || FPendingCount >= kFilterWindow; }) ||
      FStopRequested) {
    return;
  }
  // Reads kFilterWindow samples of the raw ring starting at the filter position; a short result
  // leaves FWindowReady false.
  FRawRing->GetDataAtPos(FWork, static_cast<int>(FFilterPos % FCapacity), kFilterWindow);
  FWindowReady = static_cast<int>(FWork.front().size()) == kFilterWindow;
}

void TBaseEcgStorage::FilterTick() {
  if (!FWindowReady) return;  // the start step did the waiting
  const int leads = static_cast<int>(FWork.size());
  // Filters the listed leads in place, and the loop stops at the first listed lead the current
  // lead count does not have. CalculateExtChannels then works on the whole window.
  for (int lead : {leadI, leadIII, leadV1, leadV2, leadV3, leadV4, leadV5, leadV6}) {
    if (lead >= leads) break;
    TransrormationOfArr(FWork[static_cast<size_t>(lead)], FFilterOpts);
  }
  CalculateExtChannels(FWork);
}

void TBaseEcgStorage::FilterFinish() {
  if (!FWindowReady) return;
  FWindowReady = false;
  int taken = 0;
  {
    std::lock_guard lock(FMainLock);
    const bool first = FFilteredRing->GetCount() == 0;
    // The first window fills the empty filtered ring with kFilterWindow - kFilterMargin samples;
    // later ones add kFilterStep samples starting at kFilterMargin, so only samples from the
    // margin on are kept.
    taken = first ? kFilterWindow - kFilterMargin : kFilterStep;
    FFilteredRing->Append(first ? FWork : Slice(FWork, kFilterMargin, kFilterStep), taken);
    // Pending falls, and the filter position advances, by one step per window, whatever the first
    // window appended.
    FPendingCount -= kFilterStep;
    // Capped at the raw ring's count, so the draw thread never asks for more than the rings hold.
    FUndrawnCount = std::min(FUndrawnCount + taken, FRawRing->GetCount());
    FFilterPos = (FFilterPos + kFilterStep) % FCapacity;
    // Wakes the heart-rate thread, which waits for the filtered ring to reach
    // kAnalysisMinFiltered.
    FFilteredGrown.notify_all();
  }
  TDataFlowTracker::Instance().OnFilteredInc(taken);
}

// ---- Draw thread ----

void TBaseEcgStorage::DrawStart() {
  FBlockReady = false;
  {
    std::lock_guard lock(FMainLock);
    // With fewer than one block undrawn, the thread marks itself starved and leaves FBlockReady
    // false, so DrawTick only sleeps one period.
    if (FUndrawnCount < kBlockSamples) {
      FStarved = true;
      return;
    }
    // Coming back from starvation restores the normal period and ends any catch-up pace.
    if (FStarved) {
      FDrawPacer->SetDelay(kDrawPeriodMs);
      FDrawPeriod = kDrawPeriodMs;
      FStarved = false;
    }
    FFilteredRing->GetDataAtPos(FDrawBlock, FDrawPos, kBlockSamples);
    FDrawPos = (FDrawPos + kBlockSamples) % FCapacity;
    FUndrawnCount -= kBlockSamples;
    // The block's time is now minus the duration of the samples still behind it (undrawn and
    // pending), plus kDrawTimeLeadMs.
    FDrawTime = Now() - PositionToTime(FUndrawnCount + FPendingCount) + MSecToTime(kDrawTimeLeadMs);
    // A backlog above kDrawBacklog switches the pacer to the catch-up period; only a later
    // starvation sets the normal period back.
    if (FUndrawnCount > kDrawBacklog && FDrawPacer->GetDelay() != kDrawCatchUpPeriodMs) {
      FDrawPacer->SetDelay(kDrawCatchUpPeriodMs);
      FDrawPeriod = kDrawCatchUpPeriodMs;
    }
  }
  FBlockReady = true;
  // Sleeps outside the main lock, so the other threads are not held up for the draw period.
  FDrawPacer->Sleep();
}

void TBaseEcgStorage::DrawTick() {
  if (!FBlockReady) {
    SleepMs(static_cast<int>(kDrawPeriodMs));
    return;
  }
  // Runs on the draw thread with the block that DrawStart copied.
  if (FDrawCallback) FDrawCallback(FDrawContext, FDrawBlock, FDrawTime);
}

// ---- Heart-rate thread ----

void TBaseEcgStorage::ChSSStart() {
  if (FHaveAnalysis) {
    // Unsigned subtraction keeps the elapsed time correct across the wrap of the tick counter.
    const uint32_t since = GetTickCount() - FLastAnalysisTick;
    if (since < kAnalysisPeriodMs) {
      std::unique_lock lock(FMainLock);
      // Waits out the rest of kAnalysisPeriodMs, waking early only for a stop, then returns with
      // FPhoto empty, so this pass does no analysis.
      FFilteredGrown.wait_for(lock, std::chrono::milliseconds(kAnalysisPeriodMs - since),
                              [this] { return FStopRequested.load(); });
      return;
    }
  }
  TSmintM ecg;
  TEcgNature nature;
  {
    std::unique_lock lock(FMainLock);
    FFilteredGrown.wait_for(lock, kIdleWait, [this] {
      return FStopRequested || FFilteredRing->GetCount() >= kAnalysisMinFiltered;
    });
    // The condition is checked again because wait_for also returns on timeout.
    if (FStopRequested || FFilteredRing->GetCount() < kAnalysisMinFiltered) return;
    // The analysis copies the newest kAnalysisSamples of the raw ring, not the filtered one; the
    // filtered count serves only as the threshold.
    FRawRing->GetLastData(ecg, kAnalysisSamples);
    nature = FNature;
  }
  // The photo is built outside the lock and published as FCurrentPhoto before it is calculated, so
  // GetCurrentPhoto may return one still in calculation.
  IPhoto photo = TPhoto::Create();
  photo->InitByReadEcg(ecg);
  photo->InitNature(nature);
  photo->InitTime(Now());
  {
    std::lock_guard lock(FMainLock);
    FCurrentPhoto = photo;
  }
  FPhoto = std::move(photo);
}

void TBaseEcgStorage::ChSSTick() {
  if (FPhoto) FPhoto->Calculate();
}

void TBaseEcgStorage::ChSSFinish() {
  if (!FPhoto) return;
  IPhoto photo = std::move(FPhoto);
  // FPhoto is left explicitly empty, so ChSSTick calculates nothing until a new photo is made.
  FPhoto.reset();
  // Recording the time makes the next start wait out kAnalysisPeriodMs, whether or not the result
  // is valid.
  FLastAnalysisTick = GetTickCount();
  FHaveAnalysis = true;
  bool valid = false;
  {
    TPhotoLock lock(*photo);
    valid = photo->IsCalculated() && photo->GetChSS().Valid;
  }
  if (!valid) return;
  // The callbacks run through HandOver, on the UI thread when a dispatcher is set.
  HandOver([this] {
    if (FChSSCallback) FChSSCallback(FChSSContext);
    if (FMPicksCallback) FMPicksCallback(FMPicksContext);
  });
}

// ---- Reading ----

int TBaseEcgStorage::DrawDelayLocked() const {
  // Both rings have the same capacity, so the filtered draw position can be compared with the raw
  // write position: with capacity 1000, write 100 and draw 900 give -800 + 1000 = 200.
  const int delay = FRawRing->GetWritePos() - FDrawPos;
  return delay < 0 ? delay + FCapacity : delay;
}

int TBaseEcgStorage::GetDrawDelay() const {
  std::lock_guard lock(FMainLock);
  return DrawDelayLocked();
}

int TBaseEcgStorage::GetDelayedToDrawPoints() const {
  std::lock_guard lock(FMainLock);
  return FPendingCount + FUndrawnCount;
}

bool TBaseEcgStorage::GetData(TSmintM& out, int n) {
  std::lock_guard lock(FMainLock);
  const int delay = DrawDelayLocked();  // the lock is held: not through GetDrawDelay
  // These are the samples of the raw ring older than the draw position, that is, already drawn.
  const int drawn = FRawRing->GetCount() - delay;
  // n < 0 asks for every drawn sample. The result is cut to whole blocks: two and a half blocks'
  // worth gives two, and less than one block returns false.
  const int wanted = n < 0 ? drawn : std::min(n, drawn);
  const int blocks = wanted / kBlockSamples;
  if (blocks < 1) return false;
  const int len = blocks * kBlockSamples;
  // The span ends at the draw position and reaches len samples back.
  FRawRing->GetDataAtPos(out, FRawRing->GetWritePos() - delay - len, len);
  return true;
}

bool TBaseEcgStorage::GetNewestData(TSmintM& out, int n, int64_t& end) {
  std::lock_guard lock(FMainLock);
  if (n < 1 || FRawRing->GetCount() < n) return false;
  FRawRing->GetDataAtPos(out, FRawRing->GetWritePos() - n, n);
  // The copy covers samples end - n up to end of that running count.
  end = FSavedCount + FUnsavedCount;  // every sample received
  return true;
}

bool TBaseEcgStorage::GetLeadData(TSmintV& lead, int leadIndex, TDateTime endTime, TDateTime startTime) const {
  // Milliseconds of the time of day, each halved with truncation toward zero.
  const int64_t back = TimeToMSec(Now() - startTime);
  const int64_t len = TimeToMSec(endTime) / 2 - TimeToMSec(startTime) / 2;
  if (len < 1) return false;
  TSmintM data;
  {
    std::lock_guard lock(FMainLock);
    // A lead index outside the ring's lead count returns false.
    if (leadIndex < 0 || leadIndex >= FFilteredRing->GetYDim()) return false;
    // The span begins `from` samples before the ring's write position. Only what the ring holds
    // is copied: nothing before its oldest sample, nothing after its newest (the ring would wrap
    // into samples up to a whole capacity older).
    const int64_t held = FFilteredRing->GetCount();
    // For example, a startTime 10 s ago gives back 10000 and from 5000, and a span from 12:00:00
    // to 12:00:04 gives len 2000. With 4000 samples held, n falls by 1000 to 1000 and from becomes
    // 4000; with 3000 held, n reaches 0 and the call returns false.
    int64_t from = back / 2;
    int64_t n = len;
    if (from > held) {
      n -= from - held;
      from = held;
    }
    n = std::min(n, from);
    if (n < 1) return false;
    FFilteredRing->GetDataAtPos(data, static_cast<int>(FFilteredRing->GetWritePos() - from), static_cast<int>(n));
  }
  // The chosen lead is moved out of the copy; an empty copy returns false and leaves lead
  // unchanged.
  if (data.empty() || data[static_cast<size_t>(leadIndex)].empty()) return false;
  lead = std::move(data[static_cast<size_t>(leadIndex)]);
  return true;
}

IPhoto TBaseEcgStorage::GetCurrentPhoto() const {
  std::lock_guard lock(FMainLock);
  return FCurrentPhoto;
}

TEcgStorageCounters TBaseEcgStorage::GetCounters() const {
  std::lock_guard lock(FMainLock);
  // Every field is copied under one lock, so together they form one consistent snapshot.
  TEcgStorageCounters c;
  c.PendingCount = FPendingCount;
  c.FilterPos = FFilterPos;
  c.UndrawnCount = FUndrawnCount;
  c.DrawPos = FDrawPos;
  c.UnsavedCount = FUnsavedCount;
  c.SavedCount = FSavedCount;
  c.RawCount = FRawRing->GetCount();
  c.RawWritePos = FRawRing->GetWritePos();
  c.FilteredCount = FFilteredRing->GetCount();
  c.LostCount = FLostCount;
  c.Overflow = FOverflow;
  return c;
}

// The caller holds FMainLock. This also clears the overflow flag, so AddPacket can report an
// overflow again.
void TBaseEcgStorage::ResetCountersLocked() {
  FPendingCount = 0;
  FFilterPos = 0;
  FUndrawnCount = 0;
  FDrawPos = 0;
  FUnsavedCount = 0;
  FSavedCount = 0;
  FSavingEnd = 0;
  FLostCount = 0;
  FUnsavedHeld = 0;
  FOverflow = false;
}

void TBaseEcgStorage::ResetCounters() {
  std::lock_guard lock(FMainLock);
  ResetCountersLocked();
  FCapacitySetting = 0;  // the next SetCapacity recreates the rings
}

}  // namespace kv
