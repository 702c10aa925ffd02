/*
 * Keeps process-wide per-stage sample counters under one mutex. Each OnXxxInc call adds to its
 * counter and bumps a shared update count, and every kTraceEvery-th call traces a snapshot.
 */
#include "uDataFlowTracker.h"

#include "kv_dbg_utils.h"
#include "kv_format.h"

namespace kv {

TDataFlowTracker& TDataFlowTracker::Instance() {
  static TDataFlowTracker tracker;
  return tracker;
}

// The member pointer picks the counter. The snapshot is copied under the lock, and the trace is
// written after the lock is released.
void TDataFlowTracker::Update(int64_t TDataFlowCounts::*counter, int samples) {
  TDataFlowCounts snapshot;
  {
    std::lock_guard lock(FLock);
    FCounts.*counter += samples;
    // The trigger counts calls, not samples: the 1000th, 2000th and so on call traces, whatever
    // the counters hold.
    if (++FUpdates % kTraceEvery != 0) return;
    snapshot = FCounts;
  }
  if (DbgEnabled()) dbg(Format(snapshot));
}

void TDataFlowTracker::OnReceivedInc(int samples) { Update(&TDataFlowCounts::Received, samples); }
void TDataFlowTracker::OnFilteredInc(int samples) { Update(&TDataFlowCounts::Filtered, samples); }
void TDataFlowTracker::OnDrawedInc(int samples) { Update(&TDataFlowCounts::Drawed, samples); }
void TDataFlowTracker::OnSavedInc(int samples) { Update(&TDataFlowCounts::Saved, samples); }

TDataFlowCounts TDataFlowTracker::GetCounts() const {
  std::lock_guard lock(FLock);
  return FCounts;
}

int64_t TDataFlowTracker::GetUpdateCount() const {
  std::lock_guard lock(FLock);
  return FUpdates;
}

void TDataFlowTracker::Reset() {
  std::lock_guard lock(FLock);
  FCounts = {};
  FUpdates = 0;
}

std::string TDataFlowTracker::Format(const TDataFlowCounts& c) {
  // The later stages are printed as differences from Received: Received 500 and Filtered 480 print
  // -20. Each value is cast to int.
  return kv::Format("dataflow %d %d %d %d", static_cast<int>(c.Received),
                    static_cast<int>(c.Filtered - c.Received), static_cast<int>(c.Drawed - c.Received),
                    static_cast<int>(c.Saved - c.Received));
}

}  // namespace kv
