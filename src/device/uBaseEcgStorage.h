#pragma once
// The live ECG pipeline between a running source and the live examination window. The source's
// reading thread hands 20-sample blocks to AddPacket; four worker threads of the storage move them
// on ("Check source thread"), filter them in overlapping windows ("Filter thread"), feed the live
// image at real-time pace ("Draw thread") and analyse the newest 15 s every 2 s ("ChSS thread").
// The raw ECG goes to the owner in pieces of at most 2500 samples, continuing exactly where the
// previous piece ended.
//
// Threads and locks: AddPacket takes only the input lock. The workers take the main lock (rings and
// counters) for copies only, never while filtering, analysing or calling out. The save step takes
// the save lock, then the main lock. The save step and the two update callbacks run on the
// user-interface thread through the dispatcher, the worker waiting until they ran; without a
// dispatcher they run on the worker itself. StopEcgCollecting serves pending hand-overs while it
// waits for the workers, so a worker waiting for a save never blocks the stop.
//
// The workers sleep until there is work for them: the check thread until a block arrives, the
// filter thread until a window is complete, the heart-rate thread until its next analysis is due
// and enough filtered ECG is there. The draw thread keeps its own pace.
//
// A piece counts as saved only when the save callback returned: a piece it refused stays unsaved
// and is offered again (by the check thread after kSaveRetryMs, or by the owner's next flush).
// Unsaved samples are overwritten once they no longer fit into a ring (the input ring fills while
// the check thread waits for a save); the overflow callback tells the owner as soon as the unsaved
// samples fill the capacity. Saving then goes on from the oldest sample still held.
//
// Call order of the owner: assign the callbacks, SetCapacity, SetEcgNature, start the source with
// AddPacketCallback, StartEcgCollecting; at the end stop the source, StopEcgCollecting,
// FlushUnsavedData. Callbacks, capacity and lead scheme are set while idle.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kv_datetime.h"
#include "kv_filteropts.h"
#include "kv_loopedmatrix.h"
#include "kv_types.h"
#include "uBkThread.h"
#include "uEcgNature.h"
#include "uPhoto.h"
#include "uUiDispatcher.h"

namespace kv {

// A 20-sample block of the filtered ECG (all leads) with the moment of its first sample.
// Runs on the draw thread; the block is reused: copy it before returning.
using TEcgDrawCallback = void (*)(void* context, const TSmintM& block, TDateTime time);
// The newest snapshot is ready: the receiver reads GetCurrentPhoto. Runs on the user-interface thread.
using TEcgUpdateCallback = void (*)(void* context);
// A piece of raw ECG (all leads of the scheme, at most 2500 samples). Runs on the user-interface
// thread, or on the caller of FlushUnsavedData / StopEcgCollecting.
using TEcgSaveCallback = void (*)(void* context, const TSmintM& piece);
// The unsaved samples (in the input and the raw ring) fill the ring's capacity: from now on every
// block overwrites samples that were never saved. Called once until saving has caught up again, on
// the source's reading thread (in AddPacket; the user-interface thread may be the one that is
// stuck): do not block.
using TEcgOverflowCallback = void (*)(void* context, int unsaved, int capacity);

// State of the rings and counters at one moment (all in samples per lead).
struct TEcgStorageCounters {
  int32_t PendingCount = 0;   // raw samples not yet taken into a filter window
  int64_t FilterPos = 0;      // where the next filter window begins (absolute)
  int32_t UndrawnCount = 0;   // filtered samples not yet handed to the image
  int32_t DrawPos = 0;        // ring index of the next sample to draw
  int32_t UnsavedCount = 0;   // raw samples not yet handed to the save callback
  int64_t SavedCount = 0;     // absolute index of the next raw sample to save
  int32_t RawCount = 0;       // samples held by the raw ring
  int32_t RawWritePos = 0;
  int32_t FilteredCount = 0;  // samples held by the filtered ring
  int64_t LostCount = 0;      // samples overwritten (input or raw ring) before they were saved
  bool Overflow = false;      // the unsaved samples filled the capacity; saving has not caught up
};

class TBaseEcgStorage {
 public:
  static constexpr int kBlockSamples = 20;
  static constexpr int kDefaultCapacity = 30 * kSamplesPerSecond;
  static constexpr int kFilterWindow = 2000;   // samples filtered at once
  static constexpr int kFilterMargin = 250;    // dropped at each side of a window but the first
  static constexpr int kFilterStep = 1500;     // new samples per window
  static constexpr int kSavePiece = 2500;      // the longest piece handed to the save callback
  static constexpr int kAnalysisSamples = 7500;        // the newest 15 s
  static constexpr int kAnalysisMinFiltered = 1000;    // filtered samples before the first analysis
  static constexpr uint32_t kAnalysisPeriodMs = 2000;
  static constexpr uint32_t kDrawPeriodMs = 40;        // 20 samples: real time
  static constexpr uint32_t kDrawCatchUpPeriodMs = 30; // while more than kDrawBacklog wait
  static constexpr int kDrawBacklog = 1750;
  static constexpr uint32_t kDrawTimeLeadMs = 200;     // added to the block's time stamp
  static constexpr uint32_t kSaveRetryMs = 1000;       // check thread: after a refused piece

