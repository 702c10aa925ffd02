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
  {
    std::lock_guard lock(FLock);
    FQueue.push_back(call);
    FQueued.notify_all();
  }
  // Queued first, then the wake-up: whoever serves first (the wake-up or a waiting stop) finds it.
  OnQueued();
  std::unique_lock lock(FLock);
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
    // Every reference of this thread to the call and its exception goes under the lock, before the
    // worker, woken, takes them over.
    std::lock_guard lock(FLock);
    call->Error = std::move(error);
    call->Done = true;
    call.reset();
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
