#include "uBaseEcgStorage.h"

// The save side of the live storage: pieces to the owner's save callback, pieces it refuses, and
// unsaved samples that no longer fit into the rings.
#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "kv_log.h"
#include "uDataFlowTracker.h"

namespace kv {

void TBaseEcgStorage::CountAppendedLocked(int n) {
  FUnsavedCount += n;
  if (FUnsavedCount > FCapacity) {
    // The oldest unsaved samples are overwritten: saving goes on from the oldest one held, so the
    // pieces never carry newer samples in place of the lost ones. A piece in the save callback
    // counts as lost only if the callback refuses it.
    const int64_t oldest = FSavedCount + FUnsavedCount - FCapacity;
    FLostCount += oldest - std::clamp(FSavingEnd, FSavedCount, oldest);
    FSavedCount = oldest;
    FUnsavedCount = FCapacity;
  }
  FUnsavedHeld = FUnsavedCount;
}

bool TBaseEcgStorage::FullPieceWaiting() const {
  std::lock_guard lock(FMainLock);
  return FUnsavedCount >= kSavePiece;
}

void TBaseEcgStorage::SaveFromCheckThread() {
  // After a burst (a source catching up) more than one full piece may be waiting: all of them go,
  // so the backlog never grows towards the capacity of the raw ring. A refusal is turned into its
  // message where it happens: the exception object itself stays on the thread that raised it.
  bool refusedNow = false;
  std::string error;
  HandOver([this, &refusedNow, &error] {
    try {
      SaveFullPieces();
    } catch (const std::exception& e) {
      refusedNow = true;
      error = e.what();
    } catch (...) {
      refusedNow = true;
      error = "неизвестная ошибка";
    }
  });
  if (!refusedNow) {
    FSaveRetryAt = {};
    return;
  }
  // The refused piece stays unsaved and is offered again; the first refusal of a run is logged.
  FSaveRetryAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSaveRetryMs);
  int refused = 0, unsaved = 0;
  {
    std::lock_guard lock(FMainLock);
    refused = ++FRefusedSaves;
    unsaved = FUnsavedCount;
  }
  if (refused == 1) {
    LogEF("Живая ЭКГ: фрагмент не сохранён, %d отсчётов ждут повторной попытки: %s", unsaved, error.c_str());
  }
}

void TBaseEcgStorage::SaveFullPieces() {
  while (FullPieceWaiting()) RaiseOnSaveEvent();
}

// ---- Save step ----

bool TBaseEcgStorage::RaiseOnSaveEvent(int64_t upTo) {
  std::lock_guard saveLock(FSaveLock);
  TSmintM piece;
  int64_t start = 0, end = 0;
  {
    std::lock_guard lock(FMainLock);
    const int64_t allowed = std::min<int64_t>({FUnsavedCount, kSavePiece, upTo - FSavedCount});
    if (allowed <= 0) return false;
    const int n = static_cast<int>(allowed);
    FRawRing->GetDataAtPos(piece, static_cast<int>(FSavedCount % FCapacity), n);
    start = FSavedCount;
    end = start + n;
    FSavingEnd = end;
  }
  // The counters move only once the callback took the piece: a refused piece is offered again.
  try {
    if (FSaveCallback) FSaveCallback(FSaveContext, piece);
  } catch (...) {
    std::lock_guard lock(FMainLock);
    FSavingEnd = 0;
    // Overwritten while the callback had it: lost now.
    if (FSavedCount > start) FLostCount += std::min(end, FSavedCount) - start;
    throw;
  }
  int refused = 0;
  int64_t lost = 0;
  bool caughtUp = false;
  {
    std::lock_guard lock(FMainLock);
    FSavingEnd = 0;
    const int64_t received = FSavedCount + FUnsavedCount;
    FSavedCount = std::max(FSavedCount, end);
    FUnsavedCount = static_cast<int32_t>(received - FSavedCount);
    FUnsavedHeld = FUnsavedCount;
    refused = std::exchange(FRefusedSaves, 0);
    // Caught up: what waits, here and in the input ring, is less than a piece.
    if (FUnsavedCount + FInputHeld < kSavePiece && FOverflow.exchange(false)) {
      caughtUp = true;
      lost = FLostCount;
    }
  }
  TDataFlowTracker::Instance().OnSavedInc(static_cast<int>(end - start));
  if (refused > 0) LogIF("Живая ЭКГ: сохранение возобновлено после %d неудачных попыток", refused);
  if (caughtUp) LogWF("Живая ЭКГ: сохранение догнало запись, потеряно отсчётов: %lld", static_cast<long long>(lost));
  return true;
}

void TBaseEcgStorage::FlushUnsavedData() {
  while (RaiseOnSaveEvent()) {
  }
}

void TBaseEcgStorage::FlushUnsavedDataUpTo(int64_t end) {
  while (RaiseOnSaveEvent(end)) {
  }
}

}  // namespace kv
