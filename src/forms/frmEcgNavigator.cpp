/*
 * Shows a strip of the ECG as a movable page with the visible window marked, a scroll bar for the
 * page and step buttons on either side. The frame owns the image and the page start and hands the
 * strip pointers to both; the strip only paints and reports left-button presses, drags and
 * releases. Page and window are kept in step both ways: scrolling keeps the window inside the
 * page, and each model notification moves the page to contain the window. Window moves are written
 * to the model's GUI model, clamped to the data.
 */
#include "frmEcgNavigator.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "kv_guiclasses.h"
#include "kv_log.h"
#include "uExamModel.h"

namespace kv {

TEcgNavigatorStrip::TEcgNavigatorStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pbStrip"));
  setAccessibleName(QStringLiteral("Навигатор по ЭКГ"));
  setMinimumHeight(60);
}

void TEcgNavigatorStrip::paintEvent(QPaintEvent*) {
  if (FImage == nullptr) return;
  QPainter p(this);
  FImage->Paint(p, rect(), *FPageStart);
}

void TEcgNavigatorStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit pressed(event->position().toPoint().x());
}

void TEcgNavigatorStrip::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) emit dragged(event->position().toPoint().x());
}

void TEcgNavigatorStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit released(event->position().toPoint().x());
}

TEcgNavigatorFrame::TEcgNavigatorFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("EcgNavigatorFrame"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(1);
  auto stepButton = [&](const char* name, Qt::ArrowType arrow, const QString& text) {
    auto* b = Named(new QToolButton(this), name, text);
    b->setArrowType(arrow);
    b->setToolTip(text);
    b->setAutoRepeat(true);
    // Holding a step button repeats it every 200 ms after the first second.
    b->setAutoRepeatDelay(1000);
    b->setAutoRepeatInterval(200);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return b;
  };
  btnBack = stepButton("btnBack", Qt::LeftArrow, QStringLiteral("Назад"));
  btnForward = stepButton("btnForward", Qt::RightArrow, QStringLiteral("Вперед"));
  auto* middle = new QVBoxLayout;
  middle->setSpacing(0);
  pbStrip = new TEcgNavigatorStrip(this);
  pbStrip->FImage = &FImage;
  pbStrip->FPageStart = &FPageStart;
  sbPage = Named(new QScrollBar(Qt::Horizontal, this), "sbPage", QStringLiteral("Прокрутка навигатора"));
  sbPage->setSingleStep(kSmallStep);
  middle->addWidget(pbStrip, 1);
  middle->addWidget(sbPage);
  h->addWidget(btnBack);
  h->addLayout(middle, 1);
  h->addWidget(btnForward);
  FImage.SetColors(TEcgColors::FromConfig());

  connect(btnBack, &QToolButton::clicked, this, [this] { Step(-1); });
  connect(btnForward, &QToolButton::clicked, this, [this] { Step(1); });
  connect(sbPage, &QScrollBar::valueChanged, this, [this](int v) {
    // FUpdating is set around programmatic setValue calls, so only the user's scrolling gets here.
    if (FUpdating || FModel == nullptr) return;
    SetPageStart(v);
    // The visible window stays within the page.
    const TExamGUIModel& g = FModel->GetGUIModel();
    const int32_t page = Page();
    const int32_t pos = g.GetEcgPosition();
    // Example: page 2000 scrolled to start 4000 with the window at 1000, length 500: clamp(1000,
    // 4000, 5500) puts the window at 4000. The max keeps the range valid when the window is longer
    // than the page.
    if (pos < FPageStart || pos + g.GetVisibleEcgLen() > FPageStart + page)
      MoveWindowTo(std::clamp(pos, FPageStart, std::max(FPageStart, FPageStart + page - g.GetVisibleEcgLen())));
  });
  connect(pbStrip, &TEcgNavigatorStrip::pressed, this, [this](int x) {
    if (FModel == nullptr) return;
    const QRect window = FImage.VisibleRect(pbStrip->rect(), FPageStart);
    if (window.left() <= x && x <= window.right()) {
      // A press inside the window grabs it: with the window at 100..140 and a press at 110 the
      // grab is 10, and a drag to 150 puts the left edge at 140.
      FGrab = x - window.left();
      pbStrip->FDragX = window.left();
    } else {
      // The window moves to where the press was.
      FGrab = 0;
      // FDragX of -1 makes the dragged handler ignore moves until the next press inside the
      // window.
      pbStrip->FDragX = -1;
      MoveWindowTo(FImage.PosAt(x, FPageStart));
    }
  });
  connect(pbStrip, &TEcgNavigatorStrip::dragged, this, [this](int x) {
    if (FModel == nullptr || pbStrip->FDragX < 0) return;
    pbStrip->FDragX = x - FGrab;
    MoveWindowTo(FImage.PosAt(pbStrip->FDragX, FPageStart));
  });
  connect(pbStrip, &TEcgNavigatorStrip::released, this, [this](int) { pbStrip->FDragX = -1; });
}

