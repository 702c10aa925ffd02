/*
 * Drives the examination sound from the worker thread. Each call of Tick sleeps one 10 ms pass and
 * then plays at most one of the alarm, the next-stage signal or a beat click, reading the shared
 * flags under FLock through Read and Write. The setters, called from other threads, only change
 * those flags. FNextBeat, the sink and the clock are touched by the thread alone.
 */
#include "uKVSound.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace kv {

namespace {

constexpr uint32_t kPassMs = 10;
constexpr uint32_t kSignalPauseMs = 50;
constexpr uint32_t kQuietAfterSignalMs = 3000;
constexpr int32_t kMaxChSS = 250;

}  // namespace

TKVSound::TKVSound()
    : TKVSound(std::make_unique<TToneOutput>("default", TToneOutput::ToneLogFromEnvironment())) {}

TKVSound::TKVSound(std::unique_ptr<IToneSink> sink, TDelay::TTickSource tick, TDelay::TSleeper sleep)
    : FSink(std::move(sink)), FTick(std::move(tick)), FSleep(std::move(sleep)) {
  if (!FTick) FTick = &GetTickCount;
  if (!FSleep) FSleep = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // Putting the first beat 3 s ahead keeps clicks from sounding right after creation, even when a
  // rate is set at once.
  FNextBeat = FTick() + kQuietAfterSignalMs;
  FThread = std::make_unique<TBkThread>(
      kThreadName, nullptr, [this] { Tick(); }, nullptr);
}

TKVSound::~TKVSound() {
  SetChSSEnabled(false);
  SetServEnabled(false);
  FThread->Terminate();
  FThread->WaitFor();
}

void TKVSound::SetChSS(int32_t value) {
  Write(FChSS, value);
}
int32_t TKVSound::GetChSS() const {
  return Read(FChSS);
}
void TKVSound::SetAlarm(bool value) {
  Write(FAlarm, value);
}
bool TKVSound::GetAlarm() const {
  return Read(FAlarm);
}
void TKVSound::SetNextStage(bool value) {
  Write(FNextStage, value);
}
bool TKVSound::GetNextStage() const {
  return Read(FNextStage);
}
void TKVSound::SetEnabled(bool value) {
  Write(FEnabled, value);
}
bool TKVSound::GetEnabled() const {
  return Read(FEnabled);
}
void TKVSound::SetChSSEnabled(bool value) {
  Write(FChSSEnabled, value);
}
bool TKVSound::GetChSSEnabled() const {
  return Read(FChSSEnabled);
}
void TKVSound::SetServEnabled(bool value) {
  Write(FServEnabled, value);
}
bool TKVSound::GetServEnabled() const {
  return Read(FServEnabled);
}

void TKVSound::Tone(int frequencyHz, int durationMs) {
  FSink->PlayTone(frequencyHz, durationMs);
  FSleep(static_cast<uint32_t>(durationMs));
}

void TKVSound::Tick() {
  FSleep(kPassMs);
  if (!GetEnabled()) return;
  if (GetServEnabled()) {
    if (GetAlarm()) {
      Tone(4000, 5);
      FSleep(kSignalPauseMs);
      Tone(4000, 5);
      FSleep(kSignalPauseMs);
      Tone(4000, 5);
      SetAlarm(false);
      FNextBeat = FTick() + kQuietAfterSignalMs;
      return;
    }
    if (GetNextStage()) {
      Tone(3000, 10);
      FSleep(kSignalPauseMs);
      Tone(2000, 20);
      SetNextStage(false);
      FNextBeat = FTick() + kQuietAfterSignalMs;
      return;
    }
  }
  const int32_t chss = GetChSS();
  if (!GetChSSEnabled() || chss < 1 || chss > kMaxChSS) return;
  const uint32_t now = FTick();
  // The signed difference keeps this comparison right across a wrap of the 32-bit tick count: now
  // 5 just after wrapping and FNextBeat 0xFFFFFFF0 give 21, so the beat is due.
  if (static_cast<int32_t>(now - FNextBeat) <= 0) return;
  // At 72 per minute the next beat comes 60000 / 72 = 833.3 ms later, rounded to 833 ms.
  FNextBeat = now + static_cast<uint32_t>(std::lround(60000.0 / chss));
  Tone(3100, 10);
}

}  // namespace kv
