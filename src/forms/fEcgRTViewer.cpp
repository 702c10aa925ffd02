/*
 * The live ECG recording dialog. A TLiveRun holds the acquisition and the stress program over
 * FModel. The window shows that run through one of two control strips, stress or rest, together
 * with the ECG image, a status banner, a notice bar and the trends window. Execute runs the steps
 * in order: Init, the device tests, StartRecording, exec, and StopRecording, which also runs on an
 * exception. Two timers drive the window: FRefresh pulls FRun->Refresh into the strip and the
 * graph, and FWatchdog follows loss of the ECG. Closing is refused while recording, so OnStop is
 * the way out.
 */
#include "fEcgRTViewer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cmath>

#include "BackgrDbWriter.h"
#include "fBPEditor.h"
#include "fCSelect.h"
#include "fChSSInfo.h"
#include "fEcgViewModeEditor.h"
#include "fPowerEditor.h"
#include "fSimpleCaption.h"
#include "frmBicLiveEcgControls.h"
#include "frmChSSGraph.h"
#include "frmEcgImage.h"
#include "kv_config.h"
#include "kv_event.h"
#include "kv_format.h"
#include "kv_guiclasses.h"
#include "kv_loghelper.h"
#include "kv_log.h"
#include "kv_msgdlg.h"
#include "uBaseEcgStorage.h"
#include "uChSSGraphData.h"
#include "uDeviceStateInfo.h"
#include "uEcgReportDM.h"
#include "uQtUiDispatcher.h"
#include "uReportPrinting.h"

