/*
 * Builds and runs the load popup: a frameless tool frame with a tab for changing the stage power
 * and a tab listing the program's stages. Execute fills both pages while FFilling is set, then
 * places and shows the frame and starts a timer that hides it once the pointer is outside. Apply
 * runs the stored callback before hiding, so the callback can read GetStepNum and GetPower from
 * the page still shown. Any hide stops the timer.
 */
#include "fPowerEditor.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "fBPEditor.h"
#include "kv_config.h"
#include "kv_guiclasses.h"
#include "uPowerEntry.h"

namespace kv {
namespace {

// Steps by its arrows and keys only: its text cannot be typed over.
class TStepSpinBox : public QSpinBox {
 public:
  // With the line edit read-only, the value changes only through the spin steps, never by typing.
  explicit TStepSpinBox(QWidget* parent) : QSpinBox(parent) { lineEdit()->setReadOnly(true); }
};

}  // namespace

TPowerEditorF::TPowerEditorF(QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint), FPointer([] { return QCursor::pos(); }) {
  setObjectName(QStringLiteral("PowerEditorF"));
  setWindowTitle(QStringLiteral("Редактирование мощности"));
  setAccessibleName(windowTitle());
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);

  pages = Named(new QTabWidget(this), "pages", windowTitle());
  pages->setUsesScrollButtons(false);  // both page titles in full
  pages->setElideMode(Qt::ElideNone);
  auto* powerPage = new QWidget(pages);
  const QString powerLabel = QStringLiteral("Мощность, Вт:");
  sePower = Named(new TStepSpinBox(powerPage), "sePower", QStringLiteral("Мощность, Вт"));
  sePower->setRange(kEditPowerMin, kEditPowerMax);
  sePower->setSingleStep(kEditPowerStep);
  sePower->setAlignment(Qt::AlignRight);
  sePower->setMinimumWidth(80);
  auto* pl = new QHBoxLayout(powerPage);
  pl->addWidget(new QLabel(powerLabel, powerPage));
  pl->addWidget(sePower);
  pl->addStretch(1);
  pages->addTab(powerPage, QStringLiteral("Изменение мощности текущей ступени"));

  const QString stageTitle = QStringLiteral("Переход к другой ступени нагрузки");
  lbStages = Named(new QListWidget(pages), "lbStages", stageTitle);
  lbStages->setSelectionMode(QAbstractItemView::SingleSelection);
  pages->addTab(lbStages, stageTitle);

  btnApply = Named(new QPushButton(QStringLiteral("Применить"), this), "btnApply", QStringLiteral("Применить"));
  btnClose = Named(new QPushButton(QStringLiteral("Закрыть"), this), "btnClose", QStringLiteral("Закрыть"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(6, 6, 6, 6);
  v->addWidget(pages, 1);
  auto* b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(btnApply);
  b->addWidget(btnClose);
  v->addLayout(b);
  resize(std::max(420, sizeHint().width()), 220);

  connect(btnApply, &QPushButton::clicked, this, &TPowerEditorF::Apply);
  connect(btnClose, &QPushButton::clicked, this, &QWidget::hide);
  connect(pages, &QTabWidget::currentChanged, this, [this](int page) {
    // Stores 1 for the stage page and 0 for any other. Changes made while Execute fills the pages
    // are ignored, so only a user's choice is kept.
    if (!FFilling && gKVConfig != nullptr) gKVConfig->SetLastSelPowerTab(page == pgStage ? 1 : 0);
  });
  connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, &QWidget::hide);
  // The help key has no page here: taken so that it goes nowhere else.
  new QShortcut(Qt::Key_F1, this);
  FTimer.setInterval(kHideCheckMs);
  connect(&FTimer, &QTimer::timeout, this, &TPowerEditorF::CheckPointer);
}

TPowerEditorF::~TPowerEditorF() = default;

void TPowerEditorF::Execute(int power, const TStressProgram& program, int stageIndex, std::function<void()> callback,
                            QPoint screenPoint) {
  FCallback = std::move(callback);
  // Set for the lines below: setCurrentIndex emits currentChanged, which would otherwise overwrite
  // the stored page.
  FFilling = true;
  sePower->setValue(ClampEditPower(power));
  lbStages->clear();
  for (const std::string& line : StageLines(program)) lbStages->addItem(QString::fromStdString(line));
  // An index outside the list, such as -1 or count, selects no row here.
  if (stageIndex >= 0 && stageIndex < lbStages->count()) lbStages->setCurrentRow(stageIndex);
  const bool stages = lbStages->count() > 0;
  // With an empty program the stage tab is disabled, and the power page is shown even if the stage
  // page was stored.
  pages->setTabEnabled(pgStage, stages);
  pages->setCurrentIndex(stages && gKVConfig != nullptr && gKVConfig->GetLastSelPowerTab() == 1 ? pgStage : pgPower);
  FFilling = false;
  move(PopupPlace(screenPoint, size()));
  show();
  raise();
  activateWindow();
  (pages->currentIndex() == pgStage ? static_cast<QWidget*>(lbStages) : sePower)->setFocus(Qt::OtherFocusReason);
  FTimer.start();
}

int TPowerEditorF::GetStepNum() const { return pages->currentIndex() == pgStage ? lbStages->currentRow() : -1; }

int TPowerEditorF::GetPower() const { return sePower->value(); }

void TPowerEditorF::CheckPointer() {
  // The check uses frameGeometry, so the pointer over the border still counts as inside. hideEvent
  // then stops the timer.
  if (isVisible() && !frameGeometry().contains(FPointer())) hide();
}

void TPowerEditorF::Apply() {
  if (FCallback) FCallback();
  hide();
}

void TPowerEditorF::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  FTimer.stop();
}

}  // namespace kv
