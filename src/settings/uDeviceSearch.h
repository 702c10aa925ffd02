#pragma once
// The device searches of the settings window, run on a thread of their own so that the window
// stays responsive while every serial port is probed. Nothing is written to the configuration:
// the window stores what was found when it is closed with OK.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "uBicControlFactory.h"
#include "uEcgSourceFactory.h"

namespace kv {

// One piece of work on its own thread with a cancel flag and a progress text. The owner polls
// Finished/TakeResult from its own thread; the destructor cancels and waits.
template <class TResult>
class TBackgroundJob {
 public:
  using TProgress = std::function<void(const std::string& text)>;
  using TWork = std::function<TResult(const std::atomic<bool>& cancel, const TProgress& progress)>;

  TBackgroundJob() = default;
  ~TBackgroundJob() { Wait(true); }
  TBackgroundJob(const TBackgroundJob&) = delete;
  TBackgroundJob& operator=(const TBackgroundJob&) = delete;

  // Starts the work; a job still running is cancelled and waited for first.
  void Start(TWork work) {
    Wait(true);
    FCancel = false;
    FFinished = false;
    {
      std::lock_guard<std::mutex> g(FLock);
      FResult.reset();
      FProgress.clear();
    }
    FRunning = true;
    FThread = std::thread([this, w = std::move(work)] {
      TResult r = w(FCancel, [this](const std::string& text) {
        std::lock_guard<std::mutex> g(FLock);
        FProgress = text;
      });
      {
        std::lock_guard<std::mutex> g(FLock);
        FResult = std::move(r);
      }
      FFinished = true;
    });
  }
  void Cancel() { FCancel = true; }
  bool Running() const { return FRunning && !FFinished; }
  bool CancelRequested() const { return FCancel; }
  std::string Progress() const {
    std::lock_guard<std::mutex> g(FLock);
    return FProgress;
  }
  // The result once the work has ended (the thread is joined); empty while it runs.
  std::optional<TResult> TakeResult() {
    if (!FRunning || !FFinished) return std::nullopt;
    Wait(false);
    std::lock_guard<std::mutex> g(FLock);
    return std::exchange(FResult, std::nullopt);
  }

 private:
  void Wait(bool cancel) {
    if (cancel) FCancel = true;
    if (FThread.joinable()) FThread.join();
    FRunning = false;
  }

  std::thread FThread;
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FFinished{false};
  bool FRunning = false;  // owner's thread only
  mutable std::mutex FLock;
  std::optional<TResult> FResult;
  std::string FProgress;
};

// The electrocardiograph search of the window: the given kind and port first, then every serial
// port, then USB (TEcgSourceFactory::FindEcgDevice).
TEcgSearchResult SearchEcgForOptions(const std::string& kind, const std::string& port,
                                     const std::atomic<bool>& cancel,
                                     const std::function<void(const std::string&)>& progress);

// The ergometer search of the window, with its log lines: "Поиск велоэргометра..", then
// "Обнаружен велоэргометр [%s], порт подключения [%s]" or the warning "Велоэргометр не обнаружен".
// A search that raises is logged ("Поиск велоэргометра") and reported as not found.
struct TBicSearchResult {
  TBicControlFactory::TFound found;
  std::string nameLine;   // the message, or "Велоэргометр не обнаружен"
  std::string stateLine;  // "Порт подключения [%s]", or empty
};
TBicSearchResult SearchBicForOptions(int configuredType, const std::atomic<bool>& cancel,
                                     const std::function<void(const std::string&)>& progress);

using TEcgSearchJob = TBackgroundJob<TEcgSearchResult>;
using TBicSearchJob = TBackgroundJob<TBicSearchResult>;

}  // namespace kv
