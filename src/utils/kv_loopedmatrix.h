#pragma once
// Ring buffer of the live ECG: a fixed number of leads and a fixed capacity (samples per lead).
// The newest sample of every lead sits at (write position - 1) mod capacity, the oldest valid one at
// (write position - count) mod capacity. Every operation holds the buffer's lock for its whole
// duration, so one writer and several readers may share it.
#include <cstdint>
#include <mutex>

#include "kv_types.h"

namespace kv {

class TLoopedSmMatrix {
 public:
  // Allocated and zeroed; position and count 0. A capacity of 0 makes an always-empty ring.
  TLoopedSmMatrix(int leads, int capacity);

  TLoopedSmMatrix(const TLoopedSmMatrix&) = delete;
  TLoopedSmMatrix& operator=(const TLoopedSmMatrix&) = delete;

  // Appends the whole block (the length of its first lead).
  void Append(const TSmintM& block);
  // Appends n samples of every lead; leads beyond the smaller lead count are ignored. n is cut to
  // the shortest block lead used; of more than the capacity only the newest capacity samples stay.
  void Append(const TSmintM& block, int n);

  // The newest min(n, count) samples of every lead, oldest first.
  void GetLastData(TSmintM& out, int n) const;
  // min(n, count) samples of every lead from ring index pos (modulo capacity, may be negative),
  // wrapping at the end.
  void GetDataAtPos(TSmintM& out, int pos, int n) const;
  // One sample of a lead at ring index pos (modulo capacity, may be negative); 0 for an empty ring.
  int16_t GetData(int lead, int pos) const;

  // Position and count back to 0; the samples stay but are no longer valid.
  void Reset();

  int GetXDim() const { return FCapacity; }  // capacity
  int GetYDim() const { return FLeads; }     // lead count
  int GetCount() const;
  int GetWritePos() const;

 private:
  void CyclicCopy(TSmintM& out, int start, int n) const;  // lock held by the caller
  int Wrap(int64_t index) const;

  const int FLeads;
  const int FCapacity;
  TSmintM FData;
  int FWritePos = 0;
  int FCount = 0;
  mutable std::mutex FLock;
};

}  // namespace kv
