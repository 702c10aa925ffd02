/*
 * Shows a stored examination. Execute loads it under a wait cursor and a caption, then runs the
 * dialog modally. Init binds the model to the strip of the examination's kind, the navigator, the
 * image and the trends, and subscribes to the GUI model so that each notification calls
 * OnModelChanged. Snapshots from the deferred data source come back through a queued call into
 * OnSnapshot, which redraws the image. On the first activation the rhythms are loaded from storage
 * or computed by a background pass whose progress and result are posted to the window. The stress
 * report waits for that pass.
 */
#include "fEcgViewerStatic.h"

#include <QApplication>
#include <QPointer>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "fCSelect.h"
#include "fChSSInfo.h"
#include "fEcgViewModeEditor.h"
#include "fSimpleCaption.h"
#include "frmBicStaticEcgControls.h"
#include "frmChSSGraph.h"
#include "frmEcgImage.h"
#include "frmEcgNavigator.h"
#include "kv_config.h"
#include "kv_exceptions.h"
#include "kv_guiclasses.h"
#include "kv_log.h"
#include "kv_msgdlg.h"
#include "kv_progress.h"
#include "uBaseReportDM.h"
#include "uChSSGraphExam.h"
#include "uEcgReportDM.h"
#include "uEcgViewerData.h"
#include "uReportPrinting.h"
#include "uStaticViewer.h"
#include "dmReports.h"

namespace kv {

namespace {

constexpr int kNoticeInfo = 0;
constexpr const char* kNoEcg = "Обследование создано, но не содержит ни одной ЭКГ!";
constexpr const char* kRhythmWait = "Выполняется поиск нарушений ритма..";


// The model's long operations in the progress window of the long operations.
class TWindowProgress : public IProgress {
 public:
  explicit TWindowProgress(QWidget* parent) : FWrap(parent) {}
  // The wrap is shown before the first value, so each Start leaves the progress visible.
  void Start(const std::string& text, double fraction) override {
    FWrap.Show();
    Update(text, fraction);
  }
  void Update(const std::string& text, double fraction) override {
    // The fraction is clamped and truncated to a percent: 0.437 gives 43, -0.2 gives 0, 1.5 gives
    // 100.
    FWrap.UpdateProgress(text, static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100));
  }
  void Finish() override { FWrap.Hide(); }

 private:
  TProgressWrap FWrap;  // counts its shows; its window goes with it
};

// Hands the model a progress window for the life of the object.
class TProgressScope {
 public:
  // The progress is handed over in the constructor and taken back in the destructor, also when the
  // scope is left by an exception. The model is never left pointing at a destroyed progress
  // object.
  TProgressScope(TExamModel& model, QWidget* parent) : FModel(model), FProgress(parent) {
    FModel.SetProgress(&FProgress);
  }
  ~TProgressScope() { FModel.SetProgress(nullptr); }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;

 private:
  TExamModel& FModel;
  TWindowProgress FProgress;
};

TEcgViewerStaticF::TStressReportRunner& Runner() {
  // One runner for all viewer windows; it stays empty until SetStressReportRunner is called.
  static TEcgViewerStaticF::TStressReportRunner runner;
  return runner;
}

}  // namespace

void TEcgViewerStaticF::SetStressReportRunner(TStressReportRunner runner) {
  // Replaces the runner for every window that asks afterwards.
  Runner() = std::move(runner);
}
const TEcgViewerStaticF::TStressReportRunner& TEcgViewerStaticF::StressReportRunner() {
  return Runner();
}

bool TEcgViewerStaticF::Execute(int32_t examId, QWidget* parent) {
  // Shown while the examination loads, gone as soon as it has.
  QPointer<TSimpleCaptionF> preparing =
      TSimpleCaptionF::Execute("Выполняется подготовка данных, подождите пожалуйста..", kNoticeInfo, -1);
  // DialogOwner is used when the caller gives no parent.
  TEcgViewerStaticF window(parent != nullptr ? parent : DialogOwner());
  bool loaded = false;
  {
    TWaitCursor wait;
    try {
      loaded = window.Init(examId);
    } catch (...) {
      // The caption is finished before the exception leaves, so it does not stay on screen;
      // QPointer is null if the caption is already gone.
      if (preparing) preparing->Finish();
      throw;
    }
  }
  if (preparing) preparing->Finish();
  // Init returns false for an empty examination. In that case the warning is logged and shown, and
  // the dialog never opens.
  if (!loaded) {
    LogW(kNoEcg);
    TMsgDlg::ShowW(kNoEcg);
    return false;
  }
  window.exec();
  return true;
}