namespace kv {

namespace {
constexpr const char* kTestCaption = "Тестирование оборудования";
// A count of seconds becomes a TDateTime fraction of a day: 90 s gives 90/86400, about 0.00104.
TDateTime Seconds(int32_t s) { return s / 86400.0; }
}  // namespace

// True only when the dialog was accepted, that is, when OnStop ended the recording. A cancelled
// device test returns false without recording.
bool TEcgRTViewerF::Execute(int32_t examId, int32_t programId, TLiveRunParts parts, QWidget* parent) {
  TEcgRTViewerF window(std::move(parts), parent != nullptr ? parent : DialogOwner());
  bool stopped = false;
  try {
    window.Init(examId, programId);
    if (window.TestDevices()) {
      window.StartRecording();
      stopped = window.exec() == QDialog::Accepted;
    }
  } catch (...) {
    // An exception still stops the run before it is rethrown.
    window.StopRecording();
    throw;
  }
  window.StopRecording();
  return stopped;
}

TEcgRTViewerF::TEcgRTViewerF(TLiveRunParts parts, QWidget* parent)
    : QDialog(parent), FUi(std::make_shared<TQtUiDispatcher>()) {
  setObjectName(QStringLiteral("TEcgRTViewerF"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  // The run is given this window's dispatcher before it is constructed, so it reaches the UI only
  // through that dispatcher.
  parts.Ui = FUi;
  FRun = std::make_unique<TLiveRun>(FModel, std::move(parts));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FStressStrip = new TBicLiveEcgControlsFrame(this);
  FRestStrip = new TSimpleEcgControlsFrame(this);
  FBanner = Named(new QLabel(this), "lbBanner", QStringLiteral("Состояние записи"));
  FBanner->setWordWrap(true);
  FBanner->hide();
  FContinueNoEcg = Named(new QPushButton(QStringLiteral("Продолжить программу без ЭКГ"), this), "btnContinueWithoutEcg",
                         QStringLiteral("Продолжить программу нагрузок без ЭКГ"));
  // The button stays hidden until ShowBanner finds the run able to continue without ECG.
  FContinueNoEcg->hide();
  connect(FContinueNoEcg, &QPushButton::clicked, this, &TEcgRTViewerF::OnContinueWithoutEcg);
  FImage = new TEcgImageRTFrame(this);
  // Short notices go to a line of their own below the ECG, never over the traces.
  FNotices = Named(new QStatusBar(this), "sbNotices", QStringLiteral("Сообщения"));
  FNotices->setSizeGripEnabled(false);
  connect(FNotices, &QStatusBar::messageChanged, this, [this](const QString& text) {
    // The bar is highlighted only while a message shows and goes back to plain when the message
    // clears.
    FNotices->setStyleSheet(text.isEmpty() ? QString()
                                           : QStringLiteral("QStatusBar { background: #fff6c8; font-weight: bold; }"));
  });
  layout->addWidget(FStressStrip);
  layout->addWidget(FRestStrip);
  layout->addWidget(FBanner);
  layout->addWidget(FContinueNoEcg, 0, Qt::AlignLeft);
  layout->addWidget(FImage, 1);
  layout->addWidget(FNotices);
  // The rest strip starts hidden. Init shows exactly one of the two strips.
  FRestStrip->hide();
  FTrends = new TChSSInfoForm(this);
  FTrends->hide();
  FBPEditor = new TBPEditorF(this);
  FPowerEditor = new TPowerEditorF(this);

  // Both strips are wired alike. Only the visible one, chosen by Strip(), gets values.
  for (TBicLiveEcgControlsFrame* strip : {FStressStrip, FRestStrip}) {
    connect(strip, &TBicLiveEcgControlsFrame::StartClicked, this, &TEcgRTViewerF::OnStart);
    connect(strip, &TBicLiveEcgControlsFrame::PauseClicked, this, &TEcgRTViewerF::OnPause);
    connect(strip, &TBicLiveEcgControlsFrame::StopClicked, this, &TEcgRTViewerF::OnStop);
    connect(strip, &TBicLiveEcgControlsFrame::PrintClicked, this, [this] { OnPrintRealEcg(false); });
    connect(strip, &TBicLiveEcgControlsFrame::NavigatorClicked, this, [this] { FTrends->Execute(); });
    // Hovering over the pressure opens the pressure editor, and the hover point is not used.
    connect(strip, &TBicLiveEcgControlsFrame::PressureHovered, this, [this](QPoint) { OnShowBPEditor(); });
    connect(strip, &TBicLiveEcgControlsFrame::PowerClicked, this, &TEcgRTViewerF::OnShowPowerEditor);
    connect(strip, &TBicLiveEcgControlsFrame::MarkerRequested, this, &TEcgRTViewerF::OnSetMarker);
    connect(strip, &TBicLiveEcgControlsFrame::CalmRequested, this, &TEcgRTViewerF::OnSetSleep);
  }
  // The image's popups: the leads of the ECG and averaged-complex areas and the lead of the complex
  // panel (the one its ST segment is measured and shown on).
  connect(FImage, &TEcgImageBaseFrame::leadGroupEditorRequested, this,
          [this](QPoint at) { TEcgViewModeEditorF::Execute(this, FModel.GetGUIModel(), at); });
  connect(FImage, &TEcgImageBaseFrame::mLeadGroupEditorRequested, this,
          [this](QPoint at) { TMEcgViewModeEditorF::Execute(this, FModel.GetGUIModel(), at); });
  connect(FImage, &TEcgImageBaseFrame::leadChooserRequested, this,
          [this](QPoint at) { TCSelectF::Execute(at, this, FModel.GetGUIModel()); });
  FRefresh.setInterval(kRefreshMs);
  connect(&FRefresh, &QTimer::timeout, this, &TEcgRTViewerF::OnModelChanged);
  FWatchdog.setInterval(kWatchdogMs);
  connect(&FWatchdog, &QTimer::timeout, this, &TEcgRTViewerF::OnWatchdog);
  // After each analysis the live image gets the reference and current photos, and then the window
  // refreshes.
  FRun->OnAnalysis = [this] {
    FImage->Live().SetPhotos(FModel.GetInitPhoto(), FModel.GetCurrPhoto());
    OnModelChanged();
  };
  // The storage draws into the image through this callback. The destructor removes it before the
  // run goes.
  FRun->Storage().AssignDrawCallback(&TEcgImageRTFrame::DrawCallback, FImage);
  resize(1280, 800);
}

TEcgRTViewerF::~TEcgRTViewerF() {
  // The timers stop first so that no tick reaches a run being taken down. The callbacks are
  // cleared before FRun is reset.
  FRefresh.stop();
  FWatchdog.stop();
  StopRecording();
  FRun->OnAnalysis = nullptr;
  FRun->Storage().AssignDrawCallback(nullptr, nullptr);
  FRun.reset();
  // The model goes with this window's members, before the child widgets that watch it.
  FStressStrip->SetGUIModel(nullptr);
  FRestStrip->SetGUIModel(nullptr);
  FImage->AssignModel(nullptr);
}

void TEcgRTViewerF::Init(int32_t examId, int32_t programId) {
  FRun->Init(examId, programId);
  const TEntityExam* exam = FModel.GetExam();
  // The starting systolic pressure is kept for the strip's options.
  FInitialPressureA = exam->PressureA;
  setWindowTitle(QStringLiteral(" ") + QString::fromStdString(exam->PacientName));
  TChSSGraphData& graph = FTrends->Graph()->Data();
  graph.Clear();
  // The graph starts empty with the exam's rate limit. The exam's starting pressure becomes its
  // first point only when both values are positive.
  graph.SetMaxLevel(exam->SubMaxChSS);
  if (exam->PressureA > 0 && exam->PressureB > 0)
    graph.Push(TArterialPressurePoint{static_cast<int16_t>(exam->PressureA), static_cast<int16_t>(exam->PressureB), 1 / kMSecsPerDay});
  graph.SetCurrTimeMarkerVisible(true);
  FTrends->Graph()->SetRecording(true);
  const bool stress = FRun->IsStress();
  FStressStrip->setVisible(stress);
  FRestStrip->setVisible(!stress);
  // For a stress run, the planned power curve is drawn on the graph from the start.
  if (stress) {
    TPowerPointV planned;
    FRun->Programm().BuildPowerV(planned);
    graph.Push(planned);
  }
  // The strip is chosen only after the run knows whether it is a stress run.
  Strip()->SetGUIModel(&FModel.GetGUIModel());
  FImage->AssignModel(&FModel);
  OnModelChanged();
}

bool TEcgRTViewerF::TestDevices() {
  // The ECG device is tested first, and the BIC device only for a stress run. Cancelling either
  // test returns false.
  if (!TDeviceStateInfo::Execute(kTestCaption, [this] { FRun->TestEcg(); })) return false;
  if (FRun->IsStress() && !TDeviceStateInfo::Execute(kTestCaption, [this] { FRun->TestBic(); })) return false;
  return true;
}

void TEcgRTViewerF::StartRecording() {
  FRun->Start();
  // The timers start only after the run has started, and one refresh fills the strip at once.
  FWatchdog.start();
  FRefresh.start();
  OnModelChanged();
}

void TEcgRTViewerF::StopRecording() {
  FWatchdog.stop();
  FRefresh.stop();
  // The method can be called more than once: Execute and the destructor both call it.
  if (FRun) FRun->Stop();
}

TBicLiveEcgControlsFrame* TEcgRTViewerF::Strip() const { return FRun->IsStress() ? FStressStrip : FRestStrip; }

TLiveStripOptions TEcgRTViewerF::StripOptions() const {
  TLiveStripOptions o;
  o.Stress = FRun->IsStress();
  o.Recording = FRun->Recording();
  // Without a configuration, the option defaults of TLiveStripOptions stay.
  if (gKVConfig != nullptr) {
    o.MaxPressureA = gKVConfig->AlarmMaxPressureA;
    o.MaxPressureB = gKVConfig->AlarmMaxPressureB;
    o.DownPressure = gKVConfig->AlarmDownPressure;
    o.AlarmSpeed = gKVConfig->AlarmSpeed;
    o.WorkloadAfterPause = gKVConfig->EnableWorkloadAfterPause;
  }
  o.InitialPressureA = FInitialPressureA;
  return o;
}

// ---- the refresh ----

void TEcgRTViewerF::OnModelChanged() {
  // Nothing is shown before Init has loaded the examination.
  if (!FRun || FModel.GetExam() == nullptr) return;
  const TLiveRefresh r = FRun->Refresh();
  TBicLiveEcgControlsFrame* strip = Strip();
  const TLiveStripValues& v = r.Strip;
  strip->SetChSS(v.ChSS);
  strip->SetChSS_max(v.ChSSMax);
  strip->SetChSSAlarm(v.ChSSAlarm);
  strip->SetPressureA(v.PressureA);
  strip->SetPressureB(v.PressureB);
  strip->SetPower(v.Power);
  strip->SetSpeed(v.Speed);
  strip->SetTotallTime(v.TotalMs);
  strip->SetLostTime(v.LostMs);
  strip->SetSTepTime(v.StepMs);
  strip->SetPrgState(v.State);
  strip->SetPBNeedEnter(v.PBNeedEnter);
  strip->SetEcgLost(v.EcgLost, v.ChSSMissing);
  strip->SetStartWait(v.StartWaitSec);
  strip->SetOptions(StripOptions());
  strip->UpdateGUI();
  TChSSGraphData& graph = FTrends->Graph()->Data();
  // A rate point is a pair of seconds and rate, narrowed to the graph's point fields.
  if (r.RatePoint) {
    TChSSPointOld p;
    p.SetChSS(static_cast<uint16_t>(r.RatePoint->second));
    p.SetSec(static_cast<int16_t>(r.RatePoint->first));
    graph.Push(p);
  }
  if (r.PowerPoint) graph.Push(TPowerPoint{r.PowerPoint->second, Seconds(r.PowerPoint->first)});
  // The automatic recovery is posted once and acts only if the load still runs then.
  if (r.AutoPause) QMetaObject::invokeMethod(this, &TEcgRTViewerF::AutoPause, Qt::QueuedConnection);
  // This is nonzero only while a stress recording waits in psReady for enough reference ECG. A
  // value of 12 makes the banner say the reference is ready in 12 s.
  FDataSeconds = FRun->IsStress() && FRun->Recording() && FRun->Programm().State() == psReady
                     ? FRun->ReferenceSecondsMissing()
                     : 0;
  ShowBanner();
}

void TEcgRTViewerF::ShowBanner() {
  QStringList lines;
  // The banner collects lines from the ECG watch, the database writer and the reference wait, and
  // it hides when there are none.
  const TEcgWatchState ecg = FRun->EcgWatch();
  if (ecg.Lost) {
    lines << QStringLiteral("ЭКГ не поступает: электрокардиограф не отвечает. Проверьте подключение.");
    // One second line is chosen: data awaited, a check running or none made yet, or else the
    // attempt count, last error and countdown.
    if (ecg.AwaitingData)
      lines << QStringLiteral("Электрокардиограф ответил, ожидание ЭКГ..");
    else if (ecg.Retry.Testing || ecg.Retry.Attempts == 0)
      lines << QStringLiteral("Проверка электрокардиографа..");
    else
      lines << QStringLiteral("Проверок: %1. %2 Следующая проверка через %3 с (F7 - проверить сейчас).")
                   .arg(ecg.Retry.Attempts)
                   .arg(QString::fromStdString(ecg.Retry.LastError))
                   .arg(ecg.Retry.SecondsToNext);
    if (ecg.LoadHeld)
      lines << QStringLiteral("Нагрузка удерживается на текущей ступени до восстановления ЭКГ.");
    else if (FRun->IsStress() && FRun->Programm().State() == psRunning)
      lines << QStringLiteral("Программа нагрузок продолжается без ЭКГ.");
  }
  FContinueNoEcg->setVisible(ecg.CanContinue);
  const TWriterState w = TBackgrDbWrited::GetState();
  if (FRun->Recording() && w.Failing) {
    lines << QStringLiteral("ЭКГ не сохраняется в базе данных (%1 фрагм. ждут записи): %2")
                 .arg(w.Pending)
                 .arg(QString::fromStdString(w.LastError));
    // The failure is logged once per failing stretch. FWriterWarned is cleared when writing
    // recovers, so a later failure logs again.
    if (!FWriterWarned) LogW("Живая ЭКГ: фрагменты не сохраняются в базе данных: " + w.LastError);
    FWriterWarned = true;
  } else {
    FWriterWarned = false;
  }
  if (FDataSeconds > 0)
    lines << QStringLiteral("Исходная ЭКГ для старта нагрузки будет готова через %1 с").arg(FDataSeconds);
  FBanner->setText(lines.join('\n'));
  // The alarm style is used while the ECG is lost or writing fails, and the plain notice style
  // otherwise.
  FBanner->setStyleSheet(ecg.Lost || w.Failing
                             ? QStringLiteral("QLabel { background: #c80000; color: white; font-weight: bold; padding: 4px; }")
                             : QStringLiteral("QLabel { background: #fff3b0; color: black; padding: 4px; }"));
  FBanner->setVisible(!lines.isEmpty());
}

// ---- the watchdog ----

void TEcgRTViewerF::OnWatchdog() {
  if (!FRun->Recording()) return;
  const bool wasLost = FRun->EcgLost();
  FRun->Watchdog();
  // A change in the loss state updates the image and refreshes everything. Otherwise only the
  // banner is redrawn, to keep the retry countdown current.
  if (FRun->EcgLost() != wasLost) {
    // The complexes and their ST values of a lost ECG are not shown as if measured now.
    FImage->Live().SetSignalLost(FRun->EcgLost());
    OnModelChanged();
  } else {
    ShowBanner();
  }
}

void TEcgRTViewerF::OnContinueWithoutEcg() {
  TLogHelper::LogUA(FContinueNoEcg);
  // The notice shows only when the run agreed to continue, but the refresh happens either way.
  if (FRun->ContinueWithoutEcg()) Notice("Программа нагрузок продолжается без ЭКГ..", 2000);
  OnModelChanged();
}

// ---- the operator ----

void TEcgRTViewerF::Notice(const std::string& text, int ms) { TSimpleCaptionF::Notify(text, ms, this); }

bool TEcgRTViewerF::CalculateAside(const IPhoto& photo) {
  auto done = std::make_shared<TKvEvent>("KALVO_SAVEDATA_EVENT");
  photo->Calculate(done);
  // If the calculation is not finished at once, events are pumped in 10 ms slices until the event
  // fires, so the window keeps drawing. Callers disable the strip and set FCalculating around the
  // call, because user input can arrive during the pumping.
  if (!photo->IsCalculated())
    while (!done->WaitFor(10)) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return photo->IsCalculated();
}

void TEcgRTViewerF::OnStart() {
  // FCalculating blocks a second start arriving through the pumped events. A start is taken only
  // in psReady.
  if (FCalculating || FRun->Programm().State() != psReady) return;
  if (FRun->EcgLost()) {
    Notice("ЭКГ не поступает: нагрузку начинать нельзя..", 3000);
    return;
  }
  const int missing = FRun->ReferenceSecondsMissing();
  // For example, 5 missing seconds give a notice, and the load does not start.
  if (missing > 0) {
    Notice(Format("Для исходной ЭКГ нужно еще %d с записи..", missing), 3000);
    return;
  }
  IPhoto reference = FRun->TakeReference();
  if (!reference) return;
  FCalculating = true;
  Strip()->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = CalculateAside(reference);
  QApplication::restoreOverrideCursor();
  Strip()->setEnabled(true);
  FCalculating = false;
  if (!ok) {
    LogI("Не удалось выполнить рассчет исходной ЭКГ");
    TMsgDlg::ShowE("Не удалось выполнить рассчет! Код системной ошибки [0]");
    return;  // START stays usable
  }
  LogD("OnSaveEcg - calculated");
  // The load starts only with a reference whose calculation succeeded.
  FRun->StartLoad(reference);
  FImage->Live().SetPhotos(FModel.GetInitPhoto(), FModel.GetCurrPhoto());
  Notice("Программа нагрузок включена..", 2000);
  OnModelChanged();
}

void TEcgRTViewerF::OnPause() {
  // The press means what the strip showed: a load gone to recovery by itself meanwhile is not
  // started again by it.
  const TProgramState shown = Strip()->Values().State;
  if (shown == psRunning && FRun->Programm().State() == psRunning) Notice("Восстановление..", 2000);
  // The run is given the state the strip showed, not the state the program is in now.
  FRun->PauseOrContinue(shown);
  OnModelChanged();
}

void TEcgRTViewerF::AutoPause() {
  // The notice shows only when the run actually paused.
  if (FRun->AutoPause()) Notice("Восстановление..", 2000);
  // The strip shows the pause at once, so that PAUSE is not taken for the load continued.
  OnModelChanged();
}

void TEcgRTViewerF::OnStop() {
  if (!TMsgDlg::ShowYesNo("Прекратить съем ЭКГ?")) return;
  // The loss state is read before StopRecording ends the run.
  const bool lost = FRun->EcgLost();
  StopRecording();
  if (lost) {
    // The gap must be read before the stored examination opens with its own notices.
    TMsgDlg::ShowW("Сьем ЭКГ прекращен. ЭКГ после отказа электрокардиографа не записана..");
    accept();
    return;
  }
  // Accepting ends exec, so Execute returns true.
  accept();
  Notice("Сьем ЭКГ прекращен..", 3000);
}

void TEcgRTViewerF::OnSetMarker() {
  if (!FRun->Recording()) return;
  // A marker goes onto the graph only when the run returns its time, but the notice shows either
  // way.
  if (const auto at = FRun->SetMarker()) FTrends->Graph()->Data().PushMarker(Seconds(*at));
  Notice("Маркер добавлен!", 1500);
}

void TEcgRTViewerF::OnSetSleep() {
  if (!FRun->Recording()) return;
  FRun->Calm();
  Notice("Успокоение включено!", 1500);
}

void TEcgRTViewerF::OnShowBPEditor() {
  // The pressure editor is for stress recording only. The other popups are hidden first, so only
  // one is open at a time.
  if (!FRun->IsStress() || !FRun->Recording()) return;
  FTrends->hide();
  FPowerEditor->hide();
  const QLabel* label = FStressStrip->lbPressure;
  FBPEditor->Execute(FRun->Saver().PressureA(), FRun->Saver().PressureB(),
                     [this](int a, int b) {
                       // A refusal text from the run is shown and nothing is stored. Otherwise the
                       // point is placed at the program time in seconds: 95000 ms gives
                       // Seconds(95).
                       if (const auto refused = FRun->EnterPressure(a, b)) {
                         TMsgDlg::ShowW(*refused);
                         return;
                       }
                       FTrends->Graph()->Data().Push(TArterialPressurePoint{
                           static_cast<int16_t>(a), static_cast<int16_t>(b), Seconds(FRun->Programm().TotalTime() / 1000)});
                       Notice(Format("Давление %d/%d сохранено..", a, b), 2000);
                       OnModelChanged();
                     },
                     label->mapToGlobal(QPoint(0, label->height())));
}

void TEcgRTViewerF::OnShowPowerEditor(QPoint at) {
  if (!FRun->IsStress() || !FRun->Recording()) return;
  FBPEditor->hide();
  TProgrammObj& p = FRun->Programm();
  FPowerEditor->Execute(p.GetCurrentPower(), p.GetStressProgram(), p.StepIndex(),
                        [this] {
                          // The run refuses a load change outside a running program, and the user
                          // is told.
                          if (!FRun->ChangeLoad(FPowerEditor->GetPower(), FPowerEditor->GetStepNum()))
                            Notice("Изменение мощности доступно только\rпри выполнении программы нагрузок", 3000);
                          OnModelChanged();
                        },
                        at);
}

void TEcgRTViewerF::OnPrintRealEcg(bool direct) {
  if (!FRun->Recording() || FCalculating) return;
  LogDF("OnPrintRealEcg(%d) - enter..", direct ? 1 : 0);
  TExamGUIModel& gui = FModel.GetGUIModel();
  // The speed falls back to 25 when the GUI gives none, and the amplitude to 10 further on.
  const int speed = gui.GetEcgSpeed() > 0 ? gui.GetEcgSpeed() : 25;
  TSmintM ecg;
  // The request is a fifth more than one printed page: a page of L points asks for round(1.2 L).
  const int want = static_cast<int>(std::lround(TEcgReportDM::GetPageLengthInPoints(speed) * 1.2));
  // Nothing is printed when the storage cannot supply the data.
  if (!FRun->Storage().GetData(ecg, want)) return;
  IPhoto photo = TPhoto::Create();
  photo->InitByReadEcg(ecg);
  photo->InitNature(gui.GetNature());
  photo->InitPower(FRun->PowerNow());
  photo->InitPressure(FRun->Saver().PressureA(), FRun->Saver().PressureB());
  photo->InitTime(Now());
  FCalculating = true;
  Strip()->setEnabled(false);
  const bool ok = CalculateAside(photo);
  Strip()->setEnabled(true);
  FCalculating = false;
  if (!ok) {
    LogE("OnPrintRealEcg - failed. System error [0]");
    TMsgDlg::ShowE("Не удалось выполнить рассчет! Код системной ошибки [0]");
    return;
  }
  LogD("OnPrintRealEcg - calculated");
  TEcgReportArgs args;
  args.ExamId = FRun->ExamId();
  args.PacientId = FModel.GetExam()->PacientId;
  args.Speed = speed;
  args.Ampl = gui.GetEcgAmpl() > 0 ? gui.GetEcgAmpl() : 10;
  args.StartPosition = -1;
  // The time on the report comes from the program's total time for a stress run and is 0 for a
  // resting one.
  args.EcgTimeSec = FRun->IsStress() ? FRun->Programm().TotalTime() / 1000.0 : 0;
  args.IsResting = !FRun->IsStress();
  args.PrintNow = direct;
  args.Photo = photo;
  args.InitialPhoto = FModel.GetInitPhoto();
  try {
    // Report errors are shown to the user, not thrown out of the key or click handler.
    ShowEcgReport(args);
  } catch (const std::exception& e) {
    TMsgDlg::ShowE(e.what());
  }
  LogD("OnPrintRealEcg - leave..");
}

// ---- keys and closing ----

void TEcgRTViewerF::keyPressEvent(QKeyEvent* event) {
  // A key within kKeyDebounceMs of the last accepted key is dropped, and a dropped key does not
  // restart the interval. The very first key passes because FLastKey is not yet valid.
  if (FLastKey.isValid() && FLastKey.elapsed() < kKeyDebounceMs) return;
  FLastKey.restart();
  const bool stress = FRun->IsStress();
  const QString text = event->text();
  // L and Д open the pressure editor, in either case.
  if (text == "L" || text == "l" || text == QStringLiteral("Д") || text == QStringLiteral("д")) {
    OnShowBPEditor();
    return;
  }
  TExamGUIModel& gui = FModel.GetGUIModel();
  switch (event->key()) {
    case Qt::Key_F2:
      if (stress) gui.SetMEnabled(!gui.GetMEnabled());
      break;
    case Qt::Key_F3:
      if (stress) gui.SetCEnabled(!gui.GetCEnabled());
      break;
    case Qt::Key_F4:
      // F4 prints directly only with no Shift, Ctrl or Alt held.
      if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) OnPrintRealEcg(true);
      break;
    case Qt::Key_F5:
      OnSetMarker();
      break;
    case Qt::Key_F6:
      OnSetSleep();
      break;
    case Qt::Key_F7:
      // F7 asks for an immediate retry of the ECG device, and the banner shows the new state.
      FRun->RetryEcgNow();
      ShowBanner();
      break;
    default:
      // Other keys go to QDialog. Escape there ends in reject, which refuses while recording.
      QDialog::keyPressEvent(event);
  }
}

void TEcgRTViewerF::closeEvent(QCloseEvent* event) {
  if (FRun->Recording()) {
    // The window cannot be closed while recording. The user is told to stop the examination first.
    event->ignore();
    Notice("Необходимо сначала остановить обследование", 3000);
    return;
  }
  QDialog::closeEvent(event);
}

void TEcgRTViewerF::reject() {
  // Escape and other rejects are refused the same way while recording.
  if (FRun->Recording()) {
    Notice("Необходимо сначала остановить обследование", 3000);
    return;
  }
  QDialog::reject();
}

}  // namespace kv
