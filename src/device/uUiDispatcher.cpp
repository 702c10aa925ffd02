#include "uUiDispatcher.h"

namespace kv {

TQueuedUiDispatcher::TQueuedUiDispatcher() : FUiThread(std::this_thread::get_id()) {}

void TQueuedUiDispatcher::BindToCurrentThread() {
  std::lock_guard lock(FLock);
  FUiThread = std::this_thread::get_id();
}

bool TQueuedUiDispatcher::IsUiThread() const {
  std::lock_guard lock(FLock);
  return FUiThread == std::this_thread::get_id();
}

void TQueuedUiDispatcher::Invoke(std::function<void()> work) {
  if (IsUiThread()) {
    work();
    return;
  }
  auto call = std::make_shared<TCall>();
  call->Work = std::move(work);
  std::unique_lock lock(FLock);
  FQueue.push_back(call);
  FQueued.notify_all();
  FDone.wait(lock, [&call] { return call->Done; });
  if (call->Error) std::rethrow_exception(call->Error);
}

bool TQueuedUiDispatcher::RunQueued() {
  bool ran = false;
  for (;;) {
    std::shared_ptr<TCall> call;
    {
      std::lock_guard lock(FLock);
      if (FQueue.empty()) return ran;
      call = std::move(FQueue.front());
      FQueue.pop_front();
    }
    // Outside the lock: the work may itself serve the queue (a stop that waits for workers).
    std::exception_ptr error;
    try {
      call->Work();
    } catch (...) {
      error = std::current_exception();
    }
    ran = true;
    std::lock_guard lock(FLock);
    call->Error = error;
    call->Done = true;
    FDone.notify_all();
  }
}

void TQueuedUiDispatcher::ServePending() {
  if (IsUiThread()) RunQueued();
}

bool TQueuedUiDispatcher::WaitAndServe(std::chrono::milliseconds timeout) {
  if (!IsUiThread()) return false;
  {
    std::unique_lock lock(FLock);
    FQueued.wait_for(lock, timeout, [this] { return !FQueue.empty(); });
  }
  return RunQueued();
}

size_t TQueuedUiDispatcher::QueuedCount() const {
  std::lock_guard lock(FLock);
  return FQueue.size();
}

}  // namespace kv
