/*
 * Turns each piece the live storage hands over into an ECG record queued for the background
 * writer, placed on the time axis right behind the previous record and followed by a copy of the
 * whole heart-rate trend. The pressures and the trend sit behind a mutex because the window
 * changes them while saves read them; the save position and counters are not locked.
 * StopLiveRecording runs the shutdown steps in a fixed order, so every sample reaches the writer
 * before the writer is closed.
 */
#include "uLiveSaver.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "BackgrDbWriter.h"
#include "dbEntities.h"
#include "kv_log.h"
#include "uBaseEcgStorage.h"
#include "uEcgSource.h"
#include "uProgrammObj.h"

namespace kv {

// With no clock given, the wall clock (Now) times the first record and every record after a
// Restart.
TLiveSaver::TLiveSaver(int32_t examId, TClock now) : FExamId(examId), FNow(now ? std::move(now) : TClock(&Now)) {}

void TLiveSaver::SetPressure(int32_t systolic, int32_t diastolic) {
  std::lock_guard lock(FLock);
  FPressureA = systolic;
  FPressureB = diastolic;
}

int32_t TLiveSaver::PressureA() const {
  std::lock_guard lock(FLock);
  return FPressureA;
}

int32_t TLiveSaver::PressureB() const {
  std::lock_guard lock(FLock);
  return FPressureB;
}

void TLiveSaver::AddTrendPoint(int32_t chss, int32_t seconds) {
  TChSSPointOld p;
  // Clamped to the point's field widths instead of wrapping: a rate of 70000 is stored as 65535,
  // and 40000 seconds as 32767.
  p.SetChSS(static_cast<uint16_t>(std::clamp(chss, 0, 0xFFFF)));
  p.SetSec(static_cast<int16_t>(std::clamp(seconds, -32768, 32767)));
  std::lock_guard lock(FLock);
  FTrend.push_back(p);
}

TChSSPointArrOld TLiveSaver::Trend() const {
  std::lock_guard lock(FLock);
  return FTrend;
}

int32_t TLiveSaver::PiecePower(TProgrammObj* program) {
  // Only a running program reports a power, so a piece saved before the load, in pause or in
  // recovery is stored with 0.
  if (program == nullptr || program->State() != psRunning) return 0;
  return program->GetCurrentPower();
}

void TLiveSaver::OnPieceCallback(void* context, const TSmintM& piece) { static_cast<TLiveSaver*>(context)->OnPiece(piece); }

void TLiveSaver::OnPiece(const TSmintM& piece) {
  LogD("OnSaveEcg - enter..");
  // The sample count comes from the first channel; an empty piece saves nothing and moves neither
  // the time axis nor the counters.
  const int64_t n = piece.empty() ? 0 : static_cast<int64_t>(piece[0].size());
  if (n == 0) return;
  // The piece's length as whole milliseconds (n * 1000 / samples per second, rounded), then turned
  // into the TDateTime unit through kMSecsPerDay.
  const TDateTime duration = std::llround(static_cast<double>(n) * 1000 / kSamplesPerSecond) / kMSecsPerDay;
  // The first record, and the first one after Restart, ends at the clock time of its save; each
  // later one ends exactly one duration after the previous end, so records abut however late the
  // callback runs.
  const TDateTime end = FLastSaveEnd != 0 ? FLastSaveEnd + duration : FNow();
  int32_t a = 0, b = 0;
  TChSSPointArrOld trend;
  {
    // Copied under the lock so the window can set pressures or add trend points while the record
    // is built and queued.
    std::lock_guard lock(FLock);
    a = FPressureA;
    b = FPressureB;
    trend = FTrend;
  }
  // The record spans end - duration to end and carries the power FPower reports at this moment, or
  // 0 when no source is set.
  auto record = std::make_unique<TEntityEcgData>(-1, piece, TSmintM{}, end, end - duration, b, a,
                                                 FPower ? FPower() : 0, FExamId);
  record->SurePreviewDataCreated();
  // A record the writer does not take is offered again by the storage: nothing here moves before
  // it is taken, so the retry lands in the same place.
  TBackgrDbWrited::Inqueue(std::move(record));
  FLastSaveEnd = end;
  FSavedSamples += n;
  ++FSavedPieces;
  // The trend is stored again with the next record: a failure here must not make the storage offer
  // this piece a second time.
  try {
    TBackgrDbWrited::Inqueue(std::make_unique<TEntityChSSPointArr>(FExamId, std::move(trend)));
  } catch (const std::exception& e) {
    LogException("Тренд ЧСС не сохранен", e);
  }
}

void StopLiveRecording(TEcgSource* source, TBaseEcgStorage& storage, TProgrammObj* program) {
  // Only the first failure is kept for rethrowing; later ones are only logged.
  std::exception_ptr failure;
  const auto step = [&](const char* what, const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      LogException(std::string("Остановка съема ЭКГ: ") + what, e);
      if (!failure) failure = std::current_exception();
    }
  };
  if (source != nullptr) {
    step("источник", [&] { source->Stop(); });
    step("отключение", [&] { source->Disconnect(); });
  }
  step("хранилище", [&] {
    // Collecting stops before the flush, so no new samples arrive after the last hand-over.
    storage.StopEcgCollecting();
    storage.FlushUnsavedData();
  });
  if (program != nullptr) step("программа нагрузок", [&] { program->Stop(); });
  // The writer is closed last, after the storage's flush and the program's last save have queued
  // their records.
  step("запись в БД", [] { TBackgrDbWrited::SureClosed(); });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kv