  static constexpr const char* kCheckThreadName = "Check source thread";
  static constexpr const char* kFilterThreadName = "Filter thread";
  static constexpr const char* kDrawThreadName = "Draw thread";
  static constexpr const char* kChSSThreadName = "ChSS thread";

  // Empty rings of 12 leads and kDefaultCapacity samples; no callbacks. ui may be null.
  explicit TBaseEcgStorage(std::shared_ptr<IUiDispatcher> ui = nullptr);
  // Stops collecting first; a failing last save is logged, not raised.
  ~TBaseEcgStorage();
  TBaseEcgStorage(const TBaseEcgStorage&) = delete;
  TBaseEcgStorage& operator=(const TBaseEcgStorage&) = delete;

  void AssignDrawCallback(TEcgDrawCallback callback, void* context);
  void AssignUpdateChSSCallback(TEcgUpdateCallback callback, void* context);
  void AssignUpdateMPicksCallback(TEcgUpdateCallback callback, void* context);
  void AssignOnSaveCallback(TEcgSaveCallback callback, void* context);
  void AssignSaveOverflowCallback(TEcgOverflowCallback callback, void* context);

  // n rounded up to a multiple of 20. When it differs from the current capacity: counters reset,
  // rings recreated empty. EKvException for less than one filter window (2000) or while collecting.
  void SetCapacity(int n);
  int GetCapacity() const;
  // Copies the scheme and recreates the rings empty with its lead count (12 or 3); the counters
  // start again from 0. EKvException while collecting.
  void SetEcgNature(const TEcgNature& nature);
  TEcgNature GetEcgNature() const;

  // The source's data callback: appends the block to the input ring (leads beyond the scheme's
  // count are ignored). Source's reading thread; takes only the input lock.
  void AddPacket(const TSmintM& block);
  // TEcgDataCallback form: context is the storage.
  static void AddPacketCallback(void* context, const TSmintM& block);

  // Idle -> collecting: filter options from the configuration, the four workers started.
  // Ignored while collecting.
  void StartEcgCollecting();
  // Collecting -> idle: workers stopped (serving hand-overs meanwhile), what is left in the input
  // ring moved on, then one save step (the owner flushes the rest). The storage is idle even when
  // that save raises: the exception reaches the caller and the piece stays unsaved for the flush.
  // Ignored while idle. Call it on the user-interface thread of the dispatcher.
  void StopEcgCollecting();
  bool IsCollecting() const { return FCollecting; }

  // The newest drawn raw samples: whole blocks of 20, at most n (n = -1: all), oldest first, ending
  // at the last drawn sample. False (out untouched) when not one block is there.
  bool GetData(TSmintM& out, int n);
  // The newest received raw samples, drawn or not yet (the drawing lags by up to a filter window):
  // at most n, oldest first; end receives the absolute index (counted from the start of
  // collecting) after the last one. False when fewer than n are held.
  bool GetNewestData(TSmintM& out, int n, int64_t& end);
  // Raw samples received but not yet drawn.
  int GetDrawDelay() const;
  // Pending plus undrawn samples: the delay the live window shows.
  int GetDelayedToDrawPoints() const;
  // Lead leadIndex of the filtered ECG from startTime to endTime (times of day): the copy starts
  // (now - startTime) back from the newest filtered sample. Only samples the filtered ring holds
  // are returned: the part of the span before the oldest or after the newest one is left out.
  // False when nothing of the span is held or leadIndex is bad.
  bool GetLeadData(TSmintV& lead, int leadIndex, TDateTime endTime, TDateTime startTime) const;
  // Save steps until everything received is saved (on the calling thread). A piece the save
  // callback refuses stays unsaved; its exception reaches the caller.
  void FlushUnsavedData();
  // Save steps until the samples before the absolute index end are saved, the last piece ending
  // exactly there; nothing when they are already.
  void FlushUnsavedDataUpTo(int64_t end);
  // All counters to 0, and the capacity setting: the next SetCapacity recreates the rings.
  void ResetCounters();
  // The snapshot of the latest analysis (null before the first); read from the update callbacks.
  IPhoto GetCurrentPhoto() const;

  // ---- Observing (diagnostics and tests) ----
  TEcgStorageCounters GetCounters() const;
  uint32_t GetDrawPeriod() const { return FDrawPeriod; }
  // The rings themselves (internally locked); valid until SetCapacity or SetEcgNature.
  const TLoopedSmMatrix& GetRawRing() const { return *FRawRing; }
  const TLoopedSmMatrix& GetFilteredRing() const { return *FFilteredRing; }

