/*
 * Draws ECG elements with millimetre sizes turned into pixels by ppm: a dotted grid with second
 * marks, a lead's trace with its name, a calibration pulse, text rows, a snapshot lead's short
 * complex with its ticks and ST values, symbols, frames and dotted selection lines. GridDots holds
 * the grid rule once, and two callers apply it. One writes pixels straight into 32-bit images; the
 * other goes through a QPainter, used for other image formats. Functions that change the painter's
 * pen, brush or font restore them before returning.
 */
#include "kv_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kv {

namespace {

// The grid rule: calls plot(x, y, colour) for every dot, col(x, colour) for a second mark.
template <class TPlot, class TSecond>
void GridDots(bool secondMarks, bool gridOn, TColor c1, TColor c2, const TPxRect& rect, bool mode1mm, bool heavy,
              double ppm, TPlot plot, TSecond second) {
  // Nothing is drawn for a non-positive scale or an empty rectangle.
  if (ppm <= 0 || rect.IsEmpty()) return;
  // f and r are millimetre indices covering the rectangle; each becomes a pixel through
  // TruncPx(index x ppm).
  const int f0 = TruncPx(rect.Left / ppm), f1 = TruncPx(rect.Right / ppm);
  const int r0 = TruncPx(rect.Top / ppm), r1 = TruncPx(rect.Bottom / ppm);
  for (int f = f0; f <= f1; ++f) {
    const int x = TruncPx(f * ppm);
    // With second marks on, every 50th column gets only the mark and no grid dots.
    if (secondMarks && f % 50 == 0) {
      second(x, c2);
      continue;
    }
    if (!gridOn) continue;
    for (int r = r0; r <= r1; ++r) {
      const int y = TruncPx(r * ppm);
      // In 1 mm mode, columns that are multiples of 5 get a dot in every row. Otherwise they get
      // one only on every 5th row. Example in 1 mm mode: f = 10, r = 3 takes c2; f = 5, r = 3
      // takes c1.
      if (f % 5 == 0 && (mode1mm || r % 5 == 0)) {
        plot(x, y, mode1mm && (f % 10 == 0 || r % 10 == 0) ? c2 : c1);
        // Heavy grids add a dot below on every 10th column.
        if (heavy && f % 10 == 0) plot(x, y + 1, mode1mm && (f % 10 == 0 || r % 10 == 0) ? c2 : c1);
      } else if (r % 5 == 0 && (f % 5 == 0 || mode1mm)) {
        plot(x, y, mode1mm && r % 10 == 0 ? c2 : c1);
        if (heavy && r % 10 == 0) plot(x + 1, y, mode1mm && r % 10 == 0 ? c2 : c1);
      } else if (heavy) {
        plot(x, y, c1);
      }
    }
  }
}

bool IsDirect32(const QImage& img) {
  const auto f = img.format();
  // Only these 32-bit formats have pixels that can be written as QRgb.
  return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

void gf_DrawGrid(QImage& bmp, bool secondMarks, bool gridOn, TColor color1, TColor color2, const TPxRect& rect,
                 bool mode1mm, bool heavy, double ppm, QPoint origin) {
  // Other formats are drawn by painter, translated so that rect coordinates, in which origin is
  // the image's top-left, land on the image.
  if (!IsDirect32(bmp)) {
    QPainter p(&bmp);
    p.translate(-origin);
    gf_DrawGrid_2(p, secondMarks, gridOn, color1, color2, rect, mode1mm, heavy, ppm);
    return;
  }
  // The clip is taken in the same shifted coordinates, so pixel() is called only for points inside
  // the image.
  const TPxRect clip =
      rect.Intersected({origin.x(), origin.y(), origin.x() + bmp.width(), origin.y() + bmp.height()});
  if (clip.IsEmpty()) return;
  const QRgb rgb1 = BgrToColor(color1).rgb(), rgb2 = BgrToColor(color2).rgb();
  uchar* const bits = bmp.bits();  // detaches once, not per pixel
  const qsizetype stride = bmp.bytesPerLine();
  auto pixel = [&](int x, int y) -> QRgb& {
    return reinterpret_cast<QRgb*>(bits + (y - origin.y()) * stride)[x - origin.x()];
  };
  GridDots(
      secondMarks, gridOn, color1, color2, rect, mode1mm, heavy, ppm,
      [&](int x, int y, TColor c) {
        if (clip.Contains(x, y)) pixel(x, y) = c == color2 ? rgb2 : rgb1;
      },
      [&](int x, TColor) {
        if (x < clip.Left || x >= clip.Right) return;
        // Second marks dot every other row of the clipped column.
        for (int y = clip.Top; y < clip.Bottom; y += 2) pixel(x, y) = rgb2;
      });
}

void gf_DrawGrid_2(QPainter& canvas, bool secondMarks, bool gridOn, TColor color1, TColor color2, const TPxRect& rect,
                   bool mode1mm, bool heavy, double ppm) {
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, false);
  const QColor q1 = BgrToColor(color1), q2 = BgrToColor(color2);
  GridDots(
      secondMarks, gridOn, color1, color2, rect, mode1mm, heavy, ppm,
      [&](int x, int y, TColor c) {
        // Each dot is a 1x1 fill, tested against rect rather than the image.
        if (rect.Contains(x, y)) canvas.fillRect(x, y, 1, 1, c == color2 ? q2 : q1);
      },
      [&](int x, TColor) {
        if (x < rect.Left || x >= rect.Right) return;
        for (int y = rect.Top; y < rect.Bottom; y += 2) canvas.fillRect(x, y, 1, 1, q2);
      });
  canvas.restore();
}

int DrawSingleECG(QPainter& canvas, double ppm, const std::string& leadName, const TPxRect& rect, double amplitude,
                  double speed, const TSmintV& samples, double maxMm) {
  if (ppm <= 0 || speed <= 0) return 0;
  // Pixels per sample at this paper speed.
  const double pps = ppm * speed / kSamplesPerSecond;
  size_t n = samples.size();
  // maxMm limits the trace to the samples fitting in that many millimetres: with ppm 4 and maxMm
  // 50, n = 200 / pps.
  if (maxMm > 0) n = std::min(n, static_cast<size_t>(std::llround(ppm * maxMm / pps)));
  // A flat or empty trace is centred in rect; otherwise the baseline is amplitude millimetres
  // below its top.
  const bool flat = n == 0 || std::all_of(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(n),
                                          [&](int16_t v) { return v == samples[0]; });
  const double baseline = flat ? (rect.Top + rect.Bottom) / 2.0 : rect.Top + ppm * amplitude;
  canvas.save();
  canvas.setFont(MakeFontPx("Arial", static_cast<int>(std::lround(ppm * 3.3)), true));
  canvas.setPen(Qt::black);
  canvas.setBackgroundMode(Qt::TransparentMode);
  const QString name = QString::fromStdString(leadName);
  const int th = TextHeight(canvas);
  // The name is right-aligned to the width of "XXX" from the left and placed 1.5 text heights
  // above the baseline.
  TextOut(canvas, rect.Left + TextWidth(canvas, QStringLiteral("XXX")) - TextWidth(canvas, name),
          static_cast<int>(std::lround(baseline - 1.5 * th)), name);
  canvas.setPen(QPen(Qt::black, 1));
  const double k = DeviceAmplScale() * amplitude * ppm;
  const double x0 = rect.Left + ppm;
  QPoint prev;
  for (size_t i = 0; i < n; ++i) {
    const QPoint pt(static_cast<int>(std::lround(x0 + static_cast<double>(i) * pps)),
                    static_cast<int>(std::lround(baseline + std::lround(samples[i] * k))));
    // The first point is drawn as a dot; after that, points that repeat the previous pixel are
    // skipped.
    if (i == 0)
      canvas.drawPoint(pt);
    else if (pt != prev)
      canvas.drawLine(prev, pt);
    prev = pt;
  }
  canvas.restore();
  // Returns the number of samples drawn, after the maxMm limit.
  return static_cast<int>(n);
}

// A rectangular pulse 3 mm wide: 1 mm flat, up by amplitudeMm, 1 mm across, down, and 1 mm flat.
// Example: ppm 4, amplitude 10 rises 40 px.
void DrawSample(QPainter& canvas, double ppm, int x, double amplitudeMm, int baselineY) {
  const int mm = static_cast<int>(std::lround(ppm));
  const int up = baselineY - static_cast<int>(std::lround(amplitudeMm * ppm));
  const QPoint pts[] = {{x, baselineY}, {x + mm, baselineY}, {x + mm, up}, {x + 2 * mm, up},
                        {x + 2 * mm, baselineY}, {x + 3 * mm, baselineY}};
  canvas.drawPolyline(pts, 6);
}

double TableOut(QPainter& canvas, double ppm, const std::vector<std::string>& lines, double topMm, double leftMm) {
  canvas.save();
  canvas.setBrush(Qt::white);
  canvas.setBackground(Qt::white);
  canvas.setBackgroundMode(Qt::OpaqueMode);
  canvas.setPen(Qt::black);
  canvas.setFont(MakeFontPx("Arial", static_cast<int>(std::lround(ppm * 3.3))));
  const int th = TextHeight(canvas);
  // Rows are one text height apart, starting topMm down.
  for (size_t k = 0; k < lines.size(); ++k)
    TextOut(canvas, static_cast<int>(std::lround(ppm * leftMm)),
            static_cast<int>(std::lround(ppm * topMm + static_cast<double>(k) * th)), QString::fromStdString(lines[k]));
  canvas.restore();
  // Returns the rows' height in millimetres, or 0 when ppm is not positive.
  return ppm > 0 ? static_cast<double>(lines.size()) * th / ppm : 0;
}

bool DrawShortComplex(QPainter& canvas, const IPhoto& photo, bool showJ, double baselineMm, double leftMm, int lead,
                      double amplitude, double speed, double ppm, int first, int last) {
  if (!photo || lead < 0) return false;
  TSmintM m;
  TWavePoints pts;
  {
    // The samples and wave points are copied under the lock; drawing uses the copies.
    TPhotoLock lock(*photo);
    m = photo->GetMData();
    // A lead past the data or past kRecognLeadCount draws nothing.
    if (static_cast<size_t>(lead) >= m.size() || lead >= kRecognLeadCount) return false;
    pts = photo->GetFrd().Points[static_cast<size_t>(lead)];
  }
  const TSmintV& v = m[static_cast<size_t>(lead)];
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(v.size()) - 1);
  // Needs at least 421 samples and, after clamping, first < last.
  if (first < 0 || last <= first || v.size() < 421) return false;
  const double ppc = ppm * DeviceAmplScale() * amplitude;
  const double pps = speed * ppm / kSamplesPerSecond;
  const int left = static_cast<int>(std::lround(ppm * leftMm)), top = static_cast<int>(std::lround(ppm * baselineMm));
  canvas.save();
  canvas.setPen(QPen(Qt::black, 2));
  QPoint prev;
  for (int k = first; k <= last; ++k) {
    const QPoint pt(static_cast<int>(std::lround((k - first) * pps)) + left,
                    static_cast<int>(std::lround(v[static_cast<size_t>(k)] * ppc)) + top);
    if (k > first && pt != prev) canvas.drawLine(prev, pt);
    prev = pt;
  }
  canvas.setPen(QPen(Qt::black, 1));
  const int tick = static_cast<int>(std::lround(6 * ppm));
  auto tickAt = [&](float point) {
    // The tick's sample is 250 minus the point's distance from TCenter in samples, clamped to
    // [first, last]. It is centred at half the trace's offset from the baseline.
    const int idx = std::clamp(250 - static_cast<int>(std::lround((pts.TCenter - point) * kSamplesPerSecond)), first, last);
    const int x = static_cast<int>(std::lround((idx - first) * pps)) + left;
    const int yc = static_cast<int>(std::lround(v[static_cast<size_t>(idx)] * ppc / 2 + top));
    canvas.drawLine(x, yc - tick / 2, x, yc + tick / 2);
  };
  tickAt(pts.IPoint);
  if (showJ) tickAt(pts.JPoint);
  canvas.restore();
  return true;
}

