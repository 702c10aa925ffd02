#pragma once
// The background database writer: one thread with a database connection of its own that stores
// the entities a recording produces (ECG pieces, heart-rate trends, markers, reports) without
// holding up acquisition or the screen, and answers the report module's two read requests. With
// no writer running the same operations run at once on the calling thread.
//
// Nothing handed over is dropped quietly: a save that fails (the server gone, a full disk) is rolled
// back, logged and tried again with the connection reopened, and the entities wait in order. A
// record is committed as soon as it is stored, so a crash loses at most what still waited.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dbEntities.h"

namespace kv {

class TBackgrDbWrited {
 public:
  // Creates and starts the writer unless one runs. A main-thread connection to a local database is
  // closed while the writer runs (one engine, one writer of the file) and opened again after it.
  static void SureOpened();
  // Stores everything queued, then ends the writer. Entities that still cannot be stored after
  // kDrainTimeoutMs of retrying are reported (logged and shown) and counted in the result.
  static int SureClosed();
  static bool Running();

  // Hands an entity over for storing (the writer owns it from now on); without a writer it is
  // stored at once on the calling thread.
  static void Inqueue(IEntity entity);
  // Runs a request on the writer and waits up to 5 s for its answer ("Command %s failed" after).
  static ICmd ExecCmd(ICmd request);

  // The store and answer steps on the calling thread's connection.
  static void Save(IEntity entity);
  static ICmd Cmd(ICmd request);

  // Called on the writer thread after each entity has been committed (tests, progress).
  static void SetOnSaved(std::function<void(const TEntityBase&)> onSaved);

  static constexpr int kCmdTimeoutMs = 5000;
  static constexpr int kDrainTimeoutMs = 30000;
  static constexpr int kRetryFirstMs = 250;
  static constexpr int kRetryMaxMs = 5000;

  ~TBackgrDbWrited();

 private:
  TBackgrDbWrited();
  void Execute();
  // Ends the thread after the queue has drained (or the drain time is over); returns how many
  // entities could not be stored.
  int Stop();
  // Stores one entity on the calling thread's connection without taking it over.
  static void SaveOne(TEntityBase& entity);

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<IEntity> FPending;
  ICmd FRequest;
  ICmd FAnswer;
  std::string FAnswerError;
  bool FAnswerReady = false;
  std::atomic<bool> FTerminated{false};
  bool FReopenMainConnection = false;
  int FUnsaved = 0;
  std::thread FThread;
};

}  // namespace kv
