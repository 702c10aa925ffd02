#pragma once
// A live run driven headless as its window drives it: the hand-overs served on the test's thread,
// the run's watchdog and refresh once a second, and its automatic pause taken when it asks for one.
#include <chrono>
#include <memory>
#include <string>

#include "uBicControl.h"
#include "uKVSound.h"
#include "uLiveRun.h"
#include "uUiDispatcher.h"

namespace kv::testing {

class TLiveServing {
 public:
  // The parts of a stress test's run: the ergometer on the pseudo-terminal bicPath, the tones to
  // sink, the hand-overs to the calling thread.
  TLiveRunParts StressParts(const std::string& bicPath, std::unique_ptr<IToneSink> sink) {
    Ui->BindToCurrentThread();
    TLiveRunParts parts;
    parts.Ui = Ui;
    parts.Bic = std::make_unique<TBicControl>(bicPath);
    parts.Sound = std::make_unique<TKVSound>(std::move(sink));
    return parts;
  }
  // Serves the hand-overs for ms milliseconds.
  void Serve(TLiveRun& run, int ms) {
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      Ui->WaitAndServe(20ms);
      if (std::chrono::steady_clock::now() >= FNextRefresh) {
        FNextRefresh = std::chrono::steady_clock::now() + 1s;
        run.Watchdog();
        const TLiveRefresh r = run.Refresh();
        if (r.AutoPause) run.AutoPause();
      }
    }
  }
  std::shared_ptr<TQueuedUiDispatcher> Ui = std::make_shared<TQueuedUiDispatcher>();

 private:
  std::chrono::steady_clock::time_point FNextRefresh{};
};

}  // namespace kv::testing