TShortValues ShortDataValues(const IPhoto& reference, const IPhoto& photo, int lead) {
  TShortValues out;
  if (!photo || lead < 0) return out;
  // The reference is passed, and Relative set, only when it exists and differs from the photo.
  const TSTProperty st = photo->GetSTProperty(reference && reference != photo ? reference.get() : nullptr, lead);
  char buf[32];
  // Two decimals: 0.1 gives "0.10".
  std::snprintf(buf, sizeof buf, "%2.2f", static_cast<double>(st.StI));
  out.I = QString::fromLatin1(buf);
  std::snprintf(buf, sizeof buf, "%2.2f", static_cast<double>(st.StJ));
  out.J = QString::fromLatin1(buf);
  out.Relative = reference && reference != photo;
  return out;
}

void DrawShortData(QPainter& canvas, const IPhoto& reference, const IPhoto& photo, bool showJ, bool showName,
                   double topMm, double leftMm, int lead, double amplitude, double speed, double ppm) {
  // Without a drawn complex nothing else is written.
  if (!DrawShortComplex(canvas, photo, showJ, topMm, leftMm, lead, amplitude, speed, ppm)) return;
  TEcgNature nature;
  {
    TPhotoLock lock(*photo);
    nature = photo->GetNature();
  }
  const TShortValues values = ShortDataValues(reference, photo, lead);
  const double pps = speed * ppm / kSamplesPerSecond;
  const int left = static_cast<int>(std::lround(ppm * leftMm)), top = static_cast<int>(std::lround(ppm * topMm));
  canvas.save();
  canvas.setFont(MakeFontPx("Arial", static_cast<int>(std::lround(ppm * 3.3))));
  canvas.setPen(Qt::black);
  canvas.setBackgroundMode(Qt::TransparentMode);
  const int th = TextHeight(canvas);
  // Values are right-aligned 2 px past sample 260 of the complex.
  const int right = static_cast<int>(std::lround(260 * pps + left)) + 2;
  // Lines stack upward, starting 1.5 text heights above the baseline.
  int y = static_cast<int>(std::lround(top - 1.5 * th));
  auto line = [&](const QString& text, bool mark) {
    const int w = TextWidth(canvas, text);
    TextOut(canvas, right - w, y, text);
    // Relative values get the difference symbol one "X" width to their left.
    if (mark) gf_DrawDiffSymbol(canvas, right - w - TextWidth(canvas, QStringLiteral("X")), y);
    y -= th;
  };
  line(values.I, values.Relative);
  if (showJ) line(values.J, values.Relative);
  // The lead name is written only when the lead index is below LeadCount.
  if (showName && lead < nature.LeadCount) line(QString::fromStdString(nature.LeadNames[static_cast<size_t>(lead)]), false);
  canvas.restore();
}

