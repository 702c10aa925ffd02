/*
 * Runs a loaded stress program in time. A timer calls OnTimer every 200 ms. Each tick closes the
 * period since the last one into the stage, load, pause and total clocks, then goes to the next
 * stage or into rest when the stage time is used up. It fires the save callback at stage ends and
 * at fixed intervals, and pushes power and stage time to the ergometer control at most once a
 * second. Operator commands take the same recursive lock and close the current period first, so
 * time already spent counts under the old state. LoadProgramm or LoadDBProgramm must come before
 * Start, which acts only in psReady.
 */
#include "uProgrammObj.h"

#include <chrono>
#include <cmath>
#include <exception>

#include "uBaseBicControl.h"
#include "uBkThread.h"
#include "uUiDispatcher.h"
#include "kv_log.h"

namespace kv {

std::string ProgramStateText(TProgramState state) {
  switch (state) {
    case psStopped: return "ПН прекращена";
    case psReady: return "ПН готова";
    case psRunning: return "ПН выполняется";
    case psPause: return "ПАУЗА";
    case psRest: return "ОТДЫХ";
  }
  // A value outside the enum gives an empty text.
  return {};
}

void TDispatchedTimer::Start(uint32_t periodMs, std::function<void()> onTick) {
  // A second Start while the thread lives is ignored, so the first onTick stays in force.
  if (FThread.joinable()) return;
  FStop = false;
  FFinished = false;
  FThread = std::thread([this, periodMs, onTick = std::move(onTick)] {
    SetCurrentThreadName("Stress program timer");
    TDelay delay(periodMs);
    while (!FStop) {
      delay.Sleep();
      // FStop is checked again after the sleep, so a Stop issued during it delivers no further
      // tick.
      if (FStop) break;
      try {
        // A throwing tick is logged and the loop goes on, so one failing tick does not end the
        // timer.
        FDispatcher.Invoke(onTick);
      } catch (const std::exception& e) {
        LogException("Таймер программы нагрузок", e);
      }
    }
    // Set last, so Stop's wait loop ends only when no further Invoke can come from this thread.
    FFinished = true;
  });
}

void TDispatchedTimer::Stop() {
  if (!FThread.joinable()) return;
  FStop = true;
  // Usually called on the interface thread, which the timer thread may be waiting for with a
  // tick: the waiting tick is served (the runtime ignores it once stopped) until the thread ends.
  while (!FFinished) {
    // Serving pending calls lets a tick that is blocked in Invoke finish; without it, this thread
    // and the timer thread would wait on each other.
    FDispatcher.ServePending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FThread.join();
}

TProgrammObj::TProgrammObj(std::unique_ptr<IProgramTimer> timer, TTickSource tick)
    : FTimer(std::move(timer)), FTick(tick ? std::move(tick) : TTickSource([] { return GetTickCount(); })) {}

TProgrammObj::~TProgrammObj() {
  try {
    // Stop may throw from the save callback or the ergometer; the destructor logs instead of
    // letting it escape.
    Stop();
  } catch (const std::exception& e) {
    LogException("TProgrammObj", e);
  }
  std::lock_guard lock(FLock);
  // Covers states in which Stop does nothing (ready, stopped) but the timer flag may still be on.
  StopTimer();
}

void TProgrammObj::StartTimer() {
  if (FTimerOn) return;
  // The flag is set even with no timer object, so a caller driving OnTimer by hand still has its
  // periods counted by CloseTimePeriod.
  FTimerOn = true;
  if (FTimer) FTimer->Start(kTickMs, [this] {
    // A tick already queued after StopTimer cleared FTimerOn is dropped here.
    if (FTimerOn) OnTimer();
  });
}

void TProgrammObj::StopTimer() {
  if (!FTimerOn) return;
  FTimerOn = false;
  if (FTimer) FTimer->Stop();
}

void TProgrammObj::LoadDBProgramm(int32_t id) {
  // The state is set first, so a failed load leaves GetInitialized false.
  FState = psStopped;
  TStressProgram p;
  if (!TStressProgramDM::LoadProgram(id, p))
    throw EProgrammObj(
        "ОШИБКА! Загрузка программы нагрузок не удалась.\rВероятно неправильно указан идентификатор "
        "программы в БД.");
  LoadProgramm(p);
}

void TProgrammObj::LoadProgramm(const TStressProgram& program) {
  FProgram = program;
  FState = psReady;
  ClearTime();
}

void TProgrammObj::ClearTime() {
  // In its only shown caller, LoadProgramm, the state is already psReady, so the reset runs and
  // the power starts at 25 W.
  if (FState == psStopped) return;
  FStepIndex = 0;
  FLoadTime = 0;
  FStepElapsed = 0;
  FTotalTime = 0;
  FNextGuiTick = 0;
  FCurrentPower = 25;
}

void TProgrammObj::CloseTimePeriod() {
  const uint32_t now = FTick();
  // A zero FPeriodStart means no period has been opened yet; with the timer off nothing counts, so
  // time before Start is not added.
  if (FPeriodStart != 0 && FTimerOn) {
    // The unsigned difference cast to int32 gives the elapsed milliseconds even when the tick
    // counter wraps between two calls.
    const int32_t diff = static_cast<int32_t>(now - FPeriodStart);
    FSinceSave += diff;
    if (FState != psStopped) FTotalTime += diff;
    // While held, the stage and load clocks stand still, but the total and since-save clocks go
    // on. Example: 200 ms running at 75 W adds 200 to total, stage, load and since-save.
    if (FState == psRunning && !FHold) {
      FStepElapsed += diff;
      // This may draw a new stochastic power here when a refresh is pending.
      if (GetCurrentPower() > 0) FLoadTime += diff;
    }
    if (FState == psPause || FState == psRest) FPauseElapsed += diff;
  }
  FPeriodStart = now;
}

int32_t TProgrammObj::GetCurrentStepTime() const {
  // Pause and rest report a fixed 60 s for display.
  if (FState == psPause || FState == psRest) return 60000;
  if (FProgram.Steps.empty()) return 0;
  // A stochastic program changes power every 30 s, whatever the step times say.
  if (FProgram.Kind == pkStochastic) return kStochasticStepMs;
  if (FStepIndex < 0 || FStepIndex >= static_cast<int>(FProgram.Steps.size())) return 0;
  // Step times are in seconds; the result is in milliseconds.
  return FProgram.Steps[static_cast<size_t>(FStepIndex)].Time * 1000;
}

int32_t TProgrammObj::GetLostStepTime() const {
  if (FState == psRunning) return FStepElapsed;
  if (FState == psPause || FState == psRest) return FPauseElapsed;
  return 0;
}

int32_t TProgrammObj::GetCurrentPower() {
  if (FProgram.Steps.empty()) return 0;
  // The power is cached until something sets FPowerRefresh, so repeated calls within one stage or
  // stochastic slice return the same value.
  if (!FPowerRefresh) return FCurrentPower;
  int32_t p = 0;
  // Pause and rest (the states above running) hold 25 W.
  if (FState > psRunning) {
    p = 25;
  } else if (FProgram.Kind == pkStochastic && FProgram.Steps.size() >= 2) {
    const int32_t mean = FProgram.Steps[0].Power;
    const int32_t maximum = FProgram.Steps[1].Power;
    // A normal draw around the mean, with the mean-to-maximum distance as spread; its absolute
    // value is rounded down to 5 W steps, at least 25 and at most the maximum. Example: mean 100,
    // max 150, draw 137.6 → 138 → 135.
    std::normal_distribution<double> dist(mean, std::abs(maximum - mean));
    p = static_cast<int32_t>(std::nearbyint(std::fabs(dist(FRandom))));
    p = std::max(25, (p / 5) * 5);
    if (p > maximum) p = maximum;
  } else if (FStepIndex >= 0 && FStepIndex < static_cast<int>(FProgram.Steps.size())) {
    p = FProgram.Steps[static_cast<size_t>(FStepIndex)].Power;
  }
  FPowerRefresh = false;
  FCurrentPower = p;
  return p;
}

void TProgrammObj::ExecSaveCallback() {
  if (FOnSave) FOnSave();
  // Interval saves count from here; the ergometer's statistics are logged and cleared at each
  // save.
  FSinceSave = 0;
  if (FBic != nullptr) {
    LogI(FBic->Statistics().BuidTxtDescr());
    FBic->Statistics().Reset();
  }
}

void TProgrammObj::CheckBicObjectState() {
  if (FBic == nullptr) return;
  const uint32_t now = FTick();
  // At most one push a second, unless FBicUpdated was cleared by a stage change, which forces the
  // next push; the unsigned difference stays right across counter wraparound.
  if (FBicUpdated && now - FLastBicTick < 1000) return;
  FBicUpdated = true;
  FLastBicTick = now;
  FBic->Edit();
  FBic->SetSrcPower(GetCurrentPower());
  FBic->ChangeChSS(100, 0, 0);
  FBic->ChangeStepTime(GetCurrentStepTime() / 1000, FStepElapsed / 1000);
  // Private control on and keyboard off hand the load to the program; StopBicObjectControl undoes
  // both.
  FBic->ChangePrivateControl(true);
  FBic->ChangeKeyboardEnabled(false);
  FBic->Post();
}

void TProgrammObj::StopBicObjectControl() {
  if (FBic == nullptr) return;
  FBic->Edit();
  // Mirror of CheckBicObjectState: 25 W, zero stage time, keyboard back to the operator.
  FBic->SetSrcPower(25);
  FBic->ChangeChSS(0, 0, 0);
  FBic->ChangeStepTime(0, 0);
  FBic->ChangePrivateControl(false);
  FBic->ChangeKeyboardEnabled(true);
  FBic->Post();
}

void TProgrammObj::OnTimer() {
  {
    std::lock_guard lock(FLock);
    CloseTimePeriod();
    const uint32_t now = FTick();
    // The GUI is updated at most once a second.
    if (now > FNextGuiTick && FOnUpdateGUI) {
      FOnUpdateGUI(*this);
      FNextGuiTick = now + 1000;
    }
    const int steps = static_cast<int>(FProgram.Steps.size());
    if (FProgram.Kind == pkStandard || FProgram.Kind == pkClassic) {
      if (FState == psRunning) {
        // Interval saves every 180 s only for stages longer than 180 s, since shorter ones save at
        // their end anyway; pause and rest save every 60 s.
        if (GetCurrentStepTime() > kSaveEveryMs && FSinceSave >= kSaveEveryMs) ExecSaveCallback();
      } else if (FState == psPause || FState == psRest) {
        if (FSinceSave >= kRestSaveEveryMs) ExecSaveCallback();
      }
      if (FState != psPause && FState != psRest && FStepIndex < steps && FStepElapsed >= GetCurrentStepTime() &&
          FState == psRunning) {
        ExecSaveCallback();
        FPeriodStart = now;
        FStepElapsed = 0;
        ++FStepIndex;
        if (FStepIndex >= steps) {
          FStepIndex = 0;
          StopBicObjectControl();
          FState = psRest;
          FPauseElapsed = 0;
        }
        FPowerRefresh = true;
      }
    } else if (FProgram.Kind == pkStochastic && FState == psRunning) {
      // Each 30 s slice ends with a power refresh; the program finishes once the load time reaches
      // Steps[0].Time seconds, e.g. 10 min = 600000 ms.
      if (FStepElapsed > GetCurrentStepTime()) {
        const bool finished = !FProgram.Steps.empty() && FLoadTime >= FProgram.Steps[0].Time * 1000;
        if (finished || FSinceSave >= kSaveEveryMs) ExecSaveCallback();
        FPeriodStart = now;
        FStepElapsed = 0;
        if (finished) {
          FStepIndex = 0;
          StopBicObjectControl();
          FState = psRest;
          FPauseElapsed = 0;
        }
        FPowerRefresh = true;
      }
    }
  }
  // Runs after the tick's state changes, so the ergometer gets the new stage's power.
  CheckBicObjectState();
}

void TProgrammObj::Start() {
  std::lock_guard lock(FLock);
  // Only from ready; a Start while running, paused or resting is ignored.
  if (FState != psReady) return;
  ExecSaveCallback();
  // Opens the stage clock at the current index and pushes it to the ergometer at once; the state
  // is still ready, so no save happens there.
  SetStepNumLocked(FStepIndex);
  FState = psRunning;
  StartTimer();
}

void TProgrammObj::Pause() {
  std::lock_guard lock(FLock);
  // Toggles running→pause and pause→running, each closing the period and saving; rest and other
  // states are ignored. The refresh gives 25 W in pause and the stage power again on resume.
  if (FState == psRunning) {
    CloseTimePeriod();
    ExecSaveCallback();
    FPauseElapsed = 0;
    FState = psPause;
    FPowerRefresh = true;
  } else if (FState == psPause) {
    CloseTimePeriod();
    ExecSaveCallback();
    FState = psRunning;
    FPowerRefresh = true;
  }
}

void TProgrammObj::SetStepNum(int index) {
  std::lock_guard lock(FLock);
  SetStepNumLocked(index);
}

void TProgrammObj::SetStepNumLocked(int index) {
  // A stopped state or an out-of-range index is ignored silently.
  if (FState == psStopped || index < 0 || index > static_cast<int>(FProgram.Steps.size()) - 1) return;
  CloseTimePeriod();
  if (FState == psRunning) ExecSaveCallback();
  // The period restarts now, so no time of the old stage is carried into the new one.
  FPeriodStart = FTick();
  FStepElapsed = 0;
  FStepIndex = index;
  FPowerRefresh = true;
  FBicUpdated = false;  // the ergometer hears of the new stage at once
  CheckBicObjectState();
}

void TProgrammObj::SetManualPower(int watts) {
  std::lock_guard lock(FLock);
  // The manual power stays until the next refresh: a stage change, pause, resume or stochastic
  // slice.
  FCurrentPower = watts;
  FPowerRefresh = false;
}

void TProgrammObj::SetHold(bool on) {
  std::lock_guard lock(FLock);
  if (on == FHold) return;
  // The time up to now counts as it was: held or not.
  CloseTimePeriod();
  FHold = on;
  LogI(on ? "ПН: ступень удерживается" : "ПН: ступень больше не удерживается");
}

void TProgrammObj::Stop() {
  std::lock_guard lock(FLock);
  // Acts only from running, pause or rest.
  if (FState != psRunning && FState != psPause && FState != psRest) return;
  CloseTimePeriod();
  // The timer goes first, so no tick runs between the last save and the stop; a tick still pending
  // is skipped because FTimerOn is already false.
  StopTimer();
  // The ergometer is handed back (load off, its keyboard on) and the program stopped whatever the
  // last save does; a failure is reported afterwards, the first one when both fail.
  std::exception_ptr failure;
  try {
    ExecSaveCallback();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    StopBicObjectControl();
  } catch (...) {
    if (failure) {
      try {
        // The second failure is rethrown only to log it; the first one is kept for the caller.
        throw;
      } catch (const std::exception& e) {
        LogException("TProgrammObj.Stop", e);
      } catch (...) {
      }
    } else {
      failure = std::current_exception();
    }
  }
  // Stopped even when a step failed.
  FState = psStopped;
  if (failure) std::rethrow_exception(failure);
}

void TProgrammObj::BuildPowerV(TPowerPointV& points) const {
  // A step curve of power against time in days (seconds / 86400), closed by 0 W at the end.
  // Example: 50 W 180 s and 100 W 120 s give (50, 0), (100, 180/86400), (0, 300/86400).
  points.clear();
  double total = 0;
  for (const TStressProgramStep& s : FProgram.Steps) {
    points.push_back({s.Power, total / 86400.0});
    total += s.Time;
  }
  points.push_back({0, total / 86400.0});
}

}  // namespace kv