TEcgViewerStaticF::TEcgViewerStaticF(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TEcgViewerStaticF"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Both strips are made and hidden here; Init shows the one that matches the examination's kind.
  FStressStrip = new TBicStaticEcgControlsFrame(this);
  FRestStrip = new TSimpleStaticEcgControlsFrame(this);
  FImage = new TEcgImageStaticFrame(this);
  // The callback only posts OnSnapshot as a queued call. The redraw therefore runs later from the
  // window's event loop, not inside the data source's call.
  FData = std::make_unique<TDeferredSnapshotEcgData>(FModel, [this] {
    QMetaObject::invokeMethod(
        this, [this] { OnSnapshot(); }, Qt::QueuedConnection);
  });
  FImage->Static().SetData(FData.get());
  FImage->setObjectName(QStringLiteral("frEcgImage"));
  FImage->setAccessibleName(QStringLiteral("ЭКГ"));
  FNavigator = new TEcgNavigatorFrame(this);
  FNavigator->setFixedHeight(90);
  layout->addWidget(FStressStrip);
  layout->addWidget(FRestStrip);
  layout->addWidget(FImage, 1);
  layout->addWidget(FNavigator);
  FStressStrip->hide();
  FRestStrip->hide();
  FNavigator->hide();
  FTrends = new TChSSInfoForm(this);
  FTrends->hide();

  for (TBicLiveEcgControlsFrame* strip :
       std::initializer_list<TBicLiveEcgControlsFrame*>{FStressStrip, FRestStrip}) {
    // Both strips are wired, because which one is shown is known only after Init.
    connect(strip, &TBicLiveEcgControlsFrame::PrintClicked, this, [this] { OnPrintStaticEcg(false); });
    connect(strip, &TBicLiveEcgControlsFrame::NavigatorClicked, this, [this] { FTrends->Execute(); });
  }
  connect(FStressStrip, &TBicStaticEcgControlsFrame::StressReportClicked, this,
          &TEcgViewerStaticF::OnStressReport);
  connect(FImage, &TEcgImageBaseFrame::leadGroupEditorRequested, this, [this](QPoint at) {
    // Until Init has bound a model, these requests open nothing.
    if (FBound) TEcgViewModeEditorF::Execute(this, FModel.GetGUIModel(), at);
  });
  connect(FImage, &TEcgImageBaseFrame::mLeadGroupEditorRequested, this, [this](QPoint at) {
    if (FBound) TMEcgViewModeEditorF::Execute(this, FModel.GetGUIModel(), at);
  });
  connect(FImage, &TEcgImageBaseFrame::leadChooserRequested, this, [this](QPoint at) {
    if (FBound) TCSelectF::Execute(at, this, FModel.GetGUIModel());
  });
  resize(1280, 800);
}

TEcgViewerStaticF::~TEcgViewerStaticF() {
  // A pass still running is cancelled; it ends within one window of its ECG.
  FRhythmPass.reset();
  // The model goes with this window's members, before the child widgets that watch it.
  FModel.GetGUIModel().Notifier.Unsubscribe(this);
  FModel.SetProgress(nullptr);
  // FModel is a member, so it is destroyed before the base class deletes the child widgets. Every
  // widget drops its model pointer here so none reaches the destroyed model.
  FStressStrip->SetGUIModel(nullptr);
  FRestStrip->SetGUIModel(nullptr);
  FImage->AssignModel(nullptr);
  FImage->Static().SetData(nullptr);
  FNavigator->SetModel(nullptr);
  FTrends->Graph()->Init(nullptr);
}

