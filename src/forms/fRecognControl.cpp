/*
 * Dialog for correcting ST recognition. The lead-by-stage grid sits on top. Below it are the
 * selected cell's averaged complex with draggable lines, and the ST bar chart of the selected
 * lead. All edits go through one TRecognReview, which the complex view shares. After any line
 * moves, OnLinesMoved refreshes the chart, the lead's row in the grid and the complex, and enables
 * "Вернуть авто.". A cell picked in the grid comes to Select. A bar clicked in the chart is passed
 * to the grid's SelectCell. Key presses with Ctrl or Alt are filtered on every child so arrows
 * move lines wherever the focus is.
 */
#include "fRecognControl.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "fMPickEditor.h"
#include "frmSTView.h"
#include "kv_config.h"
#include "kv_guiclasses.h"
#include "kv_log.h"
#include "kv_msgdlg.h"
#include "uRecognImage.h"

namespace kv {

namespace {

// The averaged complex with its lines; a press on a line drags it.
class TComplexView : public QWidget {
 public:
  TComplexView(TRecognReview& review, TRecognControl* owner) : QWidget(owner), FReview(review), FOwner(owner) {
    setMinimumSize(634, 400);
    setMouseTracking(false);
  }

 protected:
  // The review hit-tests and draws in widget pixels, so it gets the new size on each resize.
  void resizeEvent(QResizeEvent*) override { FReview.SetImageSize(width(), height()); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PaintRecognComplex(p, FReview);
  }
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint pt = e->position().toPoint();
    // A negative result means the press missed every line, and then no drag starts.
    FDrag = FReview.HitLine(pt.x(), pt.y());
    if (FDrag >= 0) setCursor(Qt::PointingHandCursor);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (FDrag < 0 || !(e->buttons() & Qt::LeftButton)) return;
    const QPoint pt = e->position().toPoint();
    // Only while the left button is held. The owner is told only when DragLine reports a change.
    if (FReview.DragLine(FDrag, pt.x(), pt.y())) FOwner->OnLinesMoved();
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    FDrag = -1;
    unsetCursor();
  }

 private:
  TRecognReview& FReview;
  TRecognControl* FOwner;
  int FDrag = -1;
};

// The ST bar chart of the selected lead; a click on a bar group selects its stage.
class TChartView : public QWidget {
 public:
  TChartView(QWidget* owner, std::function<void(int)> clicked) : QWidget(owner), FClicked(std::move(clicked)) {
    setMinimumSize(360, 400);
  }
  TSTChartData Data;
  int Selected = -1;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    FChart.Paint(p, rect(), Data, Selected);
  }
  void mousePressEvent(QMouseEvent* e) override {
    const int stage = FChart.StageAt(e->position().toPoint());
    // A click outside every bar group, where StageAt is negative, is ignored.
    if (stage >= 0) FClicked(stage);
  }

 private:
  std::function<void(int)> FClicked;
  TSTBarChart FChart;
};

}  // namespace

void TRecognControl::Execute(TPhotoList& photos, QWidget* parent) {
  // Modal: exec blocks until the dialog closes. The photos are held by reference, not copied here.
  TRecognControl f(photos, parent);
  f.exec();
}

