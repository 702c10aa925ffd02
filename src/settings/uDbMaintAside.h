#pragma once
// The database maintenance (backup, restore, optimisation) away from the window thread: the work
// runs on a thread of its own, which talks to the server through service handles of its own; the
// lines the service reports wait in order until the window takes them. What has to happen on the
// window thread (closing and reopening its connection) is done there before and after the work.
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvDb.h"
#include "uDbSetup.h"

namespace kv {

class TMaintJob {
 public:
  using TWork = std::function<void(TMaintJob& job)>;

  TMaintJob() = default;
  // Waits for work still running: a running backup or restore cannot be stopped halfway.
  ~TMaintJob();
  TMaintJob(const TMaintJob&) = delete;
  TMaintJob& operator=(const TMaintJob&) = delete;

  // Starts the work on a thread of its own (the previous work must have been joined).
  void Start(TWork work);
  // Called on the work's thread after each line and once the work has ended, so that the owner can
  // be woken (a posted event) instead of polling; set before Start.
  void SetOnNews(std::function<void()> onNews) { FOnNews = std::move(onNews); }

  // ---- the work's side ----
  void Say(const std::string& line);
  // Say as a service's line receiver.
  TServiceNotify Notify();
  // Raises the silent abort when a cancel was asked for (the work calls it where stopping is safe).
  void CheckCancel() const;

  // ---- the owner's side ----
  void Cancel() { FCancel = true; }
  bool CancelRequested() const { return FCancel; }
  // The work has ended (its last lines may still wait to be taken).
  bool Finished() const { return FFinished; }
  bool Started() const { return FThread.joinable(); }
  // The lines reported since the last call, in order.
  std::vector<std::string> TakeLines();
  // Once finished: waits for the thread and returns the work's failure (empty on success).
  std::exception_ptr Join();

 private:
  std::thread FThread;
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FFinished{false};
  std::mutex FLock;
  std::vector<std::string> FLines;
  std::exception_ptr FError;
  std::function<void()> FOnNews;
};

// The window thread's connection closed while maintenance replaces its database, opened again
// afterwards (Resume, or at the end of the scope).
class TMainConnPause {
 public:
  // With pause set, closes this thread's connection when it is connected.
  explicit TMainConnPause(bool pause = true);
  ~TMainConnPause();
  TMainConnPause(const TMainConnPause&) = delete;
  TMainConnPause& operator=(const TMainConnPause&) = delete;
  // Opens the connection again (a failure is reported by TKvDb::Open); true when it is open.
  bool Resume();
  bool Paused() const { return FDb != nullptr; }

 private:
  TKvDb* FDb = nullptr;
};

// The works of the three windows, for TMaintJob::Start; location is the main connection's location,
// read on the window thread.
TMaintJob::TWork BackupWork(const std::string& location, const std::string& archive);
TMaintJob::TWork RestoreWork(const TRestorePlan& plan);
// A cancel is honoured between the steps (after the validation and after the backup): the
// database is then left as it was and the archive removed.
TMaintJob::TWork CompressWork(const std::string& location);

}  // namespace kv
