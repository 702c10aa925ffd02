/*
 * Hosts the trends chart with its switch panel and ties it to the examination model and the global
 * configuration. The switches are loaded from the configuration, each click is logged and passed
 * to the chart data through ApplySwitches, and the destructor writes them back; the auto-hide
 * switch is stored at once on click. Values pushed into the chart data from other threads trigger
 * a wake-up that queues DrainNow on this frame's thread. With a model set, the frame subscribes to
 * its notifier, refills markers and the time mark on each change, and turns chart clicks into a
 * new current time; recording mode turns off both.
 */
#include "frmChSSGraph.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "kv_config.h"
#include "kv_guiclasses.h"
#include "kv_log.h"
#include "uChSSGraphExam.h"
#include "uExamModel.h"

namespace kv {
namespace {

// The model's time shifts are in days and the chart's times in seconds: a shift of 0.01 day is 864
// s.
constexpr double kSecondsPerDay = 86400.0;

// The user's choice of a switch, in the form of the other user actions of the log.
void LogSwitch(const QCheckBox* c) {
  // Text, state and object name are logged, e.g. a ticked heart-rate switch gives "Выбрано - [ЧСС
  // вкл. (chkHeartRate)]".
  LogUserAction("Выбрано - [" + c->text().toStdString() + (c->isChecked() ? " вкл." : " выкл.") + " (" +
                c->objectName().toStdString() + ")]");
}

}  // namespace

TChSSPlot::TChSSPlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pbChart"));
  setAccessibleName(QStringLiteral("Тренды"));
  // Tracking makes moves arrive without a button held, so the hover line follows the pointer.
  setMouseTracking(true);
  setMinimumHeight(120);
}

void TChSSPlot::paintEvent(QPaintEvent*) {
  if (FChart == nullptr) return;
  QPainter p(this);
  FChart->Paint(p, rect());
}

bool TChSSPlot::TimeAt(const QPoint& at, double& seconds) const {
  // Points outside the chart's plot area yield no time; moves there emit left, which clears the
  // hover.
  if (FChart == nullptr || !FChart->Plot().contains(at)) return false;
  seconds = FChart->TimeOfX(at.x());
  return true;
}

void TChSSPlot::mouseMoveEvent(QMouseEvent* event) {
  double t = 0;
  if (TimeAt(event->position().toPoint(), t)) {
    emit hovered(t);
  } else {
    emit left();
  }
}

void TChSSPlot::mousePressEvent(QMouseEvent* event) {
  double t = 0;
  if (event->button() == Qt::LeftButton && TimeAt(event->position().toPoint(), t)) emit clicked(t);
}

void TChSSPlot::leaveEvent(QEvent*) { emit left(); }

