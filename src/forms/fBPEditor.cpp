/*
 * Implements the blood-pressure popup. Execute fills the two fields, places the frame with
 * PopupPlace and shows it; once the window is active, changeEvent (or Execute itself when the
 * popup was already active) calls Start, which resets the idle count, starts the one-second timer
 * and focuses the systolic field. Key presses in either field pass through eventFilter: each
 * resets the idle count, Enter goes to Enter for checking and moving on, and Escape hides. Tick
 * hides the popup after kIdleTicks quiet ticks unless the pointer is over it. Every way of closing
 * ends in hideEvent, which stops the timer and calls the callback only when Enter accepted a pair.
 */
#include "fBPEditor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>

#include "kv_guiclasses.h"
#include "kv_msgdlg.h"
#include "uPressureEntry.h"

namespace kv {
namespace {

QLineEdit* Field(QWidget* parent, const char* name, const QString& accessible) {
  auto* e = Named(new QLineEdit(parent), name, accessible);
  e->setMaxLength(6);
  e->setFixedWidth(56);
  e->setAlignment(Qt::AlignRight);
  return e;
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// Clamps each coordinate so the whole popup fits in the available area of the point's screen. The
// max keeps the range valid when the popup is larger than the screen, which pins it to the left or
// top edge. Example: available x 0..1919, width 200, point x 1850 gives clamp(1850, 0, 1720) =
// 1720. Without a screen at the point the primary screen is used, and without any screen the point
// is returned unchanged.
QPoint PopupPlace(const QPoint& screenPoint, const QSize& size) {
  const QScreen* screen = QGuiApplication::screenAt(screenPoint);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return screenPoint;
  const QRect r = screen->availableGeometry();
  return {std::clamp(screenPoint.x(), r.left(), std::max(r.left(), r.right() + 1 - size.width())),
          std::clamp(screenPoint.y(), r.top(), std::max(r.top(), r.bottom() + 1 - size.height()))};
}

TBPEditorF::TBPEditorF(QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint), FPointer([] { return QCursor::pos(); }) {
  setObjectName(QStringLiteral("BPEditorF"));
  setWindowTitle(QStringLiteral("Редактирование АД"));
  setAccessibleName(windowTitle());
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);
  edSystolic = Field(this, "edSystolic", QStringLiteral("Систолическое АД"));
  lbSlash = new QLabel(QStringLiteral("/"), this);
  lbSlash->setObjectName(QStringLiteral("lbSlash"));
  edDiastolic = Field(this, "edDiastolic", QStringLiteral("Диастолическое АД"));
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(6, 6, 6, 6);
  l->setSpacing(4);
  l->addWidget(edSystolic);
  l->addWidget(lbSlash);
  l->addWidget(edDiastolic);
  l->setSizeConstraint(QLayout::SetFixedSize);  // just the two fields
  edSystolic->installEventFilter(this);
  edDiastolic->installEventFilter(this);
  setFocusProxy(edSystolic);
  adjustSize();
  FTimer.setInterval(kTickMs);
  connect(&FTimer, &QTimer::timeout, this, &TBPEditorF::Tick);
}

TBPEditorF::~TBPEditorF() = default;

void TBPEditorF::Execute(int systolic, int diastolic, std::function<void(int, int)> callback, QPoint screenPoint) {
  FCallback = std::move(callback);
  FOk = false;
  FIdle = 0;
  edSystolic->setText(QString::number(systolic));
  edDiastolic->setText(QString::number(diastolic));
  move(PopupPlace(screenPoint, sizeHint()));
  const bool active = isVisible() && isActiveWindow();  // opened again while up: no activation to wait for
  // Set before show so that the ActivationChange caused by activateWindow makes changeEvent call
  // Start.
  FStarting = true;
  show();
  raise();
  activateWindow();
  if (active) Start();
}

void TBPEditorF::Start() {
  FStarting = false;
  FIdle = 0;
  FTimer.start();
  FocusSelected(edSystolic);
}

void TBPEditorF::Tick() {
  if (!isVisible()) return;
  // Key presses, Start and Refuse reset FIdle. With kTickMs 1000 and kIdleTicks 5, the popup
  // closes on the fifth tick without a key, about 5 s after the last one.
  if (++FIdle < kIdleTicks) return;
  if (frameGeometry().contains(FPointer())) return;  // the operator is about to type
  hide();
}

void TBPEditorF::FocusSelected(QLineEdit* field) {
  field->setFocus(Qt::OtherFocusReason);
  field->selectAll();
}

void TBPEditorF::Refuse(QLineEdit* field, const std::string& message) {
  // The box has its own event loop: the popup waits without counting.
  FTimer.stop();
  TMsgDlg::ShowW(message);
  // While the modal box ran, the popup may have been hidden; then there is no field to give back
  // the focus to, and the timer stays stopped.
  if (!isVisible()) return;
  FIdle = 0;
  FTimer.start();
  activateWindow();
  FocusSelected(field);
}

void TBPEditorF::Enter(QLineEdit* field) {
  // The systolic value is checked first, so Enter in the diastolic field with a bad systolic text
  // sends the focus back to the systolic field.
  const std::optional<int> systolic = ParsePressure(edSystolic->text().toStdString());
  if (!systolic) return Refuse(edSystolic, kPressureInputError);
  if (field == edSystolic) return FocusSelected(edDiastolic);
  const std::optional<int> diastolic = ParsePressure(edDiastolic->text().toStdString());
  if (!diastolic) return Refuse(edDiastolic, kPressureInputError);
  // CheckPressure returns a message only for an implausible pair, and FindImplausiblePressure
  // chooses which field gets the focus with its text selected.
  if (const std::optional<std::string> wrong = CheckPressure(*systolic, *diastolic))
    return Refuse(FindImplausiblePressure(*systolic, *diastolic) == TPressureField::Systolic ? edSystolic : edDiastolic,
                  *wrong);
  // The pair and FOk are set before hide because hideEvent passes them to the callback.
  FSystolic = *systolic;
  FDiastolic = *diastolic;
  FOk = true;
  hide();
}

bool TBPEditorF::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes Enter and Escape, so the line edit never handles them; every other key
  // still resets the idle count and then reaches the field.
  if (event->type() == QEvent::KeyPress && (watched == edSystolic || watched == edDiastolic)) {
    FIdle = 0;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (IsEnter(key)) {
      Enter(static_cast<QLineEdit*>(watched));
      return true;
    }
    if (key == Qt::Key_Escape) {
      hide();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

// Handles Escape when the frame itself, and not one of the fields, has the focus.
void TBPEditorF::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QFrame::keyPressEvent(event);
}

void TBPEditorF::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && FStarting && isActiveWindow() && isVisible()) Start();
}

void TBPEditorF::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  FTimer.stop();
  FStarting = false;
  if (FOk && FCallback) FCallback(FSystolic, FDiastolic);
}

}  // namespace kv
