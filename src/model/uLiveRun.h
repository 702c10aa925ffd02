#pragma once
// The recording of one examination, from the device tests to the operator's STOP, apart from its
// window: the electrocardiograph and the ergometer, the live storage and the way it is stored, the
// stress program, the reference snapshot, the operator's commands (pressure, marker, calming, load)
// and the once-a-second refresh with its alarms, pressure prompt, sounds and trend points. Runs
// on the user-interface thread; the storage and the program hand their work over to it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "uBaseBicControl.h"
#include "uEcgRetry.h"
#include "uEcgSource.h"
#include "uKVSound.h"
#include "uLiveAlarms.h"
#include "uLiveSaver.h"
#include "uLiveStrip.h"
#include "uPhoto.h"
#include "uProgrammObj.h"

namespace kv {

class IUiDispatcher;
class TBaseEcgStorage;
class TExamModel;

// The devices and helpers a run works with; whatever is left empty is made as the configuration
// says (tests hand in their own).
struct TLiveRunParts {
  std::shared_ptr<IUiDispatcher> Ui;
  std::unique_ptr<TEcgSource> Source;
  std::unique_ptr<TBaseBicControl> Bic;
  std::unique_ptr<IProgramTimer> Timer;  // the program's 200 ms tick
  std::unique_ptr<TKVSound> Sound;
  std::function<int64_t()> Clock;  // monotonic milliseconds
};

// What one refresh found for the window: the strip's values and what to do about them.
struct TLiveRefresh {
  TLiveStripValues Strip;
  bool AutoPause = false;       // the load should go to recovery now (heart rate too high)
  bool PromptStarted = false;   // the pressure prompt began
  std::optional<std::pair<int32_t, int32_t>> PowerPoint;  // (seconds, W) for the trend
  std::optional<std::pair<int32_t, int32_t>> RatePoint;   // (seconds, beats a minute) for the trend
};

// The electrocardiograph as the watchdog sees it.
struct TEcgWatchState {
  bool Lost = false;          // no ECG arrives: the device is being tested again aside
  bool AwaitingData = false;  // the device answered its test; reading again, no samples yet
  bool LoadHeld = false;      // the load stays on its stage until the ECG is back
  bool CanContinue = false;   // the operator may let the program go on without ECG
  TEcgRetry::TStatus Retry;   // the tests made while lost
};

class TLiveRun {
 public:
  TLiveRun(TExamModel& model, TLiveRunParts parts);
  ~TLiveRun();
  TLiveRun(const TLiveRun&) = delete;
  TLiveRun& operator=(const TLiveRun&) = delete;

  // The examination and, for a stress test, its program (an unknown program raises).
  void Init(int32_t examId, int32_t programId);
  bool IsStress() const { return FStress; }
  int32_t ExamId() const { return FExamId; }

  // One try of the device tests; each raises with the message the waiting dialog shows.
  void TestEcg();
  void TestBic();

  // Recording: the writer, the source and the storage; Stop keeps every sample recorded and may be
  // called more than once.
  void Start();
  void Stop();
  bool Recording() const { return FRecording; }

  // ---- the load ----
  // The samples the reference snapshot needs before START: a whole analysis window.
  static constexpr int kReferenceSamples = 7500;
  // The seconds of ECG the live storage holds ("ECG_DURATION"): at least the reference's, so that
  // START can go, and at most ten minutes; a setting outside is taken at the nearest bound and
  // the log says so.
  static constexpr int32_t kMinStorageSeconds = kReferenceSamples / kSamplesPerSecond;
  static constexpr int32_t kMaxStorageSeconds = 600;
  static int32_t StorageSeconds(int32_t configured);
  // Seconds of ECG still missing for the reference snapshot (0: START may go).
  int ReferenceSecondsMissing();
  // START pressed: the reference snapshot's samples, the 15 s received last (not calculated yet);
  // null when too few. The rest is stored up to its last sample.
  IPhoto TakeReference();
  // START with the calculated reference snapshot; the samples after the reference's last one are
  // stored with the load.
  void StartLoad(IPhoto reference);
  // PAUSE: recovery, or the load again from a pause when the setting allows it. shown: the state
  // the operator saw on the strip; when the program has left it meanwhile (the automatic recovery)
  // the press is not turned into its opposite and nothing happens.
  void PauseOrContinue(std::optional<TProgramState> shown = std::nullopt);
  // The automatic recovery: only while the load runs (the operator may have paused meanwhile).
  bool AutoPause();