void gf_DrawSymbol(QPainter& canvas, const TPxRect& rect, QChar character, int size, TColor color) {
  canvas.save();
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSize(std::max(1, size));
  canvas.setFont(f);
  canvas.setPen(BgrToColor(color));
  canvas.setBrush(Qt::NoBrush);
  canvas.setBackgroundMode(Qt::TransparentMode);
  canvas.drawText(rect.ToQRect(), Qt::AlignCenter, QString(character));
  canvas.restore();
}

void gf_DrawDiffSymbol(QPainter& canvas, int x, int y) {
  const QFont saved = canvas.font();
  // A font set in points has no pixel size, so the metrics' height is used instead.
  const int size = saved.pixelSize() > 0 ? saved.pixelSize() : canvas.fontMetrics().height();
  const int small = std::max(1, size * 2 / 3);
  QFont f = saved;
  f.setPixelSize(small);
  canvas.setFont(f);
  // The symbol is drawn at two thirds size and shifted down by the difference: size 12 gives 8,
  // drawn 4 px lower.
  TextOut(canvas, x, y + (size - small), QString(QChar(kDeltaChar)));
  canvas.setFont(saved);
}

void gf_DrawRct(QPainter& canvas, const TPxRect& rect) {
  canvas.save();
  canvas.setBrush(Qt::NoBrush);
  // Width and height less one keep a one-pixel outline inside the rectangle.
  canvas.drawRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1);
  canvas.restore();
}