 private:
  // The save step: at most kSavePiece raw samples to the save callback. True when it saved.
  // One piece (at most kSavePiece samples, none at or after upTo) to the save callback; false when
  // there is nothing to save.
  bool RaiseOnSaveEvent(int64_t upTo = INT64_MAX);
  // Save steps while a full piece is waiting.
  void SaveFullPieces();
  // Runs work through the dispatcher unless the stop closed the gate (then false).
  bool HandOver(const std::function<void()>& work);
  void RecreateRings();  // no lock held
  void RefuseWhileCollecting(const char* what) const;
  // Moves the input ring (when it holds at least minSamples) to the raw ring.
  void MoveInput(int minSamples);
  // Under FMainLock: the raw ring took n more samples; drops what was overwritten unsaved.
  void CountAppendedLocked(int n);
  bool FullPieceWaiting() const;
  // The workers' waits end at once when the stop asks them to.
  void WakeWorkersForStop();
  void StopWorkers();
  int DrawDelayLocked() const;
  void ResetCountersLocked();
  std::unique_ptr<TBkThread> MakeWorker(const char* name, TBkThread::TTickProc onStart,
                                        TBkThread::TTickProc onTick, TBkThread::TTickProc onFinish,
                                        TThreadPriority priority);

  void CheckTick();
  void WaitForInput();
  void SaveFromCheckThread();
  void FilterStart();
  void FilterTick();
  void FilterFinish();
  void DrawStart();
  void DrawTick();
  void ChSSStart();
  void ChSSTick();
  void ChSSFinish();

  std::shared_ptr<IUiDispatcher> FUi;

  // Callbacks: set while idle.
  TEcgDrawCallback FDrawCallback = nullptr;
  void* FDrawContext = nullptr;
  TEcgUpdateCallback FChSSCallback = nullptr;
  void* FChSSContext = nullptr;
  TEcgUpdateCallback FMPicksCallback = nullptr;
  void* FMPicksContext = nullptr;
  TEcgSaveCallback FSaveCallback = nullptr;
  void* FSaveContext = nullptr;
  TEcgOverflowCallback FOverflowCallback = nullptr;
  void* FOverflowContext = nullptr;

  std::mutex FInputLock;  // FInputRing
  mutable std::mutex FMainLock;  // the other rings, the counters, the scheme, FCurrentPhoto
  std::mutex FSaveLock;   // one save at a time
  std::condition_variable FInputArrived;  // with FInputLock: a block for the check thread
  std::condition_variable FWindowWaiting;  // with FMainLock: a full window for the filter thread
  std::condition_variable FFilteredGrown;  // with FMainLock: the heart-rate thread's wait
  std::atomic<bool> FStopRequested{false};

  TEcgNature FNature;
  int FCapacity = kDefaultCapacity;         // of the rings
  int FCapacitySetting = kDefaultCapacity;  // last SetCapacity; 0 after ResetCounters
  std::unique_ptr<TLoopedSmMatrix> FInputRing;
  std::unique_ptr<TLoopedSmMatrix> FRawRing;
  std::unique_ptr<TLoopedSmMatrix> FFilteredRing;
  int32_t FPendingCount = 0;
  int64_t FFilterPos = 0;
  int32_t FUndrawnCount = 0;
  int32_t FDrawPos = 0;
  int32_t FUnsavedCount = 0;
  int64_t FSavedCount = 0;
  int64_t FSavingEnd = 0;   // end of the piece in the save callback (absolute), 0 when none
  int64_t FLostCount = 0;
  int FInputLost = 0;       // under FInputLock: overwritten in the input ring, not yet counted
  // Read without the lock of the other side (the input lock is never held with another).
  std::atomic<int> FInputHeld{0};    // samples in the input ring
  std::atomic<int> FUnsavedHeld{0};  // FUnsavedCount
  std::atomic<bool> FOverflow{false};
  int FRefusedSaves = 0;    // check thread's saves refused in a row
  IPhoto FCurrentPhoto;
  TFilterOpts FFilterOpts;  // set at start, read by the filter thread

  // Own-thread state of the workers.
  TSmintM FWork;            // filter window
  bool FWindowReady = false;
  TSmintM FDrawBlock;
  TDateTime FDrawTime = 0;
  bool FBlockReady = false;
  bool FStarved = false;
  std::unique_ptr<TDelay> FDrawPacer;
  std::atomic<uint32_t> FDrawPeriod{kDrawPeriodMs};
  IPhoto FPhoto;            // being calculated by the heart-rate thread
  bool FHaveAnalysis = false;
  uint32_t FLastAnalysisTick = 0;
  TSmintM FCheckBuffer;
  std::chrono::steady_clock::time_point FSaveRetryAt{};  // check thread: no save before

  // Hand-overs: open while collecting; the stop closes it and waits for the running ones.
  std::mutex FHandOverLock;
  std::condition_variable FHandOverDone;
  bool FHandOverOpen = false;
  int FHandOversRunning = 0;

  std::atomic<bool> FCollecting{false};
  std::unique_ptr<TBkThread> FCheckThread, FChSSThread, FDrawThread, FFilterThread;
};

}  // namespace kv