TRecognControl::TRecognControl(TPhotoList& photos, QWidget* parent)
    : QDialog(parent), FPhotos(photos), FReview(std::make_unique<TRecognReview>(photos)) {
  setObjectName(QStringLiteral("RecognControl"));
  setWindowTitle(QStringLiteral("Корректировка распознавания сегмента ST"));
  setAccessibleName(windowTitle());

  STView = new TSTViewFrame(this);
  lbComplexHeader = Named(new QLabel(this), "lbComplexHeader", QStringLiteral("Усредненный комплекс"));
  lbChartHeader = Named(new QLabel(this), "lbChartHeader", QStringLiteral("Распределение сегмента ST"));
  imgComplex = Named(new TComplexView(*FReview, this), "imgComplex", QStringLiteral("Усредненный комплекс"));
  auto* chart = new TChartView(this, [this](int stage) { STView->SelectCell(FReview->Lead(), stage); });
  chtST = Named(chart, "chtST", QStringLiteral("Распределение сегмента ST"));
  btnClose = Named(new QPushButton(QStringLiteral("Закрыть"), this), "btnClose", QStringLiteral("Закрыть"));
  btnToAuto = Named(new QPushButton(QStringLiteral("Вернуть авто."), this), "btnToAuto", QStringLiteral("Вернуть авто."));
  btnToAuto->setToolTip(QStringLiteral("Установить автоматические параметры распознавания ST"));
  btnToAuto->setEnabled(false);
  btnNormalize = Named(new QPushButton(QStringLiteral("Нормализовать"), this), "btnNormalize",
                       QStringLiteral("Нормализовать"));
  btnNormalize->setToolTip(QStringLiteral("Принудительно установить параметры ST сегмента в норму"));
  // Shown when no configuration is loaded or when its flag asks for it. The relative view below
  // defaults to on in the same way.
  btnNormalize->setVisible(!gKVConfig || gKVConfig->GetShowMormilizeBtn());
  btnPick = Named(new QPushButton(QStringLiteral("Комплексы..."), this), "btnPick",
                  QStringLiteral("Комплексы участвующие в усреднении"));
  btnPick->setToolTip(QStringLiteral("Просмотр и редактирование комплексов выбранных для усреднения"));
  cbRelative = Named(new QCheckBox(QStringLiteral("Отображать относительные значения"), this), "cbRelative",
                     QStringLiteral("Отображать относительные значения"));
  cbRelative->setChecked(!gKVConfig || gKVConfig->GetUseRelativeMPickView());
  lbHint = Named(new QLabel(QStringLiteral("Для управления формой используйте горячие клавиши: ВЛЕВО, ВПРАВО, "
                                           "ВВЕРХ, ВНИЗ + Ctrl/Alt"),
                            this),
                 "lbHint", QStringLiteral("Подсказка"));

  auto* left = new QVBoxLayout;
  left->addWidget(lbComplexHeader);
  left->addWidget(imgComplex, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(lbChartHeader);
  right->addWidget(chtST, 1);
  auto* middle = new QHBoxLayout;
  middle->addLayout(left, 3);
  middle->addLayout(right, 2);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cbRelative);
  bottom->addWidget(lbHint, 1);
  bottom->addWidget(btnPick);
  bottom->addWidget(btnNormalize);
  bottom->addWidget(btnToAuto);
  bottom->addWidget(btnClose);
  auto* box = new QVBoxLayout(this);
  box->addWidget(STView);
  box->addLayout(middle, 1);
  box->addLayout(bottom);
  // 12 * 20 + 30 = 270 px.
  STView->setMinimumHeight(12 * 20 + 30);

  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnToAuto, &QPushButton::clicked, this, &TRecognControl::OnToAutomatic);
  connect(btnNormalize, &QPushButton::clicked, this, &TRecognControl::OnNormalize);
  connect(btnPick, &QPushButton::clicked, this, &TRecognControl::OnPick);
  connect(cbRelative, &QCheckBox::toggled, this, [this](bool on) {
    STView->SetRelativeView(on);
    RefreshChart();
  });
  connect(STView, &TSTViewFrame::CellSelected, this, &TRecognControl::Select);

  // Ctrl/Alt + arrows reach the review whichever control has the focus.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  installEventFilter(this);

  resize(1100, 780);
  FReview->SetImageSize(634, 400);
  STView->SetRelativeView(cbRelative->isChecked());
  STView->SetPhoto(&FPhotos);
  // Starts from the grid's current cell, using 0 for a row or column that has none.
  Select(STView->currentRow() < 0 ? 0 : STView->currentRow(), STView->currentColumn() < 0 ? 0 : STView->currentColumn());
}

TRecognControl::~TRecognControl() = default;

void TRecognControl::Select(int lead, int stage) {
  FReview->Select(lead, stage);
  lbComplexHeader->setText(QString::fromStdString(FReview->ComplexHeader()));
  lbChartHeader->setText(QString::fromStdString(FReview->ChartHeader()));
  RefreshChart();
  imgComplex->update();
}

