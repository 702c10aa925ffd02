/*
 * Keeps one fixed-size vector per lead as a ring; Append copies samples in and the read methods
 * copy them out, each in at most two pieces split at the ring's end. FWritePos and FCount describe
 * the valid window, and every public method holds FLock while using them.
 */
#include "kv_loopedmatrix.h"

#include <algorithm>
#include <string>

#include "kv_exceptions.h"

namespace kv {

TLoopedSmMatrix::TLoopedSmMatrix(int leads, int capacity) : FLeads(leads), FCapacity(capacity) {
  if (leads < 0 || capacity < 0)
    throw EKvException("TLoopedSmMatrix: недопустимый размер " + std::to_string(leads) + " x " +
                       std::to_string(capacity));
  FData.assign(static_cast<size_t>(leads), TSmintV(static_cast<size_t>(capacity), 0));
}

// C++ % keeps the sign of the dividend, so a negative remainder is shifted: capacity 10, index -3
// gives 7. Takes int64 so FWritePos + skip cannot overflow int.
int TLoopedSmMatrix::Wrap(int64_t index) const {
  const int64_t r = index % FCapacity;
  return static_cast<int>(r < 0 ? r + FCapacity : r);
}

void TLoopedSmMatrix::Append(const TSmintM& block) {
  Append(block, block.empty() ? 0 : static_cast<int>(block.front().size()));
}

void TLoopedSmMatrix::Append(const TSmintM& block, int n) {
  std::lock_guard lock(FLock);
  const size_t leads = std::min(block.size(), static_cast<size_t>(FLeads));
  if (n <= 0 || FCapacity == 0 || leads == 0) return;
  for (size_t l = 0; l < leads; ++l) n = std::min(n, static_cast<int>(block[l].size()));
  if (n == 0) return;

  // Of a block longer than the ring only its newest FCapacity samples can stay.
  const int skip = n > FCapacity ? n - FCapacity : 0;
  const int m = n - skip;
  const int dst = Wrap(static_cast<int64_t>(FWritePos) + skip);
  // The first piece runs up to the ring's end, and the rest wraps to index 0.
  const int first = std::min(m, FCapacity - dst);
  for (size_t l = 0; l < leads; ++l) {
    const int16_t* src = block[l].data() + skip;
    int16_t* ring = FData[l].data();
    std::copy(src, src + first, ring + dst);
    if (m > first) std::copy(src + first, src + m, ring);
  }
  // Advances by the full n, skipped samples included, so the newest sample lands just before the
  // position.
  FWritePos = Wrap(static_cast<int64_t>(FWritePos) + n);
  FCount = std::min(FCount + m, FCapacity);
}

void TLoopedSmMatrix::CyclicCopy(TSmintM& out, int start, int n) const {
  const auto len = static_cast<size_t>(n);
  bool sizeDiffers = out.size() != FData.size();
  for (size_t l = 0; !sizeDiffers && l < out.size(); ++l) sizeDiffers = out[l].size() != len;
  // Reshaped only when the shape differs, so a caller's buffers are reused. Callers clamp n to
  // FCount, which never exceeds the capacity.
  if (sizeDiffers) out.assign(FData.size(), TSmintV(len));
  if (n == 0) return;

  const int s = Wrap(start);
  const int first = std::min(n, FCapacity - s);
  for (size_t l = 0; l < FData.size(); ++l) {
    const int16_t* ring = FData[l].data();
    std::copy(ring + s, ring + s + first, out[l].begin());
    if (n > first) std::copy(ring, ring + (n - first), out[l].begin() + first);
  }
}

void TLoopedSmMatrix::GetLastData(TSmintM& out, int n) const {
  std::lock_guard lock(FLock);
  n = std::clamp(n, 0, FCount);
  // FWritePos - n may be negative; Wrap maps it into the ring.
  CyclicCopy(out, FWritePos - n, n);
}

void TLoopedSmMatrix::GetDataAtPos(TSmintM& out, int pos, int n) const {
  std::lock_guard lock(FLock);
  n = std::clamp(n, 0, FCount);
  CyclicCopy(out, pos, n);
}

int16_t TLoopedSmMatrix::GetData(int lead, int pos) const {
  std::lock_guard lock(FLock);
  if (lead < 0 || lead >= FLeads)
    throw EKvException("TLoopedSmMatrix.GetData: нет отведения " + std::to_string(lead));
  if (FCapacity == 0) return 0;
  return FData[static_cast<size_t>(lead)][static_cast<size_t>(Wrap(pos))];
}

void TLoopedSmMatrix::Reset() {
  std::lock_guard lock(FLock);
  FWritePos = 0;
  FCount = 0;
}

int TLoopedSmMatrix::GetCount() const {
  std::lock_guard lock(FLock);
  return FCount;
}

int TLoopedSmMatrix::GetWritePos() const {
  std::lock_guard lock(FLock);
  return FWritePos;
}

}  // namespace kv
