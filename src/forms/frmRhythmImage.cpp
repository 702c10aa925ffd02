/*
 * Collects disturbance times in a mutex-guarded list and draws them as red bars on the strip
 * widget, whose paint events the frame takes over through its event filter. AddRhythmTime only
 * appends under the lock and queues a repaint, so any thread may call it. Each paint drops expired
 * times and turns the rest into x positions in FBars. The one-second timer keeps bars drifting
 * right and falling off even when nothing new arrives.
 */
#include "frmRhythmImage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace kv {
namespace {

// TDateTime differences are in days, so this turns them into seconds: 0.0001 day is 8.64 s.
constexpr double kSecondsPerDay = 86400.0;

}  // namespace

// FNow starts as the program clock; SetClock replaces it.
TRhythmImageFrame::TRhythmImageFrame(QWidget* parent) : QWidget(parent), FNow([] { return Now(); }) {
  setObjectName(QStringLiteral("RhythmImageFrame"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(2, 2, 2, 2);
  lbCaption = new QLabel(QStringLiteral("Аритмии:"), this);
  lbCaption->setObjectName(QStringLiteral("lbCaption"));
  h->addWidget(lbCaption);
  pbStrip = new QWidget(this);
  pbStrip->setObjectName(QStringLiteral("pbStrip"));
  pbStrip->setAccessibleName(QStringLiteral("Аритмии за последние 30 секунд"));
  pbStrip->setMinimumSize(100, 16);
  pbStrip->installEventFilter(this);
  h->addWidget(pbStrip, 1);
  connect(&FTimer, &QTimer::timeout, pbStrip, qOverload<>(&QWidget::update));
  FTimer.start(1000);
}

void TRhythmImageFrame::AddRhythmTime(TDateTime time) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FTimes.push_back(time);
  }
  // Queued, so the repaint runs on the thread that owns pbStrip rather than on the caller's.
  QMetaObject::invokeMethod(pbStrip, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

bool TRhythmImageFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pbStrip && event->type() == QEvent::Paint) {
    PaintStrip();
    // Returning true keeps the strip from painting itself over the bars.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TRhythmImageFrame::PaintStrip() {
  const TDateTime now = FNow();
  const int width = pbStrip->width();
  FBars.clear();
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Older times are let go; the rest become bars, the newest at the left.
    FTimes.erase(std::remove_if(FTimes.begin(), FTimes.end(),
                                [&](TDateTime t) { return (now - t) * kSecondsPerDay > kShownSeconds; }),
                 FTimes.end());
    for (const TDateTime t : FTimes) {
      const double age = std::max(0.0, (now - t) * kSecondsPerDay);
      // Age maps linearly onto width - 2 pixels, plus 1 for the frame. With width 102, a 15 s old
      // time gives 15 * 100 / 30 + 1 = 51. A time ahead of the clock is clamped to age 0, so x is
      // 1.
      FBars.push_back(static_cast<int>(age * (width - 2) / kShownSeconds) + 1);
    }
  }
  // Ascending x puts the newest first, as Bars() promises.
  std::sort(FBars.begin(), FBars.end());
  const bool any = !FBars.empty();
  QPainter p(pbStrip);
  p.fillRect(pbStrip->rect(), Qt::white);
  for (const int x : FBars) p.fillRect(QRect(x, 1, kBarWidth, pbStrip->height() - 2), Qt::red);
  p.setPen(any ? Qt::gray : QColor(192, 192, 192));
  p.drawRect(pbStrip->rect().adjusted(0, 0, -1, -1));
  // The style sheet is rewritten only when bars appear or vanish, or on the first paint while it
  // is still empty, not on every second's repaint.
  if (any != FAnyShown || lbCaption->styleSheet().isEmpty()) {
    FAnyShown = any;
    lbCaption->setStyleSheet(any ? QStringLiteral("color: black") : QStringLiteral("color: silver"));
  }
}

}  // namespace kv
