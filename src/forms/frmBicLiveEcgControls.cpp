/*
 * Builds and drives the examination window's control strip: labels for heart rate, pressure, load
 * and clocks, the program buttons, the rhythm frame and the view menu. Setters may run on any
 * thread and write fields of FValues under FLock. UpdateGUI queues at most one OnUpdateGUI, which
 * copies values and options under the lock, turns them into a view with BuildLiveStripView and
 * paints texts, colours and enabled states from it. Menu entries act on the bound TExamGUIModel or
 * the global configuration, and MirrorModel re-reads both into the check marks after each entry,
 * on binding and on every model notification. Hovers and clicks on the labels and the rhythm frame
 * become signals through eventFilter.
 */
#include "frmBicLiveEcgControls.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "frmRhythmImage.h"
#include "kv_config.h"
#include "kv_gtypes.h"
#include "kv_guiclasses.h"
#include "uExamGUIModel.h"

namespace kv {
namespace {

// kSmallPt is the size of most values and of every button; kLargeLostPt is the size the elapsed
// time switches to when the view asks for it, and it also sizes the reserved clock column.
constexpr int kSmallPt = 10;
constexpr int kLargeLostPt = 14;

// Creates a label with an object name and an accessible name, in Arial at the given size and
// weight. The text is empty by default; OnUpdateGUI fills the value labels later.
QLabel* Label(QWidget* parent, const char* name, const QString& accessible, int pointSize, bool bold,
              const QString& text = {}) {
  auto* l = Named(new QLabel(text, parent), name, accessible);
  l->setFont(MakeFont("Arial", pointSize, bold));
  return l;
}

// The button has no focus, so a click never pulls keyboard focus away from the window's shortcut
// keys.
QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QString& accessible, bool bold) {
  auto* b = Named(new QPushButton(text, parent), name, accessible);
  b->setFont(MakeFont("Arial", kSmallPt, bold));
  b->setMinimumHeight(40);
  // Narrower than the style's preferred width when the strip runs short of room.
  b->setMinimumWidth(QFontMetrics(b->font()).horizontalAdvance(text) + 16);
  // The window's keys (Space, F2..F6) go to the window, never to a button.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// A label wide enough for the widest of the texts in its font, so that changes do not shift the strip.
void ReserveWidth(QLabel* l, const QString& widest) {
  // For lbChSS, with margin 2 and the widest text "000", this gives the width of "000" plus 4 plus
  // 4 pixels.
  l->setMinimumWidth(QFontMetrics(l->font()).horizontalAdvance(widest) + 2 * l->margin() + 4);
}

// Entries are checkable by default because most of them show a choice or a switch that MirrorModel
// sets. The marker and calm entries pass false because they are commands.
QAction* Entry(QMenu* menu, const char* name, const QString& text, bool checkable = true) {
  QAction* a = menu->addAction(text);
  a->setObjectName(QString::fromLatin1(name));
  a->setCheckable(checkable);
  return a;
}

// Texts in the view are std::string; fromStdString reads them as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The public constructor always builds the full stress strip. The resting strip reaches the
// protected constructor with false.
TBicLiveEcgControlsFrame::TBicLiveEcgControlsFrame(QWidget* parent) : TBicLiveEcgControlsFrame(true, parent) {}

// The constructors copy FStress into FOptions.Stress so the view rules know the kind of strip, and
// SetOptions sets it again. The order matters: BuildControls and BuildMenu create the widgets and
// actions first, and only then do OnUpdateGUI and MirrorModel read and set them. With no model
// bound yet, the menu takes its grid marks from the configuration.
TBicLiveEcgControlsFrame::TBicLiveEcgControlsFrame(bool stress, QWidget* parent) : QFrame(parent), FStress(stress) {
  setObjectName(stress ? QStringLiteral("BicLiveEcgControlsFrame") : QStringLiteral("SimpleEcgControlsFrame"));
  setAccessibleName(QStringLiteral("Панель управления обследованием"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  FOptions.Stress = stress;
  BuildControls();
  BuildMenu();
  OnUpdateGUI();
  MirrorModel();
}

// Without this unsubscription, the model's notifier would keep a callback into the destroyed
// strip.
TBicLiveEcgControlsFrame::~TBicLiveEcgControlsFrame() {
  if (FModel != nullptr) FModel->Notifier.Unsubscribe(this);
}

// Every widget is created even for a resting ECG and only hidden afterwards, so each pointer stays
// valid for OnUpdateGUI and MirrorModel, which set them all.
void TBicLiveEcgControlsFrame::BuildControls() {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 3, 4, 3);
  row->setSpacing(8);

  // Heart rate: the number, its caption and the threshold beside it.
  auto* chss = new QGridLayout;
  chss->setHorizontalSpacing(6);
  chss->setVerticalSpacing(0);
  // The rate spans both grid rows, with the caption and the threshold stacked to its right.
  lbChSS = Label(this, "lbChSS", QStringLiteral("ЧСС"), 28, true, QStringLiteral("0"));
  lbChSS->setAlignment(Qt::AlignCenter);
  lbChSS->setMargin(2);
  ReserveWidth(lbChSS, QStringLiteral("000"));
  lbChSSCaption = Label(this, "lbChSSCaption", QStringLiteral("ЧСС, уд/мин"), 9, false, QStringLiteral("ЧСС, уд/мин"));
  lbChSSMax = Label(this, "lbChSSMax", QStringLiteral("Пороговая ЧСС"), 9, false);
  chss->addWidget(lbChSS, 0, 0, 2, 1);
  chss->addWidget(lbChSSCaption, 0, 1, Qt::AlignBottom);
  chss->addWidget(lbChSSMax, 1, 1, Qt::AlignTop);
  row->addLayout(chss);

  // Pressure: hovering over it asks for the pressure editor.
  auto* bp = new QVBoxLayout;
  bp->setSpacing(0);
  lbPressureCaption = Label(this, "lbPressureCaption", QStringLiteral("АД, мм рт. ст."), 9, false, QStringLiteral("АД, мм рт. ст."));
  lbPressure = Label(this, "lbPressure", QStringLiteral("АД"), 16, true);
  lbPressure->setMargin(2);
  ReserveWidth(lbPressure, QStringLiteral("000/000 "));
  lbPressure->setToolTip(QStringLiteral("Наведите указатель, чтобы ввести АД"));
  // The filter turns the pointer entering this label into PressureHovered.
  lbPressure->installEventFilter(this);
  bp->addWidget(lbPressureCaption);
  bp->addWidget(lbPressure);
  row->addLayout(bp);

  // Power and pedal speed: a click on any of the three asks for the power editor.
  auto* load = new QGridLayout;
  load->setHorizontalSpacing(4);
  load->setVerticalSpacing(0);
  lbPowerCaption = Label(this, "lbPowerCaption", QStringLiteral("Мощность"), 9, false, QStringLiteral("Мощность"));
  lbPower = Label(this, "lbPower", QStringLiteral("Мощность"), 20, true);
  lbPower->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ReserveWidth(lbPower, QStringLiteral("000"));
  lbPowerUnit = Label(this, "lbPowerUnit", QStringLiteral("Вт"), kSmallPt, true, QStringLiteral("Вт"));
  lbSpeed = Label(this, "lbSpeed", QStringLiteral("Скорость педалирования"), kSmallPt, true);
  lbSpeed->setMargin(2);
  ReserveWidth(lbSpeed, QStringLiteral("000 об"));
  // All three labels share the cursor, the hint and the filter, so a left click on any of them
  // emits PowerClicked with that label's own corner.
  for (QLabel* l : {lbPower, lbPowerUnit, lbSpeed}) {
    l->setCursor(Qt::PointingHandCursor);
    l->setToolTip(QStringLiteral("Изменить мощность"));
    l->installEventFilter(this);
  }
  // The caption spans all three columns above the number, the unit and the speed.
  load->addWidget(lbPowerCaption, 0, 0, 1, 3);
  load->addWidget(lbPower, 1, 0);
  load->addWidget(lbPowerUnit, 1, 1, Qt::AlignBottom);
  load->addWidget(lbSpeed, 1, 2, Qt::AlignBottom);
  row->addLayout(load);

  // Clocks: the total time and the stage's duration above, the time elapsed and the state below.
  auto* clocks = new QGridLayout;
  clocks->setHorizontalSpacing(6);
  clocks->setVerticalSpacing(0);
  lbTotalCaption = Label(this, "lbTotalCaption", QStringLiteral("Общее время"), 9, false,
                         FStress ? QStringLiteral("Общее время:") : QStringLiteral("Время:"));
  lbTotalTime = Label(this, "lbTotalTime", QStringLiteral("Общее время"), 12, true);
  ReserveWidth(lbTotalTime, QStringLiteral("000:00"));
  lbStepCaption = Label(this, "lbStepCaption", QStringLiteral("Длительность ступени"), 9, false, QStringLiteral("ступень:"));
  lbStepTime = Label(this, "lbStepTime", QStringLiteral("Длительность ступени"), kSmallPt, true);
  lbLostCaption = Label(this, "lbLostCaption", QStringLiteral("Прошло"), 9, false, QStringLiteral("Прошло:"));
  lbLostTime = Label(this, "lbLostTime", QStringLiteral("Прошло времени"), kSmallPt, true);
  lbState = Label(this, "lbState", QStringLiteral("Состояние программы нагрузок"), kSmallPt, false);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(lbTotalTime);
  top->addWidget(lbStepCaption);
  top->addWidget(lbStepTime);
  top->addStretch(1);
  // The state follows the elapsed time directly, whatever its size.
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(6);
  bottom->addWidget(lbLostTime);
  bottom->addWidget(lbState);
  bottom->addStretch(1);
  clocks->addWidget(lbTotalCaption, 0, 0);
  clocks->addLayout(top, 0, 1);
  clocks->addWidget(lbLostCaption, 1, 0);
  clocks->addLayout(bottom, 1, 1);
  // Room for the elapsed time in large type and the longest state, so that the buttons keep their
  // place whatever the state.
  clocks->setColumnMinimumWidth(
      1, QFontMetrics(MakeFont("Arial", kLargeLostPt, true)).horizontalAdvance(QStringLiteral("000:00")) +
             bottom->spacing() +
             QFontMetrics(lbState->font()).horizontalAdvance(QString::fromStdString("(" + ProgramStateText(psRunning) + ")")) + 8);
  row->addLayout(clocks);
  row->addStretch(1);

  // The row is kept in FButtons so that derived strips can append their own buttons through
  // ButtonRow.
  FButtons = new QHBoxLayout;
  FButtons->setSpacing(4);
  btnStart = Button(this, "btnStart", QStringLiteral("СТАРТ"), QStringLiteral("Старт программы нагрузок"), true);
  btnPause = Button(this, "btnPause", QStringLiteral("ПАУЗА"), QStringLiteral("Пауза программы нагрузок"), true);
  btnStop = Button(this, "btnStop", QStringLiteral("СТОП"), QStringLiteral("Остановка обследования"), true);
  btnPrintSimple = Button(this, "btnPrintSimple", QStringLiteral("Печать ЭКГ"), QStringLiteral("Печать ЭКГ"), false);
  btnPrintSimple->setToolTip(QStringLiteral("Печать ЭКГ - F4"));
  // OnUpdateGUI may replace the print caption with the view's PrintCaption. The width is reserved
  // for the longer text so the row does not jump when the caption changes.
  btnPrintSimple->setMinimumWidth(QFontMetrics(btnPrintSimple->font()).horizontalAdvance(QStringLiteral("ЭКГ  нагрузки")) + 16);
  btnOptions = Button(this, "btnOptions", QStringLiteral("Меню"), QStringLiteral("Меню вида"), false);
  btnOptions->setToolTip(QStringLiteral("Маркер, успокоение и настройки вида"));
  btnNavigator = Button(this, "btnNavigator", QStringLiteral("Навигатор"), QStringLiteral("Навигатор"), false);
  btnNavigator->setToolTip(QStringLiteral("Навигатор по ЭКГ (тренды)"));
  for (QPushButton* b : {btnStart, btnPause, btnStop, btnPrintSimple, btnOptions, btnNavigator}) FButtons->addWidget(b);
  row->addLayout(FButtons);
  // The program and print buttons only forward their clicks as signals; the options button opens
  // the view menu itself.
  connect(btnStart, &QPushButton::clicked, this, &TBicLiveEcgControlsFrame::StartClicked);
  connect(btnPause, &QPushButton::clicked, this, &TBicLiveEcgControlsFrame::PauseClicked);
  connect(btnStop, &QPushButton::clicked, this, &TBicLiveEcgControlsFrame::StopClicked);
  connect(btnPrintSimple, &QPushButton::clicked, this, &TBicLiveEcgControlsFrame::PrintClicked);
  connect(btnNavigator, &QPushButton::clicked, this, &TBicLiveEcgControlsFrame::NavigatorClicked);
  connect(btnOptions, &QPushButton::clicked, this, &TBicLiveEcgControlsFrame::PopupViewMenu);

  // The filter is installed on both the frame and its pbStrip child. A press on the child goes to
  // the child, not the frame, so both must be watched for RhythmsClicked.
  frRhythms = new TRhythmImageFrame(this);
  frRhythms->setAccessibleName(QStringLiteral("Аритмии"));
  frRhythms->setMaximumWidth(260);
  frRhythms->setToolTip(QStringLiteral("Корзина аритмий"));
  frRhythms->installEventFilter(this);
  frRhythms->pbStrip->installEventFilter(this);
  row->addWidget(frRhythms);

  // A resting ECG has no program and no ergometer: no threshold, pressure, load, stage clocks or
  // program state; its clock is the recording's.
  if (!FStress) {
    for (QWidget* w : std::initializer_list<QWidget*>{lbChSSMax, lbPressureCaption, lbPressure, lbPowerCaption, lbPower,
                                                     lbPowerUnit, lbSpeed, lbStepCaption, lbStepTime, lbLostCaption,
                                                     lbLostTime, lbState, btnStart, btnPause})
      w->hide();
  }
}

// Entries in each group are separated. miArea2 is disabled, so it cannot be triggered, yet
// MirrorModel still sets its check mark.
void TBicLiveEcgControlsFrame::BuildMenu() {
  pmView = new QMenu(this);
  pmView->setObjectName(QStringLiteral("pmView"));
  pmView->setAccessibleName(QStringLiteral("Меню вида"));
  miSpeed5 = Entry(pmView, "miSpeed5", QStringLiteral("  5  мм/сек"));
  miSpeed25 = Entry(pmView, "miSpeed25", QStringLiteral("25  мм/сек"));
  miSpeed50 = Entry(pmView, "miSpeed50", QStringLiteral("50  мм/сек"));
  pmView->addSeparator();
  miAmpl5 = Entry(pmView, "miAmpl5", QStringLiteral("  5  мм/мВ"));
  miAmpl10 = Entry(pmView, "miAmpl10", QStringLiteral("10  мм/мВ"));
  miAmpl20 = Entry(pmView, "miAmpl20", QStringLiteral("20  мм/мВ"));
  miAmpl60 = Entry(pmView, "miAmpl60", QStringLiteral("60  мм/мВ"));
  // The separators are kept as members so MirrorModel and OnUpdateGUI can hide them together with
  // their groups.
  miMarkerSep = pmView->addSeparator();
  miMarker = Entry(pmView, "miMarker", QStringLiteral("Установить маркер - F5"), false);
  miCalm = Entry(pmView, "miCalm", QStringLiteral("Успокоение - F6"), false);
  miAreasSep = pmView->addSeparator();
  miArea1 = Entry(pmView, "miArea1", QStringLiteral("Область 1 - F2"));
  miArea2 = Entry(pmView, "miArea2", QStringLiteral("Область 2"));
  miArea3 = Entry(pmView, "miArea3", QStringLiteral("Область 3  - F3"));
  miArea2->setEnabled(false);
  pmView->addSeparator();
  miRhythms = Entry(pmView, "miRhythms", QStringLiteral("Нарушения ритма"));
  miNavigator = Entry(pmView, "miNavigator", QStringLiteral("Навигатор по ЭКГ"));
  pmView->addSeparator();
  miGrid1mm = Entry(pmView, "miGrid1mm", QStringLiteral("Сетка 1 мм на ЭКГ"));
  miGrid5mm = Entry(pmView, "miGrid5mm", QStringLiteral("Сетка 5 мм на ЭКГ"));
  miGridNone = Entry(pmView, "miGridNone", QStringLiteral("Запретить сетку"));
  pmView->addSeparator();
  miChSSSound = Entry(pmView, "miChSSSound", QStringLiteral("Звуковое сопровождение ЧСС"));
  miServSound = Entry(pmView, "miServSound", QStringLiteral("Сервисные сигналы"));

  // Each entry acts on the model, then the menu shows the model again (also when nothing changed).
  const auto onModel = [this](QAction* a, auto effect) {
    connect(a, &QAction::triggered, this, [this, effect] {
      if (FModel != nullptr) effect(*FModel);
      MirrorModel();
    });
  };
  using TChoices = std::initializer_list<std::pair<QAction*, int>>;
  // C++17 lambdas cannot capture a structured binding, hence the init-capture v = v. Every value,
  // 5 to 60, fits the uint8_t.
  for (const auto& [a, v] : TChoices{{miSpeed5, 5}, {miSpeed25, 25}, {miSpeed50, 50}})
    onModel(a, [v = v](TExamGUIModel& m) { m.SetEcgSpeed(static_cast<uint8_t>(v)); });
  for (const auto& [a, v] : TChoices{{miAmpl5, 5}, {miAmpl10, 10}, {miAmpl20, 20}, {miAmpl60, 60}})
    onModel(a, [v = v](TExamGUIModel& m) { m.SetEcgAmpl(static_cast<uint8_t>(v)); });
  // The area switches flip the model's current value rather than reading the action's new check
  // state.
  onModel(miArea1, [](TExamGUIModel& m) { m.SetMEnabled(!m.GetMEnabled()); });
  onModel(miArea2, [](TExamGUIModel& m) { m.SetEcgEnabled(!m.GetEcgEnabled()); });
  onModel(miArea3, [](TExamGUIModel& m) { m.SetCEnabled(!m.GetCEnabled()); });
  onModel(miRhythms, [](TExamGUIModel& m) { m.SetRhythmsEnabled(!m.GetRhythmsEnabled()); });
  onModel(miNavigator, [](TExamGUIModel& m) { m.SetNavigatorEnabled(!m.GetNavigatorEnabled()); });
  connect(miMarker, &QAction::triggered, this, &TBicLiveEcgControlsFrame::MarkerRequested);
  connect(miCalm, &QAction::triggered, this, &TBicLiveEcgControlsFrame::CalmRequested);
  // The 1 mm grid implies the 5 mm one, so the three entries map to the pairs (true,true),
  // (false,true) and (false,false).
  connect(miGrid1mm, &QAction::triggered, this, [this] { SetGrids(true, true); });
  connect(miGrid5mm, &QAction::triggered, this, [this] { SetGrids(false, true); });
  connect(miGridNone, &QAction::triggered, this, [this] { SetGrids(false, false); });
  connect(miChSSSound, &QAction::triggered, this, [this] { ToggleSound(true); });
  connect(miServSound, &QAction::triggered, this, [this] { ToggleSound(false); });
}

// Clearing FProgramClocks stops OnUpdateGUI from showing the step clock again from the view's
// StepVisible. The elapsed time and state are hidden only here, not by the view.
void TBicLiveEcgControlsFrame::HideProgramClocks() {
  FProgramClocks = false;
  for (QWidget* w : std::initializer_list<QWidget*>{lbStepCaption, lbStepTime, lbLostCaption, lbLostTime, lbState}) w->hide();
}

void TBicLiveEcgControlsFrame::PopupViewMenu() {
  // The menu opens at the options button's bottom-left corner, mapped to screen coordinates.
  pmView->popup(btnOptions->mapToGlobal(btnOptions->rect().bottomLeft()));
}

// Each target is skipped when it is absent. The final mirror leaves exactly one of the three grid
// entries checked, whichever source it reads.
void TBicLiveEcgControlsFrame::SetGrids(bool grid1mm, bool grid5mm) {
  if (gKVConfig != nullptr) {
    gKVConfig->SetShow1mmEcgGrid(grid1mm);
    gKVConfig->SetShow5mmEcgGrid(grid5mm);
  }
  // The model's setters tell the images.
  if (FModel != nullptr) {
    FModel->SetGrid1mmEnabled(grid1mm);
    FModel->SetGrid5mmEnabled(grid5mm);
  }
  MirrorModel();
}

// The sound switches live only in the configuration. A notification with a null sender lets
// subscribers react, and this strip is one of them through OnModelChanged.
void TBicLiveEcgControlsFrame::ToggleSound(bool chss) {
  if (gKVConfig != nullptr) {
    if (chss)
      gKVConfig->SetChSSSoundEnabled(!gKVConfig->GetChSSSoundEnabled());
    else
      gKVConfig->SetServSoundEnabled(!gKVConfig->GetServSoundEnabled());
  }
  // The window hands the switches to its sound thread when the model changes.
  if (FModel != nullptr) FModel->Notifier.NotifySubscribers(nullptr);
  MirrorModel();
}

// The old model is dropped before rebinding so only one notifier calls this strip. The
// subscription is keyed by this, matching the destructor's Unsubscribe.
void TBicLiveEcgControlsFrame::SetGUIModel(TExamGUIModel* model) {
  if (FModel != nullptr) FModel->Notifier.Unsubscribe(this);
  FModel = model;
  if (FModel != nullptr) FModel->Notifier.Subscribe(this, [this](const void*) { OnModelChanged(); });
  MirrorModel();
}

// Notifications may arrive on another thread, while widgets are touched only on the strip's
// thread. The queued call with this as its context object is discarded if the strip is destroyed
// first.
void TBicLiveEcgControlsFrame::OnModelChanged() {
  if (QThread::currentThread() == thread())
    MirrorModel();
  else
    QMetaObject::invokeMethod(this, [this] { MirrorModel(); }, Qt::QueuedConnection);
}

// Without a model, speed and amplitude are 0, so no speed or amplitude entry is checked.
void TBicLiveEcgControlsFrame::MirrorModel() {
  const TExamGUIModel* m = FModel;
  const int speed = m ? m->GetEcgSpeed() : 0, ampl = m ? m->GetEcgAmpl() : 0;
  miSpeed5->setChecked(speed == 5);
  miSpeed25->setChecked(speed == 25);
  miSpeed50->setChecked(speed == 50);
  miAmpl5->setChecked(ampl == 5);
  miAmpl10->setChecked(ampl == 10);
  miAmpl20->setChecked(ampl == 20);
  miAmpl60->setChecked(ampl == 60);
  // A resting ECG shows the ECG area only, and has no service signals.
  for (QAction* a : {miAreasSep, miArea1, miArea2, miArea3, miServSound}) a->setVisible(FStress);
  // On a resting strip, area 2 is always checked and areas 1 and 3 are unchecked, whatever the
  // model holds.
  miArea1->setChecked(FStress && m && m->GetMEnabled());
  miArea2->setChecked(!FStress || (m && m->GetEcgEnabled()));
  miArea3->setChecked(FStress && m && m->GetCEnabled());
  miRhythms->setChecked(m && m->GetRhythmsEnabled());
  miNavigator->setChecked(m && m->GetNavigatorEnabled());
  // The grids act as one exclusive choice, and 1 mm wins. For example, g1 false and g5 true checks
  // only the 5 mm entry; both false checks "Запретить сетку".
  const bool g1 = m ? m->GetGrid1mmEnabled() : gKVConfig && gKVConfig->GetShow1mmEcgGrid();
  const bool g5 = m ? m->GetGrid5mmEnabled() : gKVConfig && gKVConfig->GetShow5mmEcgGrid();
  miGrid1mm->setChecked(g1);
  miGrid5mm->setChecked(!g1 && g5);
  miGridNone->setChecked(!g1 && !g5);
  miChSSSound->setChecked(gKVConfig && gKVConfig->GetChSSSoundEnabled());
  miServSound->setChecked(gKVConfig && gKVConfig->GetServSoundEnabled());
  // The rhythm frame follows the model's switch and is hidden while no model is bound.
  frRhythms->setVisible(m && m->GetRhythmsEnabled());
}

// A pointer to member lets one locked assignment serve every setter. Nothing is repainted until
// UpdateGUI.
template <class T>
void TBicLiveEcgControlsFrame::Set(T TLiveStripValues::*field, T value) {
  std::lock_guard<std::mutex> lock(FLock);
  FValues.*field = value;
}

void TBicLiveEcgControlsFrame::SetChSS(int32_t value) { Set(&TLiveStripValues::ChSS, value); }
void TBicLiveEcgControlsFrame::SetChSS_max(int32_t value) { Set(&TLiveStripValues::ChSSMax, value); }
void TBicLiveEcgControlsFrame::SetChSSAlarm(bool value) { Set(&TLiveStripValues::ChSSAlarm, value); }
void TBicLiveEcgControlsFrame::SetPressureA(int32_t value) { Set(&TLiveStripValues::PressureA, value); }
void TBicLiveEcgControlsFrame::SetPressureB(int32_t value) { Set(&TLiveStripValues::PressureB, value); }
void TBicLiveEcgControlsFrame::SetPower(int32_t value) { Set(&TLiveStripValues::Power, value); }
void TBicLiveEcgControlsFrame::SetSpeed(int32_t value) { Set(&TLiveStripValues::Speed, value); }
void TBicLiveEcgControlsFrame::SetTotallTime(int32_t ms) { Set(&TLiveStripValues::TotalMs, ms); }
void TBicLiveEcgControlsFrame::SetLostTime(int32_t ms) { Set(&TLiveStripValues::LostMs, ms); }
void TBicLiveEcgControlsFrame::SetSTepTime(int32_t ms) { Set(&TLiveStripValues::StepMs, ms); }
void TBicLiveEcgControlsFrame::SetPrgState(TProgramState value) { Set(&TLiveStripValues::State, value); }
void TBicLiveEcgControlsFrame::SetPBNeedEnter(bool value) { Set(&TLiveStripValues::PBNeedEnter, value); }
void TBicLiveEcgControlsFrame::SetEcgLost(bool lost, bool chssMissing) {
  Set(&TLiveStripValues::EcgLost, lost);
  Set(&TLiveStripValues::ChSSMissing, chssMissing);
}

void TBicLiveEcgControlsFrame::SetStartWait(int32_t seconds) { Set(&TLiveStripValues::StartWaitSec, seconds); }

// The whole options set is replaced, but Stress is forced back to the strip's own kind.
void TBicLiveEcgControlsFrame::SetOptions(const TLiveStripOptions& options) {
  std::lock_guard<std::mutex> lock(FLock);
  FOptions = options;
  FOptions.Stress = FStress;
}

// Values returns a copy taken under the lock, so callers never read FValues while a setter writes
// it.
TLiveStripValues TBicLiveEcgControlsFrame::Values() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FValues;
}

TLiveStripOptions TBicLiveEcgControlsFrame::Options() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FOptions;
}

// exchange returns the previous flag. If ten setters and UpdateGUI calls come before the strip's
// thread runs, one repaint follows, showing the last values. OnUpdateGUI clears the flag first, so
// values set during a repaint post another one.
void TBicLiveEcgControlsFrame::UpdateGUI() {
  // One repaint waiting is enough: it reads the values when it runs.
  if (FUpdatePosted.exchange(true)) return;
  QMetaObject::invokeMethod(this, [this] { OnUpdateGUI(); }, Qt::QueuedConnection);
}

// Transparent gives an invalid QColor, which Paint reads as "keep the background". Alarm is
// converted from the configuration's BGR value, or from the default TEcgColors when there is no
// configuration. Normal is the strip's own window colour.
QColor TBicLiveEcgControlsFrame::ColorOf(TStripColor color) const {
  switch (color) {
    case TStripColor::Normal: return palette().color(QPalette::Window);
    case TStripColor::Transparent: return {};
    case TStripColor::Alarm: return BgrToColor(gKVConfig != nullptr ? gKVConfig->AlarmColor : TEcgColors{}.Alarm);
    case TStripColor::Lime: return {0, 255, 0};
    case TStripColor::Black: return {0, 0, 0};
    case TStripColor::Silver: return {192, 192, 192};
    case TStripColor::Grey: return {128, 128, 128};
    case TStripColor::Green: return {0, 128, 0};
    case TStripColor::Fuchsia: return {255, 0, 255};
    case TStripColor::Red: return {255, 0, 0};
  }
  return {};
}

// An invalid fill leaves the palette's Window colour alone and turns auto-fill off, so the parent
// shows through. A valid fill paints the label's background.
void TBicLiveEcgControlsFrame::Paint(QWidget* w, TStripColor back, TStripColor text) {
  QPalette p = w->palette();
  const QColor fill = ColorOf(back);
  if (fill.isValid()) p.setColor(QPalette::Window, fill);
  p.setColor(QPalette::WindowText, ColorOf(text));
  w->setPalette(p);
  w->setAutoFillBackground(fill.isValid());
}

// The flag is cleared before copying, and the lock is held only for the copy, not while the view
// is built and painted, so setters on other threads wait as little as possible. FView is kept for
// LastView.
void TBicLiveEcgControlsFrame::OnUpdateGUI() {
  FUpdatePosted = false;
  TLiveStripValues values;
  TLiveStripOptions options;
  {
    std::lock_guard<std::mutex> lock(FLock);
    values = FValues;
    options = FOptions;
  }
  FView = BuildLiveStripView(values, options);
  const TLiveStripView& v = FView;

  lbChSS->setText(Q(v.ChSS));
  lbChSSMax->setText(Q(v.Threshold));
  lbPressure->setText(Q(v.Pressure));
  lbPower->setText(Q(v.Power));
  lbSpeed->setText(Q(v.Speed));
  lbTotalTime->setText(Q(v.Total));
  lbLostTime->setText(Q(v.Lost));
  lbStepTime->setText(Q(v.Step));
  lbState->setText(Q(v.State));

  Paint(lbChSS, v.ChSSBack, TStripColor::Black);
  Paint(lbPressure, v.PressureBack, TStripColor::Black);
  Paint(lbPower, TStripColor::Transparent, v.PowerText);
  Paint(lbPowerUnit, TStripColor::Transparent, v.PowerText);
  Paint(lbSpeed, v.SpeedBack, v.PowerText);
  Paint(lbTotalTime, TStripColor::Transparent, v.TotalText);
  Paint(lbLostTime, TStripColor::Transparent, v.LostText);
  // The elapsed time switches between 10 pt and 14 pt, and the clock column was reserved for the
  // larger size.
  lbLostTime->setFont(MakeFont("Arial", v.LostLarge ? kLargeLostPt : kSmallPt, true));
  // The step clock follows the view only on a stress strip whose program clocks were not hidden.
  // Otherwise it stays hidden.
  if (FStress && FProgramClocks) {
    lbStepTime->setVisible(v.StepVisible);
    lbStepCaption->setVisible(v.StepVisible);
  }
  // An empty caption or hint from the view keeps the button's current text.
  if (!v.PrintCaption.empty()) btnPrintSimple->setText(Q(v.PrintCaption));
  if (!v.PrintHint.empty()) btnPrintSimple->setToolTip(Q(v.PrintHint));

  btnStart->setEnabled(v.StartEnabled);
  btnStart->setText(Q(v.StartCaption));
  btnStart->setToolTip(Q(v.StartHint));
  btnPause->setEnabled(v.PauseEnabled);
  btnStop->setEnabled(v.StopEnabled);
  btnNavigator->setEnabled(true);
  // The marker and calm entries and their separator show and hide together, following the view.
  miMarkerSep->setVisible(v.MarkerVisible);
  miMarker->setVisible(v.MarkerVisible);
  miCalm->setVisible(v.MarkerVisible);
}

// Entering the pressure label emits a signal but still lets the label handle the event. Left
// presses on the power labels or the rhythm frame are consumed by returning true. Every other
// event goes to QFrame.
bool TBicLiveEcgControlsFrame::eventFilter(QObject* watched, QEvent* event) {
  const auto bottomLeft = [](QWidget* w) { return w->mapToGlobal(w->rect().bottomLeft()); };
  if (watched == lbPressure && event->type() == QEvent::Enter) {
    emit PressureHovered(bottomLeft(lbPressure));
  } else if (event->type() == QEvent::MouseButtonPress &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == lbPower || watched == lbPowerUnit || watched == lbSpeed) {
      emit PowerClicked(bottomLeft(static_cast<QWidget*>(watched)));
      return true;
    }
    if (watched == frRhythms || watched == frRhythms->pbStrip) {
      emit RhythmsClicked();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace kv
