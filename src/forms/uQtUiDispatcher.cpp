#include "uQtUiDispatcher.h"

#include <QMetaObject>

namespace kv {

TQtUiDispatcher::TQtUiDispatcher() : FContext(std::make_unique<QObject>()), FUiThread(std::this_thread::get_id()) {}

TQtUiDispatcher::~TQtUiDispatcher() = default;

void TQtUiDispatcher::Invoke(std::function<void()> work) {
  if (IsUiThread()) {
    work();
    return;
  }
  auto call = std::make_shared<TCall>();
  call->Work = std::move(work);
  {
    std::lock_guard lock(FLock);
    FQueue.push_back(call);
  }
  // Queued first, then the wake-up: whoever serves first (the wake-up or a waiting stop) finds it.
  QMetaObject::invokeMethod(FContext.get(), [this] { RunQueued(); }, Qt::QueuedConnection);
  std::unique_lock lock(FLock);
  FDone.wait(lock, [&call] { return call->Done; });
  if (call->Error) std::rethrow_exception(call->Error);
}

void TQtUiDispatcher::RunQueued() {
  for (;;) {
    std::shared_ptr<TCall> call;
    {
      std::lock_guard lock(FLock);
      if (FQueue.empty()) return;
      call = std::move(FQueue.front());
      FQueue.pop_front();
    }
    // Outside the lock: the work may itself wait for workers and serve the queue.
    std::exception_ptr error;
    try {
      call->Work();
    } catch (...) {
      error = std::current_exception();
    }
    // Every reference of this thread to the call and its exception goes under the lock, before the
    // worker, woken, takes them over.
    std::lock_guard lock(FLock);
    call->Error = std::move(error);
    call->Done = true;
    call.reset();
    FDone.notify_all();
  }
}

void TQtUiDispatcher::ServePending() {
  if (IsUiThread()) RunQueued();
}

size_t TQtUiDispatcher::QueuedCount() const {
  std::lock_guard lock(FLock);
  return FQueue.size();
}

}  // namespace kv