bool TEcgViewerStaticF::Init(int32_t examId) {
  // Live and real-time modes are switched off before loading, so the model loads the examination
  // as stored data.
  FModel.GetGUIModel().SetIsRealTime(false);
  FModel.SetIsLive(false);
  FModel.Init(examId);
  // FBound stays false, so the handlers, keys and refreshes stay inert.
  if (FModel.GetIsEmpty()) return false;
  const TEntityExam& exam = *FModel.GetExam();
  // A locked examination makes the stress report show the stored report instead of making a new
  // one.
  FReadOnly = exam.Locked;
  const bool stress = IsStress();
  FStressStrip->setVisible(stress);
  FRestStrip->setVisible(!stress);
  Strip()->SetGUIModel(&FModel.GetGUIModel());
  FNavigator->SetModel(&FModel);
  FImage->AssignModel(&FModel);
  FTrends->Graph()->Init(&FModel);
  // The subscription is keyed on this window and removed in the destructor.
  FModel.GetGUIModel().Notifier.Subscribe(this, [this](const void*) { OnModelChanged(); });
  FBound = true;
  setWindowTitle(QString::fromStdString(StaticViewerTitle(exam)));
  OnModelChanged();
  return true;
}

bool TEcgViewerStaticF::IsStress() const {
  // Without a loaded examination the kind counts as resting, so Strip returns the resting strip.
  return FModel.GetExam() != nullptr && FModel.GetExam()->EType == 1;
}

TBicLiveEcgControlsFrame* TEcgViewerStaticF::Strip() const {
  if (IsStress()) return FStressStrip;
  return FRestStrip;
}

void TEcgViewerStaticF::OnModelChanged() {
  if (!FBound) return;
  // The values come from the model together with the snapshot on screen. The options are rebuilt
  // on each refresh with only the kind set.
  const TLiveStripValues v = StaticStripValues(FModel, FData->Current());
  TBicLiveEcgControlsFrame* strip = Strip();
  strip->SetChSS(v.ChSS);
  strip->SetChSS_max(v.ChSSMax);
  strip->SetPressureA(v.PressureA);
  strip->SetPressureB(v.PressureB);
  strip->SetPower(v.Power);
  strip->SetTotallTime(v.TotalMs);
  strip->SetPrgState(v.State);
  TLiveStripOptions options;
  options.Stress = IsStress();
  strip->SetOptions(options);
  strip->UpdateGUI();
  FNavigator->setVisible(StaticNavigatorVisible(FModel.GetGUIModel()));
}

void TEcgViewerStaticF::OnSnapshot() {
  // Nothing is redrawn when no new snapshot was taken.
  if (!FBound || !FData->TakeSnapshot()) return;
  TEcgStaticImage& image = FImage->Static();
  image.DrawRPicks();
  image.DrawPicks(FData->InitPhoto(), FData->Current());
  // A drag in progress shows its own shift; the beat marks come with its end.
  if (!image.IsDragging()) {
    image.EcgbmpToMainbmp(0);
    image.DrawEcgChannelLabels();
  }
  image.SendRepaintMsg();
  // The strip's values depend on the snapshot just taken.
  OnModelChanged();
}

bool TEcgViewerStaticF::event(QEvent* e) {
  // FRhythmsPosted makes only the first activation post the rhythm update. The queued call lets
  // the activation finish first.
  if (e->type() == QEvent::WindowActivate && FBound && !FRhythmsShown && !FRhythmsPosted) {
    FRhythmsPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { OnUpdateRhythms(); }, Qt::QueuedConnection);
  }
  return QDialog::event(e);
}

void TEcgViewerStaticF::OnUpdateRhythms() {
  // Repeated calls do nothing once the rhythms are shown or while a pass runs.
  if (!FBound || FRhythmsShown || FRhythmPass) return;
  // Set from here on: the rhythms are shown now, or the pass shows them when it ends.
  FRhythmsPosted = true;
  try {
    // Stored rhythms are used when present; otherwise a pass computes them. An exception counts as
    // a failed search.
    if (FModel.LoadStoredRhythms())
      ShowRhythms();
    else
      StartRhythmPass();
  } catch (const std::exception& e) {
    FailRhythms(e.what());
  }
}

