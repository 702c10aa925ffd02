/*
 * Builds and places the lead-chooser popup. The constructor lays out the tool buttons of both lead
 * schemes in one grid. Execute reuses the window's existing popup or makes one, shows only the
 * buttons of the scheme the GUI model is in, and places it against the given point. A click hands
 * the button's index to the GUI model and hides the popup. Hovering a button puts its hint into
 * the title, and each show restores the plain title.
 */
#include "fCSelect.h"

#include <QEvent>
#include <QGridLayout>
#include <QToolButton>

#include "kv_types.h"
#include "uExamGUIModel.h"

namespace kv {

namespace {
const QString kTitle = QStringLiteral("Выбор отведения");
}

TCSelectF::TCSelectF(QWidget* window) : TAutoHidePopup(window) {
  setObjectName(QStringLiteral("TCSelectF"));
  setAccessibleName(kTitle);
  setWindowTitle(kTitle);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(3, 3, 3, 3);
  grid->setSpacing(2);
  const auto make = [&](const char* name, int value, int row, int col, std::vector<QToolButton*>& into) {
    auto* b = new QToolButton(this);
    const QString lead = QString::fromUtf8(name);
    b->setText(lead);
    b->setToolTip(lead);
    b->setObjectName(QStringLiteral("btnLead_%1").arg(lead));
    b->setAccessibleName(lead);
    b->setMinimumSize(34, 26);
    b->installEventFilter(this);
    connect(b, &QToolButton::clicked, this, [this, value] { Choose(value); });
    grid->addWidget(b, row, col);
    into.push_back(b);
  };
  // Six per row: index 7 lands on row 1, column 1, so the twelve leads fill rows 0 and 1.
  for (int i = 0; i < kLeadCount12; ++i) make(kLeadNames12[static_cast<size_t>(i)], i, i / 6, i % 6, FTwelve);
  // The Nehb buttons sit on row 2 and count their values from 0 again; only one set is visible at
  // a time.
  for (int i = 0; i < kLeadCountNehb; ++i) make(kLeadNamesNehb[static_cast<size_t>(i)], i, 2, i, FNehb);
}

TCSelectF* TCSelectF::Execute(QPoint globalPoint, QWidget* window, TExamGUIModel& gui) {
  auto* form = window->findChild<TCSelectF*>(QStringLiteral("TCSelectF"), Qt::FindDirectChildrenOnly);
  if (form == nullptr) form = new TCSelectF(window);
  // Rebound on every call because the popup outlives a single Execute.
  form->FGui = &gui;
  const bool nehb = gui.GetIsNehbMode();
  for (QToolButton* b : form->FTwelve) b->setVisible(!nehb);
  for (QToolButton* b : form->FNehb) b->setVisible(nehb);
  form->adjustSize();
  // Placed once shown, when its frame and final size are known: the client area's bottom at the
  // point.
  form->show();
  // The client area's offset inside the frame: with the point at y 500, an offset of 30 and a
  // height of 100, the frame top goes to 370 and the client area spans 400 to 500.
  const QPoint clientOffset = form->geometry().topLeft() - form->frameGeometry().topLeft();
  form->ShowAt(QPoint(globalPoint.x() - 5, globalPoint.y() - clientOffset.y() - form->height()), globalPoint);
  return form;
}

void TCSelectF::Choose(int value) {
  // FGui stays null until Execute has bound a model.
  if (FGui != nullptr) FGui->SeturrCmlxChIdx(value);
  hide();
}

void TCSelectF::showEvent(QShowEvent* event) {
  // The hover filter changes the title, so each show resets it.
  setWindowTitle(kTitle);
  QWidget::showEvent(event);
}

bool TCSelectF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter)
    if (auto* b = qobject_cast<QToolButton*>(watched)) setWindowTitle(QStringLiteral("  ") + b->toolTip());
  return QWidget::eventFilter(watched, event);
}

}  // namespace kv
