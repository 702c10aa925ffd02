#pragma once
// Process-wide tally of the live samples on their way through the program: received from the
// source, filtered, painted by the live image, saved. Every thousandth update formats the tally
// for the debug trace, which writes nothing unless routed (kv_dbg_utils.h).
#include <cstdint>
#include <mutex>
#include <string>

namespace kv {

struct TDataFlowCounts {
  int64_t Received = 0;
  int64_t Filtered = 0;
  int64_t Drawed = 0;
  int64_t Saved = 0;
};

class TDataFlowTracker {
 public:
  static constexpr int64_t kTraceEvery = 1000;

  static TDataFlowTracker& Instance();

  void OnReceivedInc(int samples);
  void OnFilteredInc(int samples);
  void OnDrawedInc(int samples);  // the live image, per painted block
  void OnSavedInc(int samples);

  TDataFlowCounts GetCounts() const;
  int64_t GetUpdateCount() const;
  void Reset();
  // "dataflow R F D S": the received count, then how far each later stage is behind it.
  static std::string Format(const TDataFlowCounts& counts);

 private:
  void Update(int64_t TDataFlowCounts::*counter, int samples);

  mutable std::mutex FLock;
  TDataFlowCounts FCounts;
  int64_t FUpdates = 0;
};

}  // namespace kv