void TRecognControl::RefreshChart() {
  // The cast holds because chtST is always created as a TChartView in the constructor.
  auto* chart = static_cast<TChartView*>(chtST);
  chart->Data = BuildSTChart(FPhotos, FReview->Lead(), STView->Opts());
  chart->Selected = FReview->Stage();
  chart->update();
}

void TRecognControl::OnLinesMoved() {
  RefreshChart();
  STView->RefreshLead(FReview->Lead());
  btnToAuto->setEnabled(true);
  imgComplex->update();
}

void TRecognControl::OnToAutomatic() {
  // The question is asked only when the review reports changes. Without changes the reset goes
  // ahead directly.
  if (FReview->HasChanges() && !TMsgDlg::ShowYesNo("Отменить все корректировки смещений ST ?")) return;
  LogUserAction("Корректировка ST: возврат к автоматическому распознаванию");
  FReview->ToAutomatic();
  Select(FReview->Lead(), FReview->Stage());
  STView->ToGUI();
  btnToAuto->setEnabled(false);
}

void TRecognControl::OnNormalize() {
  if (!TMsgDlg::ShowYesNo("Вы уверены, что хотите привести экстра-значения в норму?")) return;
  LogUserAction("Корректировка ST: нормализация");
  FReview->Normalize();
  Select(FReview->Lead(), FReview->Stage());
  // After normalising, "Вернуть авто." is enabled only if the review reports changes.
  btnToAuto->setEnabled(FReview->HasChanges());
  STView->ToGUI();
}

void TRecognControl::OnPick() {
  // The editor is created on first use and reused. Lead and stage are captured at the click, so
  // the callback reselects that cell whatever is selected when it runs.
  if (!FPick) FPick = new TMPickEditor(this);
  const int lead = FReview->Lead(), stage = FReview->Stage();
  FPick->Execute(FReview->SelectedPhoto(), lead,
                 [this, lead, stage] {
                   FReview->MarkChanged();
                   Select(lead, stage);
                   STView->ToGUI();
                   btnToAuto->setEnabled(true);
                 },
                 btnPick->mapToGlobal(QPoint(0, 0)));
}

bool TRecognControl::HandleKey(QKeyEvent* e) {
  const Qt::KeyboardModifiers m = e->modifiers();
  // Keys with neither Ctrl nor Alt go on to their control.
  if (!(m & (Qt::ControlModifier | Qt::AltModifier))) return false;
  if (e->key() == Qt::Key_N && m == Qt::ControlModifier) {
    // Ctrl+N: "Нормализовать" (when the button is shown); posted, the question is modal.
    if (!btnNormalize->isHidden()) QMetaObject::invokeMethod(this, &TRecognControl::OnNormalize, Qt::QueuedConnection);
    return true;
  }
  // Arrows count with any mix of Ctrl and Alt. Shift goes to KeyMove as a separate flag.
  const bool shift = (m & Qt::ShiftModifier) != 0;
  TRecognReview::TKey key;
  switch (e->key()) {
    case Qt::Key_Left: key = TRecognReview::TKey::Left; break;
    case Qt::Key_Right: key = TRecognReview::TKey::Right; break;
    case Qt::Key_Up: key = TRecognReview::TKey::Up; break;
    case Qt::Key_Down: key = TRecognReview::TKey::Down; break;
    default: return false;
  }
  // The arrow is consumed even when KeyMove reports no move.
  if (FReview->KeyMove(key, shift)) OnLinesMoved();
  return true;
}

bool TRecognControl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event))) return true;
  return QDialog::eventFilter(watched, event);
}

void TRecognControl::done(int r) {
  // done covers every way of closing, so the relative-view choice is always stored and the pick
  // editor is always hidden.
  if (gKVConfig) gKVConfig->SetUseRelativeMPickView(cbRelative->isChecked());
  if (FPick) FPick->hide();
  QDialog::done(r);
}

}  // namespace kv
