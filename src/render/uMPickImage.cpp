/*
 * Lays out one lead's samples in rows for the beat chooser and boxes each complex. Layout must run
 * before Paint and BoxAt, which read only the rows and boxes it stored. It first breaks the rows,
 * then puts each box in the row holding its complex. PointOf maps a sample to pixels within its
 * row, and Paint draws the boxes under the curve.
 */
#include "uMPickImage.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {
constexpr int kRowGap = 8;  // px
}

void TMPickImage::Layout(const TSmintV& samples, const TIntV& complexes, const TParams& params) {
  FSamples = samples;
  FP = params;
  // Xs is divided by below; keeping it at 0.01 or more keeps the per-row sample count finite.
  FP.Xs = std::max(FP.Xs, 0.01);
  FRows.clear();
  FBoxes.clear();
  FRowHeight = std::max(1, static_cast<int>(std::lround(2 * FP.AmplitudeMm * FP.Ppm)));
  const int n = static_cast<int>(samples.size());
  const int perRow = std::max(1, static_cast<int>(FP.Width / FP.Xs));
  // For example, Ppm 4 and Xs 1 give 4·4/1 = 16 samples on each side of a complex.
  const int half = std::max(1, static_cast<int>(std::lround(4 * FP.Ppm / FP.Xs)));  // 4 mm in samples
  int from = 0;
  while (from < n) {
    int to = std::min(n, from + perRow);
    // A box straddling the row's end moves to the next row whole.
    for (int c : complexes)
      if (c - half > from && c - half < to && c + half >= to && to < n) {
        // The row ends where the box starts. For example, a row of 0–800, a complex at 790 and
        // half 16 give to = 774. The last row is never shortened.
        to = c - half;
        break;
      }
    FRows.push_back({from, to, static_cast<int>(FRows.size()) * (FRowHeight + kRowGap)});
    from = to;
  }
  FHeight = FRows.empty() ? 0 : FRows.back().Top + FRowHeight;
  for (size_t i = 0; i < complexes.size(); ++i) {
    const int c = complexes[i];
    for (size_t r = 0; r < FRows.size(); ++r)
      if (c >= FRows[r].From && c < FRows[r].To) {
        // A box is clipped to its row, so a complex near either end of the examination gets a
        // narrower box.
        const QPoint a = PointOf(r, std::max(FRows[r].From, c - half));
        const QPoint b = PointOf(r, std::min(FRows[r].To - 1, c + half));
        FBoxes.push_back({static_cast<int>(i), QRect(a.x(), FRows[r].Top, b.x() - a.x(), FRowHeight)});
        break;
      }
  }
}

QPoint TMPickImage::PointOf(size_t row, int sample) const {
  const TMPickRow& r = FRows[row];
  const double base = r.Top + FRowHeight / 2.0;
  const double v = sample >= 0 && sample < static_cast<int>(FSamples.size()) ? FSamples[static_cast<size_t>(sample)] : 0;
  return QPoint(static_cast<int>(std::lround((sample - r.From) * FP.Xs)),
                static_cast<int>(std::lround(base + v * FP.AmplScale * FP.AmplitudeMm * FP.Ppm)));
}

void TMPickImage::Paint(QPainter& p, const std::vector<bool>& chosen) const {
  p.save();
  for (const TMPickBox& b : FBoxes) {
    const bool on = static_cast<size_t>(b.Beat) < chosen.size() && chosen[static_cast<size_t>(b.Beat)];
    p.setPen(QPen(on ? QColor(0, 128, 0) : QColor(192, 192, 192), on ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b.Rect);
  }
  p.setPen(QPen(Qt::black, 1));
  std::vector<QPoint> pts;
  for (size_t r = 0; r < FRows.size(); ++r) {
    pts.clear();
    for (int s = FRows[r].From; s < FRows[r].To; ++s) pts.push_back(PointOf(r, s));
    p.save();
    p.setClipRect(QRect(0, FRows[r].Top, FP.Width + 1, FRowHeight));
    p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
    p.restore();
  }
  p.restore();
}

int TMPickImage::BoxAt(QPoint pt) const {
  for (const TMPickBox& b : FBoxes)
    if (b.Rect.contains(pt)) return b.Beat;
  return -1;
}

}  // namespace kv
