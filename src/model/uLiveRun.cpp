#include "uLiveRun.h"

#include <algorithm>
#include <chrono>

#include "BackgrDbWriter.h"
#include "dbEntities.h"
#include "kv_config.h"
#include "kv_format.h"
#include "kv_log.h"
#include "uBaseBicControl.h"
#include "uBaseEcgStorage.h"
#include "uBicControlFactory.h"
#include "uEcgSource.h"
#include "uEcgSourceFactory.h"
#include "uExamModel.h"
#include "uKVSound.h"
#include "uPressureEntry.h"

namespace kv {

namespace {
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// A heart rate counts from 31 beats a minute on.
constexpr int32_t kValidChSS = 30;
}  // namespace

TLiveRun::TLiveRun(TExamModel& model, TLiveRunParts parts)
    : FModel(model),
      FUi(std::move(parts.Ui)),
      FSound(parts.Sound ? std::move(parts.Sound) : std::make_unique<TKVSound>()),
      FStorage(std::make_unique<TBaseEcgStorage>(FUi)),
      FBic(parts.Bic ? std::move(parts.Bic) : TBicControlFactory::CreateBicControl()),
      FSource(parts.Source ? std::move(parts.Source) : TEcgSourceFactory::CreateEcgSource()),
      FClock(parts.Clock ? std::move(parts.Clock) : std::function<int64_t()>(&SteadyMs)) {
  std::unique_ptr<IProgramTimer> timer = std::move(parts.Timer);
  if (!timer && FUi) timer = std::make_unique<TDispatchedTimer>(*FUi);
  FProgramm = std::make_unique<TProgrammObj>(std::move(timer));
  if (gKVConfig != nullptr) {
    FSound->SetChSSEnabled(gKVConfig->GetChSSSoundEnabled());
    FSound->SetServEnabled(gKVConfig->GetServSoundEnabled());
    FStorage->SetCapacity(StorageSeconds(gKVConfig->GetEcgDuration()) * kSamplesPerSecond);
  }
  FSound->SetEnabled(true);
  FStorage->AssignUpdateMPicksCallback(&TLiveRun::UpdateMPicks, this);
}

int32_t TLiveRun::StorageSeconds(int32_t configured) {
  const int32_t seconds = std::clamp(configured, kMinStorageSeconds, kMaxStorageSeconds);
  if (seconds != configured)
    LogW(Format("Настройка ECG_DURATION = %d с вне допустимых %d..%d с: живая ЭКГ хранится %d с", configured,
                kMinStorageSeconds, kMaxStorageSeconds, seconds));
  return seconds;
}

TLiveRun::~TLiveRun() {
  try {
    Stop();
  } catch (const std::exception& e) {
    LogException("Остановка съема ЭКГ", e);
  }
  // Callbacks first, then the parts in the order program, source, ergometer, storage, sound.
  FStorage->AssignUpdateMPicksCallback(nullptr, nullptr);
  FStorage->AssignOnSaveCallback(nullptr, nullptr);
  FStorage->AssignDrawCallback(nullptr, nullptr);
  FProgramm.reset();
  FSource.reset();
  FBic.reset();
  FStorage.reset();
  FSound.reset();
}

int64_t TLiveRun::NowMs() const { return FClock(); }

void TLiveRun::Init(int32_t examId, int32_t programId) {
  FModel.SetIsLive(true);
  FModel.Init(examId);
  FModel.GetGUIModel().SetIsRealTime(true);
  const TEntityExam* exam = FModel.GetExam();
  if (exam == nullptr) throw EKvException(Format("Обследование ID [%d] не найдено", examId));
  FExamId = examId;
  FStress = exam->EType == 1;
  FSaver = std::make_unique<TLiveSaver>(examId);
  FSaver->SetPressure(exam->PressureA, exam->PressureB);
  FStorage->AssignOnSaveCallback(&TLiveSaver::OnPieceCallback, FSaver.get());
  if (FStress) {
    FProgramm->LoadDBProgramm(programId);
    FProgramm->AssignBicObject(FBic.get());
    FProgramm->AssignSaveCallback([this] {
      const int64_t limit = FRestEnd.load();
      if (limit >= 0)
        FStorage->FlushUnsavedDataUpTo(limit);
      else
        FStorage->FlushUnsavedData();
    });
    TProgrammObj* program = FProgramm.get();
    FSaver->SetPowerSource([program] { return TLiveSaver::PiecePower(program); });
  }
  FStorage->SetEcgNature(FModel.GetGUIModel().GetNature());
}

void TLiveRun::TestEcg() { TestEcgAt(gKVConfig != nullptr ? gKVConfig->GetEcgPortName() : std::string()); }

void TLiveRun::TestEcgAt(const std::string& port) {
  FSource->Disconnect();
  FSource->Connect(port);
  std::string password;
  if (FSource->IsConnected() && FSource->GetPassword(password)) return;
  std::string name;
  FSource->GetName(name);
  throw TEcgSourceException(Format(
      "Электрокардиограф [%s] на порту [%s] не обнаружен. Убедитесь, что устройство подключено. Если подключено, то "
      "возможно зависло - не останавливая обследование, отключите устройство на пару секунд и включите снова.",
      name.c_str(), port.c_str()));
}

void TLiveRun::TestBic() { FBic->TestCallback(); }

void TLiveRun::Start() {
  FModel.GetGUIModel().SetIsRealTime(true);
  FStartMs = NowMs();
  TBackgrDbWrited::SureOpened();
  // From here on Stop undoes it all (the writer ends, the main connection opens again), also when
  // the source fails to start below.
  FRecording = true;
  FSound->SetEnabled(true);
  FSource->Reset();
  FSource->Start(&TBaseEcgStorage::AddPacketCallback, FStorage.get());
  FStorage->StartEcgCollecting();
}

void TLiveRun::Stop() {
  // A test under way ends first: the device is driven from here again.
  if (FRetry) {
    FRetry->Cancel();
    FRetry.reset();
  }
  if (!FRecording) return;
  FRecording = false;
  // Nothing is measured any more: no beat clicks of the last rate, no alarm.
  FSound->SetEnabled(false);
  LogI("Остановка обследования..");
  StopLiveRecording(FSource.get(), *FStorage, FStress ? FProgramm.get() : nullptr);
  FModel.GetGUIModel().SetIsRealTime(false);
}

void TLiveRun::UpdateMPicks(void* context) {
  auto* self = static_cast<TLiveRun*>(context);
  if (!self->FRecording) return;
  // The storage analyses its last 15 s every 2 s whether or not anything arrived since: an analysis
  // of the same samples again is no new snapshot (it would show a heart rate nobody measured).
  const int64_t received = self->Received();
  if (received == self->FAnalysedUpTo || self->FEcgLost) return;
  self->FAnalysedUpTo = received;
  ++self->FSnapshots;
  self->FModel.SetCurrPhoto(self->FStorage->GetCurrentPhoto());
  if (self->OnAnalysis) self->OnAnalysis();
}

// ---- the load ----

int TLiveRun::ReferenceSecondsMissing() {
  const int have = FStorage->GetCounters().RawCount;
  const int missing = kReferenceSamples - have;
  return missing <= 0 ? 0 : (missing + kSamplesPerSecond - 1) / kSamplesPerSecond;
}

IPhoto TLiveRun::TakeReference() {
  // The 15 s received last: START was pressed. The rest is stored up to the reference's last sample
  // and what arrives from then on goes with the load (StartLoad): the stored examination's initial
  // snapshot and the stress report's baseline are then measured on the reference's own samples,
  // and the ST reference is the same in all three. Everything received is saved first, so that no
  // full piece can gather and be saved past the reference while it is calculated.
  FStorage->FlushUnsavedData();
  TSmintM data;
  int64_t end = 0;
  if (!FStorage->GetNewestData(data, kReferenceSamples, end)) return nullptr;
  FStorage->FlushUnsavedDataUpTo(end);
  FReferenceEnd = end;
  IPhoto photo = TPhoto::Create();
  photo->InitByReadEcg(data);
  photo->InitNature(FModel.GetGUIModel().GetNature());
  photo->InitTime(Now());
  return photo;
}

void TLiveRun::StartLoad(IPhoto reference) {
  if (FProgramm->State() != psReady || FEcgLost) return;
  LogI("Старт ПН..");
  FModel.SetInitPhoto(std::move(reference));
  // The program saves what waits as rest when it starts: only up to the reference's end.
  FRestEnd = FReferenceEnd;
  FProgramm->Start();
  FRestEnd = -1;
}

void TLiveRun::PauseOrContinue(std::optional<TProgramState> shown) {
  const TProgramState s = FProgramm->State();
  if (shown && *shown != s) {
    LogIF("PAUSE не выполнена: программа уже в состоянии [%s]", ProgramStateText(s).c_str());
    return;
  }
  const bool again = gKVConfig != nullptr && gKVConfig->EnableWorkloadAfterPause;
  if (s == psPause && again) {
    LogI("Продолжение ПН..");
  } else if (s == psRunning) {
    LogI("Пауза ПН..");
  } else {
    return;
  }
  FProgramm->Pause();
}

bool TLiveRun::AutoPause() {
  if (FProgramm->State() != psRunning) return false;
  LogI("Пауза ПН..");
  FProgramm->Pause();
  return true;
}

// ---- the operator ----

std::optional<std::string> TLiveRun::EnterPressure(int32_t systolic, int32_t diastolic) {
  if (auto refused = CheckPressure(systolic, diastolic)) return refused;
  LogIF("Введено давление [%d/%d]", systolic, diastolic);
  FSaver->SetPressure(systolic, diastolic);
  FModel.SetCurrentPressure(systolic, diastolic);
  FSound->SetNextStage(true);
  FPrompt.Entered();
  return std::nullopt;
}

std::optional<int32_t> TLiveRun::SetMarker() {
  if (!FRecording) return std::nullopt;
  // The marker belongs to the ECG on screen: the samples still waiting to be drawn are 2 ms each.
  const TDateTime at = Now() - FStorage->GetDelayedToDrawPoints() * 2.0 / kMSecsPerDay;
  TBackgrDbWrited::Inqueue(std::make_unique<TMarker>(FExamId, 1, at, at, std::string()));
  if (FProgramm->State() > psReady) return FProgramm->TotalTime() / 1000;
  return std::nullopt;
}

void TLiveRun::Calm() {
  if (FRecording && !FEcgLost) FSource->Reset();
}

bool TLiveRun::ChangeLoad(int32_t power, int stage) {
  if (FProgramm->State() != psRunning) return false;
  // What was recorded so far keeps the old power.
  FStorage->FlushUnsavedData();
  if (stage < 0)
    FProgramm->SetManualPower(power);
  else
    FProgramm->SetStepNum(stage);
  FSound->SetNextStage(true);
  return true;
}

int32_t TLiveRun::PowerNow() { return TLiveSaver::PiecePower(FStress ? FProgramm.get() : nullptr); }

// ---- the refresh ----

int32_t TLiveRun::CurrentChSS() {
  // Only a snapshot of ECG received since the device last fell silent tells the heart rate now.
  if (FEcgLost || FSnapshots <= FSnapshotsAtLoss) return 0;
  IPhoto photo = FModel.GetCurrPhoto();
  if (!photo) return 0;
  int32_t chss = 0;
  {
    TPhotoLock lock(*photo);
    chss = photo->GetChSS().ChSS;
  }
  return chss > kValidChSS ? chss : 0;
}

TLiveRefresh TLiveRun::Refresh() {
  TLiveRefresh r;
  TLiveStripValues& v = r.Strip;
  const TEntityExam* exam = FModel.GetExam();
  const int32_t threshold = exam != nullptr ? exam->SubMaxChSS : 200;
  if (gKVConfig != nullptr) {
    FSound->SetChSSEnabled(gKVConfig->GetChSSSoundEnabled());
    FSound->SetServEnabled(gKVConfig->GetServSoundEnabled());
  }
  const int32_t chss = CurrentChSS();
  if (FEcgLost) {
    FSound->SetAlarm(true);  // no ECG: the alarm sounds at every refresh until it is back
  } else if (chss == 0) {
    FSound->SetAlarm(false);
  } else {
    FSound->SetChSS(chss);
    FSound->SetAlarm(FStress && threshold < chss);
    FLastChSS = chss;
  }
  v.ChSS = FLastChSS;
  v.EcgLost = FEcgLost;
  v.ChSSMissing = FEcgLost || (FEcgLosses > 0 && FLastChSS == 0);
  v.ChSSMax = threshold;
  v.PressureA = FSaver ? FSaver->PressureA() : 0;
  v.PressureB = FSaver ? FSaver->PressureB() : 0;
  // The ergometer's values once there is a snapshot, whatever its rate (a noisy stretch must not
  // show the load as 0); the alarm only for a valid rate.
  if (FStress && FBic->GetIsConnected() && (FModel.GetCurrPhoto() || FEcgLost)) {
    v.Power = FBic->GetDstPower();
    v.Speed = FBic->GetSpeed();
    v.ChSSAlarm = chss > 0 && threshold < chss;
  }
  const bool autoRecovery = gKVConfig != nullptr && gKVConfig->StopWorkloadAtAlarmChSS;
  r.AutoPause = FRecovery.Update(v.ChSSAlarm, autoRecovery && FStress, FProgramm->State(), NowMs());
  if (FStress) {
    const TBPStageTimes t = BPStageTimes(*FProgramm);
    r.PromptStarted = FPrompt.Update(FProgramm->State(), t.ElapsedMs, t.DurationMs);
    if (r.PromptStarted) FSound->SetNextStage(true);
    v.PBNeedEnter = FPrompt.Wanted();
    v.TotalMs = FProgramm->TotalTime();
    v.LostMs = FProgramm->GetLostStepTime();
    v.StepMs = FProgramm->GetCurrentStepTime();
    v.State = FProgramm->State();
    // START waits for the reference: the seconds of ECG still to record before it.
    if (FRecording && v.State == psReady) v.StartWaitSec = ReferenceSecondsMissing();
    if (v.State > psReady) r.PowerPoint = std::make_pair(v.TotalMs / 1000, PowerNow());
  } else {
    v.State = psRunning;  // a resting ECG shows the running state, so that STOP is enabled
    if (FRecording) v.TotalMs = static_cast<int32_t>(NowMs() - FStartMs);  // its clock: the recording's
  }
  // The heart-rate trend, one point per new snapshot: program time in a stress test, recording time
  // in a resting ECG.
  if (FSaver && chss > 0 && FSnapshots != FTrendSnapshot) {
    if (!FStress) r.RatePoint = std::make_pair(static_cast<int32_t>((NowMs() - FStartMs) / 1000), chss);
    else if (FProgramm->TotalTime() > 0) r.RatePoint = std::make_pair(FProgramm->TotalTime() / 1000, chss);
    if (r.RatePoint) {
      FSaver->AddTrendPoint(chss, r.RatePoint->first);
      FTrendSnapshot = FSnapshots;
    }
  }
  return r;
}

bool TLiveRun::EcgAlive() const { return !FEcgLost && FSource->IsAlive(); }

TEcgWatchState TLiveRun::Watchdog() {
  if (!FRecording) return EcgWatch();
  if (!FEcgLost) {
    if (!FSource->IsAlive()) LoseEcg();
  } else if (FRetry) {
    if (FRetry->Succeeded()) ReadAgain();
  } else if (FSource->GetLastDataTick() != FDataTickAtRestart) {
    RegainEcg();
  } else if (!FSource->IsAlive()) {
    // It answers its test but sends nothing: tested again.
    LogW("Электрокардиограф не передает ЭКГ");
    FSource->Stop();
    StartRetry();
  }
  return EcgWatch();
}

int64_t TLiveRun::Received() const {
  const TEcgStorageCounters c = FStorage->GetCounters();
  return c.SavedCount + c.UnsavedCount;
}

void TLiveRun::StartRetry() {
  // From here on only the retry drives the device, until it has ended.
  const std::string port = gKVConfig != nullptr ? gKVConfig->GetEcgPortName() : std::string();
  FRetry = std::make_unique<TEcgRetry>([this, port] { TestEcgAt(port); });
}

TEcgWatchState TLiveRun::EcgWatch() const {
  TEcgWatchState w;
  w.Lost = FEcgLost;
  w.AwaitingData = FEcgLost && !FRetry;
  w.LoadHeld = FEcgLost && FStress && FProgramm->State() == psRunning && FProgramm->Held();
  w.CanContinue = w.LoadHeld;
  if (FRetry) w.Retry = FRetry->Status();
  return w;
}

void TLiveRun::LoseEcg() {
  LogW("Электрокардиограф не отвечает");
  ++FEcgLosses;
  FSource->Stop();
  FEcgLost = true;
  FSnapshotsAtLoss = FSnapshots;
  FLastChSS = 0;
  FSound->SetChSS(0);  // no beat clicks of a rate nobody measures now
  FSound->SetAlarm(true);
  // Without ECG nobody watches the heart: the load goes no higher until the ECG is back or the
  // operator lets the program go on.
  if (FStress) FProgramm->SetHold(true);
  StartRetry();
}

void TLiveRun::ReadAgain() {
  FRetry->Cancel();
  FRetry.reset();
  LogI("Электрокардиограф найден, чтение ЭКГ возобновлено");
  // What came before the silence is stored as it lies; what follows starts after the gap.
  FStorage->FlushUnsavedData();
  if (FSaver) FSaver->Restart();
  FSource->Start(&TBaseEcgStorage::AddPacketCallback, FStorage.get());
  // Starting gives the source its grace period as if data had come: only a later block counts.
  FDataTickAtRestart = FSource->GetLastDataTick();
}

void TLiveRun::RegainEcg() {
  // The ECG is back only once samples arrive again, not when the device merely answers its test.
  LogI("Электрокардиограф снова передает ЭКГ");
  FEcgLost = false;
  FSound->SetAlarm(false);
  if (FStress) FProgramm->SetHold(false);
}

void TLiveRun::RetryEcgNow() {
  if (FRetry) FRetry->RetryNow();
}

bool TLiveRun::ContinueWithoutEcg() {
  if (!FEcgLost || !FStress || !FProgramm->Held()) return false;
  LogI("Продолжение ПН без ЭКГ..");
  FProgramm->SetHold(false);
  return true;
}

}  // namespace kv
