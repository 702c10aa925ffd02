/*
 * Paints the navigator strip of a stored examination into a given rectangle of a painter, starting
 * at a page-start position. The scale fixed in the constructor turns positions into pixels. XOf
 * and PosAt convert between the two, and PageOf says how many positions a width holds. Paint lays
 * down the background and then, in order, the preview lead, the time labels counted from
 * TimeZeroPos, the rhythm boxes, the markers and the visible-window rectangle from VisibleRect, so
 * each later item lies over the earlier ones. Without a model or data only the background is
 * painted.
 */
#include "uEcgNavigatorImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "uExamModel.h"

namespace kv {

TEcgNavigatorImage::TEcgNavigatorImage(double verticalDpi) : FScale(kMilliVoltsPerCount, verticalDpi) {
  // The speed and gain are set once here; every position-to-pixel conversion below depends on
  // them.
  FScale.InitScaleCoeff(kSpeed, kAmplitude);
}

int32_t TEcgNavigatorImage::PageOf(int width) const {
  // A zero or negative width shows no positions. Otherwise the count is rounded down, so a sample
  // only partly inside the width is not counted.
  return width <= 0 ? 0 : static_cast<int32_t>(std::floor(width / PixelsPerSample()));
}

int32_t TEcgNavigatorImage::PosAt(double x, int32_t pageStart) const {
  // The result is floored, so any x inside a sample's span maps to that sample. An x left of the
  // area gives a position before the page start.
  return pageStart + static_cast<int32_t>(std::floor(x / PixelsPerSample()));
}

int32_t TEcgNavigatorImage::TimeZeroPos() const {
  // Only exam type 1 counts time from the first workload position. A negative workload position is
  // clamped to 0.
  if (FModel == nullptr || FModel->GetExam() == nullptr || FModel->GetExam()->EType != 1) return 0;
  return std::max(0, FModel->GetFirstWorkloadPos());
}

QRect TEcgNavigatorImage::VisibleRect(const QRect& area, int32_t pageStart) const {
  if (FModel == nullptr) return {};
  const TExamGUIModel& g = FModel->GetGUIModel();
  const int left = area.left() + static_cast<int>(std::lround(XOf(g.GetEcgPosition(), pageStart)));
  const int right = area.left() + static_cast<int>(std::lround(XOf(g.GetEcgPosition() + g.GetVisibleEcgLen(), pageStart)));
  // The right edge is never left of the left edge, so a zero visible length still gives a
  // one-pixel-wide rectangle.
  return QRect(QPoint(left, area.top()), QPoint(std::max(left, right - 1), area.bottom()));
}

void TEcgNavigatorImage::Paint(QPainter& p, const QRect& area, int32_t pageStart) const {
  p.save();
  p.setClipRect(area);
  p.fillRect(area, BgrToColor(FColors.EcgBack));
  if (FModel == nullptr || FModel->GetDataLength() == 0) {
    p.restore();
    return;
  }
  TExamModel& m = *FModel;
  const int32_t length = m.GetDataLength();
  // The page start is clamped into the data, and the page end is limited both by the data length
  // and by how many positions the width holds.
  const int32_t from = std::clamp(pageStart, 0, length);
  const int32_t to = std::min(length, from + PageOf(area.width()));
  const double ppc = FScale.GetPixelsPerCount();
  // The preview lead's zero line sits two thirds of the way down the strip.
  const int baseline = area.top() + area.height() * 2 / 3;
  const bool stress = m.GetExam() != nullptr && m.GetExam()->EType == 1;
  // For other exam types firstLoad is -1, so no position is before it and every sample takes the
  // current-complex colour.
  const int32_t firstLoad = stress ? m.GetFirstWorkloadPos() : -1;

  // The preview lead: before the load in the initial complex's colour. A sample on the pixel and
  // value of the one before is not drawn again.
  QPoint prev(-1, -1);
  bool havePrev = false;
  for (int32_t pos = from; pos < to; ++pos) {
    const QPoint pt(area.left() + static_cast<int>(XOf(pos, pageStart)),
                    baseline + static_cast<int>(std::lround(m.GetPreviewEcg(pos) * ppc)));
    if (havePrev && pt == prev) continue;
    p.setPen(BgrToColor(pos < firstLoad ? FColors.FirstMediane : FColors.CurrMediane));
    if (havePrev) {
      p.drawLine(prev, pt);
    } else {
      p.drawPoint(pt);
    }
    prev = pt;
    havePrev = true;
  }

  // Time labels every 10 s from the load start: whole minutes large and yellow, the others small.
  const int32_t zero = TimeZeroPos();
  // The first label is the smallest multiple of kLabelStep past zero that is not before from.
  // Example: zero 1200 and from 8000 give ceil(6800/5000) = 2, so the first label is at 11200.
  const int32_t firstLabel = zero + static_cast<int32_t>(std::ceil((from - zero) / double(kLabelStep))) * kLabelStep;
  for (int32_t pos = firstLabel; pos < to; pos += kLabelStep) {
    // kLabelStep / 10 positions make one second. Example: at pos 11200 with zero 1200, 10000 / 500
    // = 20 s, which is not a whole minute, so the label is small and gray.
    const int seconds = (pos - zero) / (kLabelStep / 10);
    const bool minute = seconds % 60 == 0;
    p.setFont(MakeFont("Arial", minute ? 12 : 8));
    p.setPen(minute ? QColor(Qt::yellow) : QColor(Qt::gray));
    // The sign is written separately because minutes and seconds are both taken from the absolute
    // value, which keeps labels before the load start readable.
    const QString text = QStringLiteral("%1%2:%3")
                             .arg(seconds < 0 ? QStringLiteral("-") : QString())
                             .arg(std::abs(seconds) / 60)
                             .arg(std::abs(seconds) % 60);
    p.drawText(QPointF(area.left() + XOf(pos, pageStart) + 2, area.bottom() - 2), text);
  }

  // Rhythm disturbances of the page, dotted red, 5 px wider on each side.
  if (m.GetGUIModel().GetRhythmsEnabled()) {
    TRhythmPointV rhythms;
    // The end passed is the last shown position, to - 1.
    m.BuildRhythmsInRange(from, to - 1, rhythms);
    p.setPen(QPen(Qt::red, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    for (const TRhythmPoint& r : rhythms) {
      const int l = area.left() + static_cast<int>(XOf(r.StartPos, pageStart)) - 5;
      const int rt = area.left() + static_cast<int>(XOf(r.EndPos, pageStart)) + 5;
      p.drawRect(QRect(QPoint(l, area.top() + 1), QPoint(rt, area.bottom() - 1)));
    }
  }

  // Markers: a yellow square near the top.
  for (int i = 0; i < m.GetMarkers().Count(); ++i) {
    const int32_t pos = m.MarkerPos(i);
    // Markers outside the shown positions are skipped.
    if (pos < from || pos >= to) continue;
    const int x = area.left() + static_cast<int>(XOf(pos, pageStart));
    p.setPen(Qt::black);
    p.setBrush(Qt::yellow);
    p.drawRect(QRect(x - 5, area.top() + 3, 10, 10));
  }

  // The yellow marker brush is cleared first, or the visible-window rectangle would be filled over
  // the trace.
  p.setBrush(Qt::NoBrush);
  p.setPen(QColor(0, 255, 0));
  p.drawRect(VisibleRect(area, pageStart));
  // Restoring also drops the clip, so the caller's painter is left as it was handed in.
  p.restore();
}

}  // namespace kv
