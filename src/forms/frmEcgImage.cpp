/*
 * Wraps a TEcgImage in a widget: the frame hands the image its screen resolution and size, copies
 * its pixels to the screen on paint, and turns presses into drag starts or popup requests by
 * asking the image to classify them. The image may ask for repaints from any thread; the frame
 * coalesces these into one queued update of the image's dirty rectangle. The static frame puts
 * measuring rulers over the image, used with Ctrl or Shift held, and routes moves and releases to
 * the rulers first and to dragging otherwise.
 */
#include "frmEcgImage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

namespace kv {

// ---- TEcgImageBaseFrame ----

TEcgImageBaseFrame::TEcgImageBaseFrame(std::unique_ptr<TEcgImage> image, QWidget* parent)
    : QWidget(parent), FImage(std::move(image)) {
  // The paint copies image pixels over the whole event rectangle, so Qt need not erase the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  FImage->SetDpi(ScreenDpi());
  // From any thread: one posted repaint at a time.
  FImage->SetRepaintHandler([this] {
    // exchange returns the old flag, so only the first request since the last run posts one; the
    // posted run then takes whatever dirty rectangle has gathered.
    if (FUpdatePosted.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The flag is cleared before taking the rectangle, so a request arriving during the take
          // posts a new run instead of being lost.
          FUpdatePosted = false;
          const QRect dirty = FImage->TakeDirtyRect();
          if (!dirty.isEmpty()) update(dirty);
        },
        Qt::QueuedConnection);
  });
}

TEcgImageBaseFrame::~TEcgImageBaseFrame() { FImage->AssignModel(nullptr); }

double TEcgImageBaseFrame::ScreenDpi() const {
  const QScreen* s = screen();
  // A reading of 0 or 1000 falls back to logicalDpiY, and to kDefaultScreenDpi if that is not
  // positive.
  const double physical = s ? s->physicalDotsPerInchY() : 0;
  // A screen that does not report a believable size is taken at its logical resolution.
  if (physical >= 50 && physical <= 600) return physical;
  return logicalDpiY() > 0 ? logicalDpiY() : TScaleMan::kDefaultScreenDpi;
}

void TEcgImageBaseFrame::AssignModel(TExamModel* model) { FImage->AssignModel(model); }

void TEcgImageBaseFrame::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect r = event->rect();
  // The same rectangle serves as source and target, since the image is kept at the widget's size
  // by resizeEvent.
  FImage->Paint([&](const QImage& img) { p.drawImage(r, img, r); });
}

void TEcgImageBaseFrame::resizeEvent(QResizeEvent*) { FImage->SetSize(width(), height()); }

void TEcgImageBaseFrame::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  switch (FImage->ClassifyPress(e->button() == Qt::LeftButton, pos.x(), pos.y())) {
    case TEcgImage::EPress::StartDrag: StartDrag(pos.x()); break;
    case TEcgImage::EPress::LeadGroupEditor: emit leadGroupEditorRequested(e->globalPosition().toPoint()); break;
    case TEcgImage::EPress::LeadChooser: emit leadChooserRequested(e->globalPosition().toPoint()); break;
    case TEcgImage::EPress::MLeadGroupEditor: emit mLeadGroupEditorRequested(e->globalPosition().toPoint()); break;
    case TEcgImage::EPress::None: break;
  }
}

// ---- TEcgImageRTFrame ----

TEcgImageRTFrame::TEcgImageRTFrame(QWidget* parent) : TEcgImageBaseFrame(std::make_unique<TEcgLiveImage>(), parent) {}

void TEcgImageRTFrame::DrawCallback(void* context, const TSmintM& block, TDateTime time) {
  // Runs on the draw thread and only draws into the image; the repaint goes through the handler
  // set in the base constructor.
  static_cast<TEcgImageRTFrame*>(context)->Live().DrawRealDataThreaded(block, time);
}

void TEcgImageRTFrame::mouseReleaseEvent(QMouseEvent*) { Live().OnMouseRelease(); }

// ---- TEcgImageStaticFrame ----

TEcgImageStaticFrame::TEcgImageStaticFrame(QWidget* parent)
    : TEcgImageBaseFrame(std::make_unique<TEcgStaticImage>(), parent), FRulers(&Image().Scale()) {
  setMouseTracking(false);
}

void TEcgImageStaticFrame::paintEvent(QPaintEvent* event) {
  TEcgImageBaseFrame::paintEvent(event);
  if (FRulers.GetActiveCount() == 0) return;
  QPainter p(this);
  FRulers.OnDraw(p, TEcgColors::FromConfig().CurrMediane);
}

void TEcgImageStaticFrame::mousePressEvent(QMouseEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier, shift = e->modifiers() & Qt::ShiftModifier;
  if (ctrl || shift) {
    // Shift alone turns height measuring on; with Ctrl held, with or without Shift, it is off.
    FRulers.SetHeightMeasuring(shift && !ctrl);
    FRulers.OnMouseDown(e->button(), static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
    update();
    return;
  }
  // A plain press clears any rulers before it is handled as a drag or popup request.
  if (FRulers.GetActiveCount() > 0) {
    FRulers.Clear();
    update();
  }
  TEcgImageBaseFrame::mousePressEvent(e);
}

void TEcgImageStaticFrame::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (FRulers.OnMouseMove(pos.x(), pos.y())) {
    update();
    return;
  }
  if (Static().IsDragging()) Static().DragTo(pos.x());
}

void TEcgImageStaticFrame::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (FRulers.IsCreating()) {
    FRulers.OnMouseUp(e->button(), pos.x(), pos.y());
    update();
    return;
  }
  if (Static().IsDragging()) Static().EndDrag(pos.x());
}

}  // namespace kv