  // ---- the operator ----
  // The plausibility message when refused; stored for the following records otherwise.
  std::optional<std::string> EnterPressure(int32_t systolic, int32_t diastolic);
  // A marker at the ECG on screen; the program's total time when the trend should show it.
  std::optional<int32_t> SetMarker();
  void Calm();
  // A new power or another stage; false (nothing changed) unless the load runs.
  bool ChangeLoad(int32_t power, int stage);
  // The power of the ECG printed now.
  int32_t PowerNow();

  // The refresh: after every analysis and once a second.
  TLiveRefresh Refresh();
  // The heart rate of the current snapshot (0 when none or not valid).
  int32_t CurrentChSS();
  // False when the electrocardiograph has sent nothing for 3 s, or is being tested again.
  bool EcgAlive() const;
  // The watchdog, once a second while recording. A device silent for 3 s: reading stops (the
  // recording and the program's clock go on), the heart rate is no longer shown, the alarm sounds,
  // the load is held on its stage and the device is tested again aside every 5 s. Once a test
  // succeeds, reading goes on after the gap, and once samples arrive again the load is released.
  TEcgWatchState Watchdog();
  TEcgWatchState EcgWatch() const;
  bool EcgLost() const { return FEcgLost; }
  // Times the device was found silent.
  int EcgLosses() const { return FEcgLosses; }
  // F7: the next test now.
  void RetryEcgNow();
  // The operator lets the program go on without ECG (until the ECG is lost again).
  bool ContinueWithoutEcg();

  TExamModel& Model() { return FModel; }
  TBaseEcgStorage& Storage() { return *FStorage; }
  TProgrammObj& Programm() { return *FProgramm; }
  TLiveSaver& Saver() { return *FSaver; }
  TKVSound* Sound() { return FSound.get(); }
  TEcgSource* Source() { return FSource.get(); }
  TBaseBicControl* Bic() { return FBic.get(); }
  TBPPrompt& Prompt() { return FPrompt; }

  // Called on the user-interface thread after each analysis of the storage (the window redraws).
  std::function<void()> OnAnalysis;

 private:
  static void UpdateMPicks(void* context);
  int64_t NowMs() const;
  void TestEcgAt(const std::string& port);
  void LoseEcg();
  void StartRetry();
  void ReadAgain();
  void RegainEcg();
  int64_t Received() const;

  TExamModel& FModel;
  std::shared_ptr<IUiDispatcher> FUi;
  std::unique_ptr<TKVSound> FSound;
  std::unique_ptr<TBaseEcgStorage> FStorage;
  std::unique_ptr<TBaseBicControl> FBic;
  std::unique_ptr<TEcgSource> FSource;
  std::unique_ptr<TProgrammObj> FProgramm;
  std::unique_ptr<TLiveSaver> FSaver;
  std::function<int64_t()> FClock;
  TBPPrompt FPrompt;
  TAlarmRecovery FRecovery;
  int32_t FExamId = -1;
  bool FStress = false;
  bool FRecording = false;
  int64_t FStartMs = 0;  // a resting recording's time axis
  int64_t FReferenceEnd = -1;            // the storage's index after the reference's last sample
  std::atomic<int64_t> FRestEnd{-1};     // while the program starts: where the rest it saves ends
  int32_t FLastChSS = 0;
  // Snapshots: counted when made of ECG not analysed before; the trend gets one point each.
  int64_t FAnalysedUpTo = -1;  // the storage's received samples at the last analysis
  int64_t FSnapshots = 0, FTrendSnapshot = 0;
  // The watchdog.
  bool FEcgLost = false;
  int FEcgLosses = 0;
  int64_t FSnapshotsAtLoss = 0;  // snapshots up to this one were made before the last loss
  uint32_t FDataTickAtRestart = 0;  // the source's last-data tick when reading started again
  std::unique_ptr<TEcgRetry> FRetry;
};

}  // namespace kv