void DrawRectangle(QPainter& canvas, const TPxRect& rect) {
  canvas.save();
  canvas.setPen(QPen(Qt::red, 1, Qt::DotLine));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRoundedRect(QRectF(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1), 10, 15);
  canvas.restore();
}

void DrawSelection(QPainter& canvas, const TPxRect& rect, int side) {
  canvas.save();
  canvas.setPen(Qt::black);
  canvas.setBrush(Qt::NoBrush);
  const int l = rect.Left, t = rect.Top, r = rect.Right - 1, b = rect.Bottom - 1;
  // side 1 to 4 leaves out the left, top, right or bottom line; any other value draws all four.
  if (side != 1) DottedLineTo(canvas, {l, t}, {l, b});
  if (side != 2) DottedLineTo(canvas, {l, t}, {r, t});
  if (side != 3) DottedLineTo(canvas, {r, t}, {r, b});
  if (side != 4) DottedLineTo(canvas, {l, b}, {r, b});
  canvas.restore();
}

void DottedLineTo(QPainter& canvas, QPoint from, QPoint to) {
  const QColor fore = canvas.pen().color();
  const QBrush back = canvas.brush();
  const bool horizontal = from.y() == to.y();
  const int a = horizontal ? std::min(from.x(), to.x()) : std::min(from.y(), to.y());
  const int z = horizontal ? std::max(from.x(), to.x()) : std::max(from.y(), to.y());
  for (int i = a; i <= z; ++i) {
    const int x = horizontal ? i : from.x(), y = horizontal ? from.y() : i;
    // The x + y parity makes a checkerboard, so dots of adjoining lines match. Gaps take the brush
    // colour unless the brush is NoBrush, as DrawSelection sets it.
    if ((x + y) % 2 == 0)
      canvas.fillRect(x, y, 1, 1, fore);
    else if (back.style() != Qt::NoBrush)
      canvas.fillRect(x, y, 1, 1, back.color());
  }
}

}  // namespace kv
