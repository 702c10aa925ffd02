#pragma once
// Synchronous hand-over of work from a worker thread to the user-interface thread. The live
// storage saves its pieces and reports its snapshots through it, so it needs no window toolkit:
// the program plugs in its own implementation over the toolkit's event loop; headless programs and
// the tests use TQueuedUiDispatcher served by a thread of their choosing.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kv {

class IUiDispatcher {
 public:
  virtual ~IUiDispatcher() = default;
  // Runs work on the user-interface thread and returns after it ran; an exception it raised is
  // raised again here. Called on the user-interface thread itself, runs work at once.
  virtual void Invoke(std::function<void()> work) = 0;
  // Called by the user-interface thread while it waits for workers (instead of its event loop):
  // runs the hand-overs queued so far. On any other thread it returns at once.
  virtual void ServePending() = 0;
};

// A queue served by one thread: the one that created it or last called BindToCurrentThread.
// That thread runs the queued work in ServePending or WaitAndServe, in the order of the Invoke calls.
class TQueuedUiDispatcher : public IUiDispatcher {
 public:
  TQueuedUiDispatcher();
  // Every Invoke must have returned: the owner stops its workers first.
  ~TQueuedUiDispatcher() override = default;

  void BindToCurrentThread();
  bool IsUiThread() const;

  void Invoke(std::function<void()> work) override;
  void ServePending() override;
  // Serving thread: waits up to timeout for work, then runs everything queued. True when
  // something ran; false at once on another thread.
  bool WaitAndServe(std::chrono::milliseconds timeout);
  // Hand-overs queued and not yet taken up.
  size_t QueuedCount() const;

 protected:
  // Called on the worker's thread after its work was queued, before it waits: an event loop's
  // implementation posts itself a wake-up here that serves the queue.
  virtual void OnQueued() {}
  // Runs everything queued, in order, on the calling thread. True when something ran.
  bool RunQueued();

 private:
  struct TCall {
    std::function<void()> Work;
    bool Done = false;
    std::exception_ptr Error;
  };

  mutable std::mutex FLock;
  std::condition_variable FQueued;
  std::condition_variable FDone;
  std::deque<std::shared_ptr<TCall>> FQueue;
  std::thread::id FUiThread;
};

}  // namespace kv
