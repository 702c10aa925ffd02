/*
 * Adapts the live control strips for viewing a stored examination: the stress strip hides its
 * program controls and clocks, drops the tooltips of pressure and power and the cursor of the
 * power labels, and gains a stress report button; the resting strip only hides STOP.
 */
#include "frmBicStaticEcgControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "kv_graphics.h"
#include "kv_guiclasses.h"

namespace kv {

TBicStaticEcgControlsFrame::TBicStaticEcgControlsFrame(QWidget* parent)
    : TBicLiveEcgControlsFrame(true, parent) {
  setObjectName(QStringLiteral("BicStaticEcgControlsFrame"));
  // A stored examination has no running program: no program buttons, stage clocks or state, and
  // the pressure and the power are the record's, not entered here.
  for (QWidget* w : std::initializer_list<QWidget*>{btnStart, btnPause, btnStop, lbSpeed}) w->hide();
  HideProgramClocks();
  lbPressure->setToolTip(QString());
  for (QLabel* l : {lbPower, lbPowerUnit}) {
    l->setToolTip(QString());
    // The plain arrow replaces the cursor the live strip sets on the power labels, which take no
    // input here.
    l->setCursor(Qt::ArrowCursor);
  }
  btnStressReport = Named(new QPushButton(QStringLiteral("Велоэргометрия"), this), "btnStressReport",
                          QStringLiteral("Велоэргометрия"));
  btnStressReport->setToolTip(QStringLiteral("Печать комплексного отчета по велоэргометрии"));
  btnStressReport->setFont(btnPrintSimple->font());
  btnStressReport->setMinimumHeight(40);
  btnStressReport->setFocusPolicy(Qt::NoFocus);
  // Placed directly after the simple-print button, in the same row and with its font, so the two
  // print actions sit together.
  ButtonRow()->insertWidget(ButtonRow()->indexOf(btnPrintSimple) + 1, btnStressReport);
  connect(btnStressReport, &QPushButton::clicked, this, &TBicStaticEcgControlsFrame::StressReportClicked);
}

TSimpleStaticEcgControlsFrame::TSimpleStaticEcgControlsFrame(QWidget* parent)
    : TSimpleEcgControlsFrame(parent) {
  setObjectName(QStringLiteral("SimpleStaticEcgControlsFrame"));
  btnStop->hide();
}

}  // namespace kv
