#pragma once
// The program's hand-over of work to the user-interface thread over Qt's event loop. A worker's
// Invoke queues the work, posts a wake-up to the event loop and waits until the work ran. The queue
// is served by the wake-up and by ServePending, which the user-interface thread calls while it waits
// for workers (a stop): so a worker waiting in Invoke never blocks that stop, as a blocking queued
// connection would.
#include <QObject>
#include <memory>

#include "uUiDispatcher.h"

namespace kv {

class TQtUiDispatcher : public TQueuedUiDispatcher {
 public:
  // Serves on the calling thread, which must run the Qt event loop (the user-interface thread).
  TQtUiDispatcher();
  // Every Invoke must have returned: the owner stops its workers first.
  ~TQtUiDispatcher() override;

 protected:
  void OnQueued() override;

 private:
  std::unique_ptr<QObject> FContext;  // the wake-ups are delivered to it, on the user-interface thread
};

}  // namespace kv