void TEcgViewerStaticF::StartRhythmPass() {
  LogI("Поиск нарушений ритма по всему обследованию..");
  // This is WaitForRhythms' starting value until the first progress report.
  FRhythmPercent = 0;
  FTrends->Graph()->SetRhythmPassProgress(0);
  // Both are called on the pass's thread; the window takes them on its own. The pass ends before
  // this window does, so it may be named in what is posted.
  FRhythmPass = std::make_unique<TRhythmPass>(
      FModel.GetExam()->Id,
      [this](int percent) {
        QMetaObject::invokeMethod(
            this,
            [this, percent] {
              // Progress posted after the pass was reset, when it has ended or the window is
              // closing, is dropped.
              if (!FRhythmPass) return;
              FRhythmPercent = percent;
              FTrends->Graph()->SetRhythmPassProgress(percent);
              emit rhythmPassProgress(percent);
            },
            Qt::QueuedConnection);
      },
      [this](const TRhythmPass::TResult& result) {
        QMetaObject::invokeMethod(
            this, [this, result] { OnRhythmPassDone(result); }, Qt::QueuedConnection);
      });
}

void TEcgViewerStaticF::OnRhythmPassDone(const TRhythmPass::TResult& result) {
  // Done is the pass's last word: its thread ends right after.
  FRhythmPass.reset();
  FTrends->Graph()->SetRhythmPassProgress(-1);
  if (result.Ok) {
    LogIF("Поиск нарушений ритма завершен: %zu", result.Rhythms.size());
    FModel.SetRhythms(result.Rhythms);
    ShowRhythms();
  } else {
    FailRhythms(result.Error);
  }
  // This is emitted on success and on failure, so a waiting loop quits in both cases.
  emit rhythmPassEnded();
}

void TEcgViewerStaticF::ShowRhythms() {
  // The trends show the examination's rhythms once, whatever was put in before.
  RefillRhythms(FTrends->Graph()->Data(), FModel);
  FTrends->Graph()->pbChart->update();
  FRhythmsShown = true;
  // The image and the navigator are redrawn only when rhythms are shown on them.
  if (FModel.GetGUIModel().GetRhythmsEnabled()) {
    FImage->Image().Reset();
    FNavigator->Reset(true);
  }
}

void TEcgViewerStaticF::FailRhythms(const std::string& message) {
  // Marked as shown even on failure, so a later activation does not start another pass.
  FRhythmsShown = true;
  LogE("Поиск нарушений ритма: " + message);
  TMsgDlg::ShowE(message);
}

bool TEcgViewerStaticF::WaitForRhythms() {
  // True at once when no pass runs. Otherwise a modal progress window follows the pass's signals,
  // and the result is false when waiting was given up.
  if (!FRhythmPass) return true;
  TProgressF progress(this);
  progress.setWindowModality(Qt::ApplicationModal);
  progress.SetCancelVisible(false);
  progress.SetNote(QString::fromUtf8(kRhythmWait));
  progress.SetValue(FRhythmPercent);
  progress.show();
  QEventLoop loop;
  connect(this, &TEcgViewerStaticF::rhythmPassProgress, &progress, &TProgressF::SetValue);
  connect(this, &TEcgViewerStaticF::rhythmPassEnded, &loop, &QEventLoop::quit);
  // Escape gives up waiting (the pass goes on).
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    // The cancel request is polled every 50 ms, because the progress window sends no signal for
    // it.
    if (progress.CancelRequested()) loop.quit();
  });
  poll.start(50);
  if (FRhythmPass) loop.exec();
  progress.hide();
  return !FRhythmPass;
}

void TEcgViewerStaticF::ScrollScreens(int screens) {
  if (!FBound) return;
  TExamGUIModel& g = FModel.GetGUIModel();
  // A visible length of at least 1 keeps each press moving. Example: with 2500 visible, 10000
  // samples and position 6000, PageDown gives 8500, clamped to 7499; PageUp from 1000 gives -1500,
  // clamped to 0. 64-bit arithmetic keeps the sum from overflowing.
  const int32_t visible = std::max<int32_t>(1, g.GetVisibleEcgLen());
  const int32_t upper = std::max<int32_t>(0, FModel.GetDataLength() - visible - 1);
  const int64_t pos = static_cast<int64_t>(g.GetEcgPosition()) + static_cast<int64_t>(screens) * visible;
  g.SetEcgPosition(static_cast<int32_t>(std::clamp<int64_t>(pos, 0, upper)));
}

// ---- printing ----

