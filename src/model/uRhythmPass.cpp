#include "uRhythmPass.h"

#include <algorithm>
#include <mutex>

#include "dmExam.h"
#include "kvDb.h"
#include "kv_log.h"
#include "uBkThread.h"
#include "uExamModel.h"

namespace kv {

namespace {

constexpr const char* kWhat = "Поиск нарушений ритма";

struct TGateHolder {
  std::mutex Lock;
  TRhythmPass::TWindowGate Gate;
};

TGateHolder& GateHolder() {
  static TGateHolder holder;
  return holder;
}

TRhythmPass::TWindowGate CurrentGate() {
  std::lock_guard<std::mutex> g(GateHolder().Lock);
  return GateHolder().Gate;
}

// The model's progress (the fraction done after every window) as whole percents, told only when
// they change; then the gate of the tests.
class TPercentProgress : public IProgress {
 public:
  TPercentProgress(const TRhythmPass::TProgressFn& progress, const std::atomic<bool>& cancel)
      : FProgress(progress), FCancel(cancel), FGate(CurrentGate()) {}
  void Start(const std::string& text, double fraction) override { Update(text, fraction); }
  void Update(const std::string&, double fraction) override {
    const int percent = std::clamp(static_cast<int>(fraction * 100), 0, 100);
    if (percent != FLast && FProgress) FProgress(percent);
    FLast = percent;
    if (FGate) FGate(percent, FCancel);
  }
  void Finish() override {}

 private:
  const TRhythmPass::TProgressFn& FProgress;
  const std::atomic<bool>& FCancel;
  const TRhythmPass::TWindowGate FGate;
  int FLast = -1;
};

}  // namespace

void TRhythmPass::SetWindowGate(TWindowGate gate) {
  std::lock_guard<std::mutex> g(GateHolder().Lock);
  GateHolder().Gate = std::move(gate);
}

TRhythmPass::TRhythmPass(int32_t examId, TProgressFn progress, TDoneFn done)
    : FExamId(examId), FProgress(std::move(progress)), FDone(std::move(done)), FModel(std::make_unique<TExamModel>()) {
  FModel->SetIsLive(false);
  FModel->GetGUIModel().SetIsRealTime(false);
  FThread = std::thread([this] { Execute(); });
}

TRhythmPass::~TRhythmPass() {
  Cancel();
  if (FThread.joinable()) FThread.join();
}

void TRhythmPass::Execute() {
  // At the usual priority: the window's thread waits for this one when it closes.
  SetCurrentThreadName("Rhythm pass");
  TResult result;
  bool ended = true;
  try {
    ended = AnalyseAndStore(result);
  } catch (const std::exception& e) {
    result.Error = e.what();
  } catch (...) {
    result.Error = "Неизвестная ошибка";
  }
  // The samples read go now, not with the window.
  FModel.reset();
  if (!ended) {
    LogI(std::string(kWhat) + " прерван");
    return;
  }
  if (!result.Ok && (FCancel || !FDone)) {
    // Nobody waits for the result any more: the failure is only logged.
    LogE(std::string(kWhat) + ": " + result.Error);
    return;
  }
  if (!FDone) return;
  try {
    FDone(result);
  } catch (const std::exception& e) {
    LogException(kWhat, e);
  } catch (...) {
    LogE(std::string(kWhat) + ": неизвестная ошибка при передаче результата");
  }
}

bool TRhythmPass::AnalyseAndStore(TResult& result) {
  TThreadConnScope connection;
  if (FCancel) return false;
  FModel->Init(FExamId);
  TPercentProgress progress(FProgress, FCancel);
  FModel->SetProgress(&progress);
  const bool complete = FModel->AnalyseRhythms([this] { return FCancel.load(); });
  FModel->SetProgress(nullptr);
  if (!complete || FCancel) return false;
  result.Rhythms = FModel->GetRhythms();
  TExamDM::Update(FExamId, result.Rhythms);  // committed there
  result.Ok = true;
  return true;
}

}  // namespace kv
