/*
 * A tool window around the trends graph frame, its placement stored and restored under kSection.
 * Execute shows it and starts a one-second timer. When auto-hide is checked, each tick asks
 * FPointer where the pointer is and hides the window if the pointer is outside. Escape and loss of
 * activation hide it too. Every hide goes through HideAndStore, which stops the timer and stores
 * the placement first.
 */
#include "fChSSInfo.h"

#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "frmChSSGraph.h"
#include "kv_guiclasses.h"

namespace kv {
namespace {

const char* const kSection = "ChSSInfoForm";

}  // namespace

TChSSInfoForm::TChSSInfoForm(QWidget* parent)
    : QWidget(parent, Qt::Tool), FPointer([] { return QCursor::pos(); }) {
  setObjectName(QStringLiteral("ChSSInfoForm"));
  setWindowTitle(QStringLiteral("Навигатор по ЭКГ (тренды)"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  FGraph = new TChSSGraphFrame(this);
  v->addWidget(FGraph);
  // Across the screen at its top-left corner unless a placement is stored.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    // The height is a third of the available screen, but at least 200: a 1040-pixel screen gives
    // 346.
    setGeometry(r.left(), r.top(), r.width(), std::max(200, r.height() / 3));
  }
  // The restore runs after the default geometry is set, so a stored placement overrides it.
  SaveRestoreForm(this, kSection, true);
  FTimer.setInterval(kHideCheckMs);
  connect(&FTimer, &QTimer::timeout, this, &TChSSInfoForm::CheckPointer);
}

TChSSInfoForm::~TChSSInfoForm() { SaveRestoreForm(this, kSection, false); }

void TChSSInfoForm::Execute() {
  if (FGraph->chkAutoHide->isChecked()) move(pos().x(), 0);  // kept at the top
  show();
  raise();
  activateWindow();
  FTimer.start();
}

void TChSSInfoForm::CheckPointer() {
  if (!isVisible() || !FGraph->chkAutoHide->isChecked()) return;
  // frameGeometry includes the window frame, so a pointer over the title bar still counts as
  // inside.
  if (!frameGeometry().contains(FPointer())) HideAndStore();
}

void TChSSInfoForm::HideAndStore() {
  FTimer.stop();
  SaveRestoreForm(this, kSection, false);
  hide();
}

void TChSSInfoForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    HideAndStore();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TChSSInfoForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Only a visible window that stops being active is hidden, so an already hidden window is not
  // stored again.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) HideAndStore();
}

}  // namespace kv