TEcgNavigatorFrame::~TEcgNavigatorFrame() {
  if (FModel != nullptr) FModel->GetGUIModel().Notifier.Unsubscribe(this);
}

// The page is the ECG length the strip shows at its present width, in the units of GetDataLength.
int32_t TEcgNavigatorFrame::Page() const { return FImage.PageOf(pbStrip->width()); }

void TEcgNavigatorFrame::SetModel(TExamModel* model) {
  if (FModel != nullptr) FModel->GetGUIModel().Notifier.Unsubscribe(this);
  FModel = model;
  FImage.SetModel(model);
  if (FModel != nullptr) FModel->GetGUIModel().Notifier.Subscribe(this, [this](const void*) { OnModelChanged(); });
  Reset(false);
}

void TEcgNavigatorFrame::Reset(bool keepPosition) {
  if (!keepPosition) FPageStart = 0;
  UpdateScrollBar();
  OnModelChanged();
  pbStrip->update();
}

void TEcgNavigatorFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The page depends on the strip's width, so the scroll range is recomputed.
  UpdateScrollBar();
}

void TEcgNavigatorFrame::UpdateScrollBar() {
  FUpdating = true;
  const int32_t length = FModel != nullptr ? FModel->GetDataLength() : 0;
  const int32_t page = Page();
  // Range 0 to length minus page; with data shorter than the page the bar cannot move. The page
  // step is at least 1.
  sbPage->setRange(0, std::max(0, length - page));
  sbPage->setPageStep(std::max(1, page));
  sbPage->setValue(FPageStart);
  FUpdating = false;
}

void TEcgNavigatorFrame::SetPageStart(int32_t start) {
  const int32_t length = FModel != nullptr ? FModel->GetDataLength() : 0;
  // Clamped to the scroll bar's range; FUpdating keeps the value change from reaching the scroll
  // handler.
  FPageStart = std::clamp(start, 0, std::max(0, length - Page()));
  FUpdating = true;
  sbPage->setValue(FPageStart);
  FUpdating = false;
  pbStrip->update();
}

void TEcgNavigatorFrame::OnModelChanged() {
  if (FModel == nullptr) return;
  // The page follows the visible window when the window leaves it.
  const TExamGUIModel& g = FModel->GetGUIModel();
  const int32_t page = Page();
  const int32_t pos = g.GetEcgPosition();
  if (pos < FPageStart) {
    SetPageStart(pos);
  } else if (pos + g.GetVisibleEcgLen() > FPageStart + page) {
    // Window past the page's end: the page shifts so the two ends meet, e.g. start 0, page 2000,
    // window at 1800 of length 500 gives a start of 300.
    SetPageStart(pos + g.GetVisibleEcgLen() - page);
  }
  pbStrip->update();
}

void TEcgNavigatorFrame::MoveWindowTo(int32_t pos) {
  if (FModel == nullptr) return;
  TExamGUIModel& g = FModel->GetGUIModel();
  const int32_t last = std::max(0, FModel->GetDataLength() - g.GetVisibleEcgLen());
  // The last allowed position leaves a full window of data; data shorter than the window pins it
  // to 0.
  g.SetEcgPosition(std::clamp(pos, 0, last));
  pbStrip->update();
}

void TEcgNavigatorFrame::Step(int direction) {
  if (FModel == nullptr) return;
  LogUserAction(direction < 0 ? "Навигатор: назад" : "Навигатор: вперед");
  const TExamGUIModel& g = FModel->GetGUIModel();
  // One step moves by one window length: position 1000 with window 500 goes to 1500 forward or 500
  // back, clamped by MoveWindowTo.
  MoveWindowTo(g.GetEcgPosition() + direction * g.GetVisibleEcgLen());
}

}  // namespace kv