void TEcgViewerStaticF::OnPrintStaticEcg(bool direct) {
  if (!FBound) return;
  LogDF("OnPrintStaticEcg(%d) - enter..", direct ? 1 : 0);
  const IPhoto initial = FModel.GetInitPhoto();
  // Without the initial snapshot no report is prepared.
  if (!initial) {
    LogW("OnPrintStaticEcg - no initial snapshot");
    TMsgDlg::ShowW("Недостаточно данных для подготовки отчета");
    return;
  }
  TExamGUIModel& gui = FModel.GetGUIModel();
  TEcgReportArgs args;
  args.ExamId = FModel.GetExam()->Id;
  args.PacientId = FModel.GetExam()->PacientId;
  // Speed 25 and amplitude 10 are used when the model holds no positive value.
  args.Speed = gui.GetEcgSpeed() > 0 ? gui.GetEcgSpeed() : 25;
  args.Ampl = gui.GetEcgAmpl() > 0 ? gui.GetEcgAmpl() : 10;
  // The strip starts where the screen does.
  args.StartPosition = 0;
  // The shift is a fraction of a day: 0.5 becomes 43200 seconds.
  args.EcgTimeSec = FModel.GetCurrentTimeShift() * 86400.0;
  args.IsResting = !IsStress();
  args.PrintNow = direct;
  args.Photo = FModel.GetCurrPhoto();
  args.InitialPhoto = initial;
  try {
    ShowEcgReport(args);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    TMsgDlg::ShowE(e.what());
  }
  LogD("OnPrintStaticEcg - leave..");
}

void TEcgViewerStaticF::OnStressReport() {
  if (!FBound || !IsStress()) return;
  LogI("Подготовка вело-отчета..");
  try {
    // A locked examination only shows its stored report, if one is found.
    if (FReadOnly) {
      LogI("Отчет заблокирован, показываю уже готовый отчет..");
      const std::optional<int32_t> stored = TBaseReportDM::FindStoredReport(FModel.GetExam()->Id);
      if (!stored) {
        TMsgDlg::ShowW("Сохраненный отчет этого обследования не найден");
        return;
      }
      TBaseReportDM::ShowReportFromDB(*stored);
      return;
    }
    if (!StressReportRunner()) {
      TMsgDlg::ShowW("Подготовка отчета по велоэргометрии недоступна");
      return;
    }
    // The report needs the rhythms. If the operator gives up waiting, no report is made.
    if (!WaitForRhythms()) return;
    {
      // The progress window is handed to the model only while the report snapshots load.
      TProgressScope progress(FModel, this);
      FModel.SureReportPhotosLoaded();
    }
    const bool wasLocked = FModel.GetExam()->Locked;
    try {
      StressReportRunner()(FModel, this);
    } catch (...) {
      // What the wizard changed is kept either way.
      FModel.Save();
      throw;
    }
    // The configuration learns the new lock state only when the wizard changed it.
    if (FModel.GetExam()->Locked != wasLocked && gKVConfig != nullptr)
      gKVConfig->SetLastExamLockState(FModel.GetExam()->Locked);
    FModel.Save();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    TMsgDlg::ShowE(e.what());
  }
}

// ---- keys ----

void TEcgViewerStaticF::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Only these keys are debounced. Every other key goes to QDialog, so Escape still closes the
  // window.
  const bool handled = key == Qt::Key_Space || key == Qt::Key_F1 || key == Qt::Key_F2 || key == Qt::Key_F3 ||
                       key == Qt::Key_F4 || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
  if (!handled) {
    QDialog::keyPressEvent(event);
    return;
  }
  // A press closer than kKeyDebounceMs to the last accepted one is dropped and does not restart
  // the timer. An accepted press restarts it even before a model is bound.
  if (FLastKey.isValid() && FLastKey.elapsed() < kKeyDebounceMs) return;
  FLastKey.restart();
  if (!FBound) return;
  TExamGUIModel& gui = FModel.GetGUIModel();
  switch (key) {
    case Qt::Key_F2:
      if (IsStress()) gui.SetMEnabled(!gui.GetMEnabled());
      break;
    case Qt::Key_F3:
      if (IsStress()) gui.SetCEnabled(!gui.GetCEnabled());
      break;
    case Qt::Key_F4:
      // Only F4 without Shift, Ctrl or Alt prints directly.
      if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0)
        OnPrintStaticEcg(true);
      break;
    case Qt::Key_PageUp:
      ScrollScreens(-1);
      break;
    case Qt::Key_PageDown:
      ScrollScreens(1);
      break;
    default:  // Space and F1 do nothing here
      break;
  }
}

}  // namespace kv
