#pragma once
// The program's hand-over of work to the user-interface thread over Qt's event loop. A worker's
// Invoke queues the work, posts a wake-up to the event loop and waits until the work ran. The queue
// is served by the wake-up and by ServePending, which the user-interface thread calls while it waits
// for workers (a stop): so a worker waiting in Invoke never blocks that stop, as a blocking queued
// connection would.
#include <QObject>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "uUiDispatcher.h"

namespace kv {

class TQtUiDispatcher : public IUiDispatcher {
 public:
  // Serves on the calling thread, which must run the Qt event loop (the user-interface thread).
  TQtUiDispatcher();
  // Every Invoke must have returned: the owner stops its workers first.
  ~TQtUiDispatcher() override;

  bool IsUiThread() const { return std::this_thread::get_id() == FUiThread; }
  void Invoke(std::function<void()> work) override;
  void ServePending() override;
  size_t QueuedCount() const;

 private:
  struct TCall {
    std::function<void()> Work;
    bool Done = false;
    std::exception_ptr Error;
  };
  void RunQueued();

  std::unique_ptr<QObject> FContext;  // the wake-ups are delivered to it, on the user-interface thread
  const std::thread::id FUiThread;
  mutable std::mutex FLock;
  std::condition_variable FDone;
  std::deque<std::shared_ptr<TCall>> FQueue;
};

}  // namespace kv