TChSSGraphFrame::TChSSGraphFrame(QWidget* parent) : QWidget(parent), FWake(std::make_shared<TWake>()) {
  setObjectName(QStringLiteral("ChSSGraphFrame"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  pnControl = new QWidget(this);
  pnControl->setObjectName(QStringLiteral("pnControl"));
  auto* h = new QHBoxLayout(pnControl);
  h->setContentsMargins(4, 2, 4, 2);
  auto check = [&](const char* name, const QString& text) {
    auto* c = Named(new QCheckBox(text, pnControl), name, text);
    h->addWidget(c);
    return c;
  };
  chkHeartRate = check("chkHeartRate", QStringLiteral("ЧСС"));
  chkPressure = check("chkPressure", QStringLiteral("АД"));
  chkPower = check("chkPower", QStringLiteral("Мощность"));
  chkMarkers = check("chkMarkers", QStringLiteral("Маркеры"));
  chkRhythms = check("chkRhythms", QStringLiteral("Аритмии"));
  h->addStretch();
  chkAutoHide = check("chkAutoHide", QStringLiteral("Закрывать форму автомат."));
  v->addWidget(pnControl);
  pbChart = new TChSSPlot(this);
  pbChart->FChart = &FData.Chart();
  v->addWidget(pbChart, 1);
  lbRhythmPass = Named(new QLabel(this), "lbRhythmPass", QStringLiteral("Поиск нарушений ритма"));
  lbRhythmPass->setContentsMargins(6, 2, 6, 2);
  lbRhythmPass->hide();
  v->addWidget(lbRhythmPass);

  if (const TKVConfig* cfg = gKVConfig) {
    chkHeartRate->setChecked(cfg->GetChSSFrameShowHRTrend());
    chkPressure->setChecked(cfg->GetChSSFrameShowBPTrend());
    chkPower->setChecked(cfg->GetChSSFrameShowPowerTrend());
    chkMarkers->setChecked(cfg->GetChSSFrameShowMarkers());
    chkRhythms->setChecked(cfg->GetChSSFrameShowRhythms());
    // The auto-hide switch is read only from the configuration; without one it stays unticked.
    chkAutoHide->setChecked(cfg->AutoHideChSSFrame);
  } else {
    const TChSSGraphSwitches sw;
    chkHeartRate->setChecked(sw.HeartRate);
    chkPressure->setChecked(sw.Pressure);
    chkPower->setChecked(sw.Power);
    chkMarkers->setChecked(sw.Markers);
    chkRhythms->setChecked(sw.Rhythms);
  }
  for (QCheckBox* c : {chkHeartRate, chkPressure, chkPower, chkMarkers, chkRhythms}) {
    // Connected to clicked, not toggled, so the setChecked calls above neither log nor reapply.
    connect(c, &QCheckBox::clicked, this, [this, c] {
      LogSwitch(c);
      ApplySwitches();
    });
  }
  connect(chkAutoHide, &QCheckBox::clicked, this, [this] {
    LogSwitch(chkAutoHide);
    if (TKVConfig* cfg = gKVConfig) cfg->AutoHideChSSFrame = chkAutoHide->isChecked();
  });
  connect(pbChart, &TChSSPlot::hovered, this, [this](double t) {
    if (FModel == nullptr || FRecording) return;
    FData.Chart().SetHover(t);
    pbChart->update();
  });
  connect(pbChart, &TChSSPlot::left, this, [this] {
    // Clearing and repainting only when a hover is shown avoids a repaint on every move outside
    // the plot.
    if (!FData.Chart().Hover()) return;
    FData.Chart().SetHover(std::nullopt);
    pbChart->update();
  });
  connect(pbChart, &TChSSPlot::clicked, this, &TChSSGraphFrame::OnClicked);

  // A push from any thread posts one drain to this thread; the frame's end stops further posts.
  FWake->Target = this;
  // The closure holds the shared TWake, not the frame, so it stays valid after the frame is gone;
  // the lock makes reading Target here and clearing it in the destructor exclusive.
  FData.SetWakeUp([wake = FWake] {
    std::lock_guard<std::mutex> lock(wake->Lock);
    if (wake->Target != nullptr)
      QMetaObject::invokeMethod(wake->Target, [target = wake->Target] {
        static_cast<TChSSGraphFrame*>(target)->DrainNow();
      }, Qt::QueuedConnection);
  });
  ApplySwitches();
}

TChSSGraphFrame::~TChSSGraphFrame() {
  {
    // Target is cleared first, under the lock, so no push from another thread can queue a drain
    // for this frame from here on.
    std::lock_guard<std::mutex> lock(FWake->Lock);
    FWake->Target = nullptr;
  }
  if (FModel != nullptr) FModel->GetGUIModel().Notifier.Unsubscribe(this);
  if (const TKVConfig* cfg = gKVConfig) {
    cfg->SetChSSFrameShowHRTrend(chkHeartRate->isChecked());
    cfg->SetChSSFrameShowBPTrend(chkPressure->isChecked());
    cfg->SetChSSFrameShowPowerTrend(chkPower->isChecked());
    cfg->SetChSSFrameShowMarkers(chkMarkers->isChecked());
    cfg->SetChSSFrameShowRhythms(chkRhythms->isChecked());
  }
}

void TChSSGraphFrame::DrainNow() {
  // Repaints only when Drain reports that something was moved.
  if (FData.Drain()) pbChart->update();
}

void TChSSGraphFrame::SetRhythmPassProgress(int percent) {
  if (percent < 0) {
    lbRhythmPass->hide();
    return;
  }
  // For example 42 shows "Поиск нарушений ритма: 42 %".
  lbRhythmPass->setText(QStringLiteral("Поиск нарушений ритма: %1 %").arg(percent));
  lbRhythmPass->show();
}

void TChSSGraphFrame::ApplySwitches() {
  // Starts from the data's current switches so fields not set here keep their values; the panel's
  // visibility then follows PanelShown.
  TChSSGraphSwitches sw = FData.Switches();
  sw.HeartRate = chkHeartRate->isChecked();
  sw.Pressure = chkPressure->isChecked();
  sw.Power = chkPower->isChecked();
  sw.Markers = chkMarkers->isChecked();
  sw.Rhythms = chkRhythms->isChecked();
  sw.Recording = FRecording;
  FData.ApplySwitches(sw);
  pnControl->setVisible(sw.PanelShown);
  pbChart->update();
}

void TChSSGraphFrame::SetRecording(bool on) {
  FRecording = on;
  FData.SetCurrTimeMarkerVisible(on);
  // Entering recording removes any hover line, since moves and clicks are ignored from then on.
  if (on) FData.Chart().SetHover(std::nullopt);
  ApplySwitches();
}

void TChSSGraphFrame::Init(TExamModel* model) {
  // The old model is unsubscribed first so its notifications no longer reach this frame.
  if (FModel != nullptr) FModel->GetGUIModel().Notifier.Unsubscribe(this);
  FModel = model;
  FData.Chart().SetTimeMark(std::nullopt);
  if (FModel == nullptr) {
    FData.Clear();
    pbChart->update();
    return;
  }
  FModel->GetGUIModel().Notifier.Subscribe(this, [this](const void*) { OnModelChanged(); });
  FillFromExam(FData, *FModel);
  ApplySwitches();
  // Called once directly so markers and the time mark match the model before its first
  // notification.
  OnModelChanged();
}

void TChSSGraphFrame::OnModelChanged() {
  if (FModel == nullptr || FRecording) return;
  RefillMarkers(FData, *FModel);
  FData.Chart().SetTimeMark(FModel->GetCurrentTimeShift() * kSecondsPerDay);
  pbChart->update();
}

void TChSSGraphFrame::OnClicked(double seconds) {
  if (FModel == nullptr || FRecording) return;
  // Positions are compared as rounded pixel columns: with the mark at x 200.4 and a click at 199.6
  // both round to 200 and the click is ignored.
  const double current = FModel->GetCurrentTimeShift() * kSecondsPerDay;
  // Where the mouse line is the time mark's pixel column, nothing moves.
  if (std::lround(FData.Chart().XOfTime(current)) == std::lround(FData.Chart().XOfTime(seconds))) return;
  LogUserAction("Переход по графику трендов");
  FModel->SetCurrentTimeShift(seconds / kSecondsPerDay);
}

}  // namespace kv
