#include "uEcgSource.h"

namespace kv {

TEcgSource::~TEcgSource() {
  // Derived sources stop their thread in their own destructors (it calls their ThreadProcTact);
  // this is the last guard.
  FThread.reset();
}

void TEcgSource::ReadThreadStart() {
  if (FThread) return;
  // A source just started has its full grace period before the watchdog judges it.
  OnDataReceived();
  FThread = std::make_unique<TBkThread>(kThreadName, nullptr, [this] { ThreadProcTact(); }, nullptr);
  FThread->SetPriority(TThreadPriority::Highest);
}

void TEcgSource::ReadThreadStop() {
  if (FThread) {
    FThread->Terminate();
    FThread->WaitFor();
    FThread.reset();
  }
  SetCallback(nullptr, nullptr);
}

void TEcgSource::OnDataReceived() {
  const uint32_t now = GetTickCount();
  std::lock_guard lock(FDataLock);
  FLastDataTick = now;
}

bool TEcgSource::IsAlive() const { return IsAliveAt(GetTickCount()); }

bool TEcgSource::IsAliveAt(uint32_t nowTick) const {
  if (!IsConnected()) return false;
  std::lock_guard lock(FDataLock);
  return nowTick - FLastDataTick <= kAliveTimeoutMs;
}

uint32_t TEcgSource::GetLastDataTick() const {
  std::lock_guard lock(FDataLock);
  return FLastDataTick;
}

void TEcgSource::SetCallback(TEcgDataCallback callback, void* context) {
  std::lock_guard lock(FCallbackLock);
  FCallback = callback;
  FContext = context;
}

void TEcgSource::Deliver(const TSmintM& block) {
  std::lock_guard lock(FCallbackLock);
  if (FCallback) FCallback(FContext, block);
}

TSmintM TEcgSource::MakeBlock() { return TSmintM(kLeadCount, TSmintV(kBlockSamples, 0)); }

}  // namespace kv
