#pragma once
// The runtime of one stress program during a live stress test: the stage clock, the save points
// and the ergometer's commands. Its logic runs on the user-interface thread: a 200 ms timer hands
// each tick over synchronously, and the operator's commands come from there too; a lock keeps a
// tick and a command apart all the same.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <atomic>

#include "dmStressProgram.h"
#include "kv_datetime.h"
#include "kv_exceptions.h"
#include "kv_types.h"

namespace kv {

class TBaseBicControl;
class IUiDispatcher;

enum TProgramState : uint8_t { psStopped = 0, psReady = 1, psRunning = 2, psPause = 3, psRest = 4 };
// The text the live window shows for a state.
std::string ProgramStateText(TProgramState state);


class EProgrammObj : public EKvException {
 public:
  using EKvException::EKvException;
  const char* ClassName() const noexcept override { return "EProgrammObj"; }
};

// The periodic timer behind the runtime: calls onTick every periodMs until stopped.
class IProgramTimer {
 public:
  virtual ~IProgramTimer() = default;
  virtual void Start(uint32_t periodMs, std::function<void()> onTick) = 0;
  virtual void Stop() = 0;
  virtual bool Running() const = 0;
};

// A timer thread that hands every tick to the user-interface thread and waits for it to run.
class TDispatchedTimer : public IProgramTimer {
 public:
  explicit TDispatchedTimer(IUiDispatcher& dispatcher) : FDispatcher(dispatcher) {}
  ~TDispatchedTimer() override { Stop(); }
  void Start(uint32_t periodMs, std::function<void()> onTick) override;
  void Stop() override;
  bool Running() const override { return FThread.joinable(); }

 private:
  IUiDispatcher& FDispatcher;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FFinished{false};
};

class TProgrammObj {
 public:
  using TTickSource = std::function<uint32_t()>;

  // timer: the periodic timer (none: the caller drives OnTimer itself, as the tests do);
  // tick: the millisecond clock (GetTickCount by default).
  explicit TProgrammObj(std::unique_ptr<IProgramTimer> timer = nullptr, TTickSource tick = {});
  ~TProgrammObj();
  TProgrammObj(const TProgrammObj&) = delete;
  TProgrammObj& operator=(const TProgrammObj&) = delete;

  void AssignSaveCallback(std::function<void()> onSave) { FOnSave = std::move(onSave); }
  void AssignUpdateGUICallback(std::function<void(TProgrammObj&)> onUpdate) { FOnUpdateGUI = std::move(onUpdate); }
  void AssignBicObject(TBaseBicControl* control) { FBic = control; }
  // Random numbers of the stochastic programs (tests fix the seed).
  void SeedRandom(uint32_t seed) { FRandom.seed(seed); }

  void LoadDBProgramm(int32_t id);
  // The same with a program in hand (a program not stored, the tests).
  void LoadProgramm(const TStressProgram& program);

  void Start();
  void Pause();
  void Stop();
  void SetStepNum(int index);
  void SetManualPower(int watts);
  // Holds the load where it is: while held, a running program's stage and load clocks stand still,
  // so it never goes on to the next (higher) stage or power by itself; the total time, the saves and
  // the ergometer at the current power go on. The live window holds it while no ECG arrives.
  void SetHold(bool on);
  bool Held() const { return FHold; }
  // One timer tick (the timer calls it on the user-interface thread).
  void OnTimer();

  bool GetInitialized() const { return FState != psStopped; }
  const TStressProgram& GetStressProgram() const { return FProgram; }
  int GetProgramLength() const { return static_cast<int>(FProgram.Steps.size()); }
  int32_t GetCurrentStepTime() const;
  int32_t GetLostStepTime() const;
  int32_t GetCurrentPower();
  void BuildPowerV(TPowerPointV& points) const;

  TProgramState State() const { return FState; }
  int StepIndex() const { return FStepIndex; }
  int32_t TotalTime() const { return FTotalTime; }
  int32_t LoadTime() const { return FLoadTime; }
  bool TimerRunning() const { return FTimerOn; }

  static constexpr uint32_t kTickMs = 200;
  static constexpr int32_t kSaveEveryMs = 180000;
  static constexpr int32_t kRestSaveEveryMs = 60000;
  static constexpr int32_t kStochasticStepMs = 30000;

 private:
  void CloseTimePeriod();
  void ClearTime();
  void ExecSaveCallback();
  void CheckBicObjectState();
  void StopBicObjectControl();
  void StartTimer();
  void StopTimer();
  void SetStepNumLocked(int index);

  std::unique_ptr<IProgramTimer> FTimer;
  TTickSource FTick;
  bool FTimerOn = false;
  std::function<void()> FOnSave;
  std::function<void(TProgrammObj&)> FOnUpdateGUI;
  TStressProgram FProgram;
  int FStepIndex = 0;
  uint32_t FPeriodStart = 0;
  int32_t FStepElapsed = 0;
  int32_t FPauseElapsed = 0;
  int32_t FSinceSave = 0;
  int32_t FTotalTime = 0;
  uint32_t FNextGuiTick = 0;
  int32_t FLoadTime = 0;
  TBaseBicControl* FBic = nullptr;
  bool FPowerRefresh = true;
  bool FHold = false;
  int32_t FCurrentPower = 25;
  std::recursive_mutex FLock;
  TProgramState FState = psStopped;
  uint32_t FLastBicTick = 0;
  bool FBicUpdated = false;
  std::mt19937 FRandom{std::random_device{}()};
};

}  // namespace kv
