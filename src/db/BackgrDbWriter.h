#pragma once
// The background database writer: one thread with a database connection of its own that stores
// the entities a recording produces (ECG pieces, heart-rate trends, markers, reports) without
// holding up acquisition or the screen, and answers the report module's two read requests. With
// no writer running the same operations run at once on the calling thread.
//
// Nothing handed over is dropped quietly: a save that fails (the server gone, a full disk) is rolled
// back, logged and tried again with the connection reopened, and the entities wait in order. A
// record is committed as soon as it is stored, so a crash loses at most what still waited.
// An entity the database refuses for good (a constraint it breaks: a marker or a piece of an
// examination deleted meanwhile, a report for a deleted patient; a class the writer cannot store)
// is reported, set aside and counted, and the entities behind it are stored.
//
// The queue lock is held for pushes, pops and the request slot only; every database call (saves,
// requests, reconnecting) runs without it, so Inqueue never waits for the database and ExecCmd
// gives up after 5 s whatever the server does.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dbEntities.h"

namespace Firebird {
class IAttachment;
}

namespace kv {

class TKvDb;

// What the writer is doing, for a recording window to show (and warn at once when nothing is being
// stored).
struct TWriterState {
  bool Running = false;   // a writer exists
  int Pending = 0;        // handed over, not stored yet (waiting or being stored)
  int Refused = 0;        // refused by the database for good and set aside
  int64_t Saved = 0;      // stored by this writer
  // The last try failed for a reason that may pass (server gone, full disk), or the current one has
  // waited for the database longer than kStalledMs.
  bool Failing = false;
  std::string LastError;  // text of the latest failure or refusal; empty while none happened
};

class TBackgrDbWrited {
 public:
  // Creates and starts the writer unless one runs. A main-thread connection to a local database is
  // closed while the writer runs (one engine, one writer of the file) and opened again after it.
  static void SureOpened();
  // Stores everything queued, then ends the writer. Returns how many entities were not stored:
  // those refused for good, and those that still could not be stored after kDrainTimeoutMs of
  // retrying (reported, logged and shown, here).
  static int SureClosed();
  static bool Running();
  // Thread-safe and never waits for the database.
  static TWriterState GetState();

  // Hands an entity over for storing (the writer owns it from now on); without a writer it is
  // stored at once on the calling thread. With a writer it only takes the queue lock for a push.
  static void Inqueue(IEntity entity);
  // Runs a request on the writer and waits up to 5 s for its answer ("Command %s failed" after).
  static ICmd ExecCmd(ICmd request);

  // The store and answer steps on the calling thread's connection.
  static void Save(IEntity entity);
  static ICmd Cmd(ICmd request);

  // Called on the writer thread after each entity has been committed (tests, progress).
  static void SetOnSaved(std::function<void(const TEntityBase&)> onSaved);

  // True when a failure of e will happen again on every try (the database refuses the data, or
  // the writer cannot store the class), false when it may pass (connection, server, disk, locks).
  static bool IsPermanentRefusal(const std::exception& e);

  static constexpr int kCmdTimeoutMs = 5000;
  static constexpr int kDrainTimeoutMs = 30000;
  static constexpr int kRetryFirstMs = 250;
  static constexpr int kRetryMaxMs = 5000;
  static constexpr int kStalledMs = 10000;
  // SureClosed waits this much longer than kDrainTimeoutMs for a database call that does not come
  // back (a frozen server), then aborts the writer's connection.
  static constexpr int kAbortGraceMs = 5000;
  // A (re)connection of the writer to a server that does not accept it is given up after this many
  // seconds (a connection being made cannot be aborted from outside).
  static constexpr int kConnectTimeoutS = 5;

  ~TBackgrDbWrited();

 private:
  TBackgrDbWrited();
  void Execute();
  // Ends the thread after the queue has drained (or the drain time is over); returns how many
  // entities could not be stored.
  int Stop();
  // Stores one entity on the calling thread's connection without taking it over.
  static void SaveOne(TEntityBase& entity);
  // Serves a request taken from the slot (no lock held) and publishes its answer if still awaited.
  void Serve(ICmd request, uint64_t seq, TKvDb* conn, std::unique_lock<std::mutex>& lock);
  void Refuse(IEntity entity, const std::exception& e);
  // Runs call on the writer thread's connection, connecting it first; while it runs, Stop may
  // abort the connection.
  void CallOnConnection(TKvDb* conn, const std::function<void()>& call);
  void BeginCall(TKvDb& conn);
  void EndCall();

  // FLock guards everything below up to FThread; it is never held during a database call.
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<IEntity> FPending;   // oldest first; the front stays here while it is being stored
  std::vector<IEntity> FRefused;  // set aside, freed with the writer
  ICmd FRequest;
  uint64_t FRequestSeq = 0;       // number of the latest request put into the slot
  ICmd FAnswer;
  uint64_t FAnswerSeq = 0;        // the request FAnswer / FAnswerError belong to
  std::string FAnswerError;
  bool FTerminated = false;
  // Set with FTerminated: after this moment no new try is started, whatever is left stays unsaved.
  std::chrono::steady_clock::time_point FDrainUntil{};
  int64_t FSaved = 0;
  bool FFailing = false;
  std::string FLastError;
  std::chrono::steady_clock::time_point FBusySince{};  // start of the current database call, or 0
  Firebird::IAttachment* FBusyAttachment = nullptr;     // its connection (a reference of its own)
  bool FEnded = false;                                  // the writer left its loop
  int FUnsaved = 0;
  bool FReopenMainConnection = false;
  std::thread FThread;
};

}  // namespace kv
