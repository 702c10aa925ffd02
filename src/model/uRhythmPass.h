#pragma once
// The examination-wide rhythm pass of a stored examination on a thread of its own, so that the
// window that asked for it goes on working. The thread opens a database connection of its own,
// reads the examination's ECG into a model of its own (the window's model and the samples it
// holds are never touched), runs the pass, stores the list found (committed) and hands it over.
// Cancelled (Cancel or the object's end), the pass stops at the next window of 15 s of ECG and
// stores nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "uChSSAnalyser.h"

namespace kv {

class TExamModel;

class TRhythmPass {
 public:
  // The end of a pass that was not cancelled: the list stored, or why there is none.
  struct TResult {
    bool Ok = false;
    TRhythmPointV Rhythms;
    std::string Error;  // the failure's message when not Ok
  };
  // Both are called on the pass's thread: Progress with the percent done (0..100) whenever it
  // changes, Done once at the end (never after a cancel). Either may be empty.
  using TProgressFn = std::function<void(int percent)>;
  using TDoneFn = std::function<void(const TResult& result)>;

  // Starts the pass of the examination at once. The model the thread reads into is made here, on
  // the calling thread (it takes the filter settings of the configuration). The calling process
  // must have its main connection, whose connection string the thread's own one copies.
  TRhythmPass(int32_t examId, TProgressFn progress, TDoneFn done);
  // Cancels and waits for the thread: it ends within one window of the pass (or the opening of
  // its connection, when that is still under way).
  ~TRhythmPass();
  TRhythmPass(const TRhythmPass&) = delete;
  TRhythmPass& operator=(const TRhythmPass&) = delete;

  // Asks the pass to stop (any thread); it ends by itself soon after, without Done.
  void Cancel() { FCancel = true; }
  bool Cancelled() const { return FCancel; }

  // Called on the pass's thread as it starts and after every window, with the percent done and
  // the pass's cancel flag; tests hold a pass part of the way with it. Empty: none (the default).
  using TWindowGate = std::function<void(int percent, const std::atomic<bool>& cancel)>;
  static void SetWindowGate(TWindowGate gate);

 private:
  void Execute();
  // The pass proper on the thread's connection: true with the list stored, false when cancelled.
  bool AnalyseAndStore(TResult& result);

  const int32_t FExamId;
  TProgressFn FProgress;
  TDoneFn FDone;
  std::unique_ptr<TExamModel> FModel;
  std::atomic<bool> FCancel{false};
  std::thread FThread;
};

}  // namespace kv
