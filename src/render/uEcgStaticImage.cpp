/*
 * Draws a stored examination's ECG into the ECG bitmap at the view model's position and copies it
 * onto the main bitmap, shifted while a drag is in progress. Samples come from data set with
 * SetData or, without it, from an adapter around the model that is created on first use. Reset
 * rebuilds the layout through the base class and tells the view model how many samples fit. It
 * then redraws the ECG bitmap, its R markers and rhythm boxes, and the complex panels, and only
 * after that copies the bitmap and writes the labels. During a drag, DragTo shifts the copy within
 * DragLimits, and EndDrag turns the final shift into a new position.
 */
#include "uEcgStaticImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

TRhythmPointV TExamModelEcgData::RhythmsInRange(int32_t from, int32_t to) const {
  TRhythmPointV out;
  FModel.BuildRhythmsInRange(from, to, out);
  return out;
}

TEcgStaticImage::TEcgStaticImage(double dpi) : TEcgImage(dpi) {}

void TEcgStaticImage::SetData(IEcgImageData* data) { FData = data; }

IEcgImageData* TEcgStaticImage::Data() {
  // Data set explicitly takes precedence over the model. The adapter is built once and kept for
  // later calls.
  if (FData) return FData;
  if (!FModel) return nullptr;
  if (!FModelData) FModelData = std::make_unique<TExamModelEcgData>(*FModel);
  return FModelData.get();
}

int32_t TEcgStaticImage::Position() const { return Gui() ? Gui()->GetEcgPosition() : 0; }

void TEcgStaticImage::Reset() {
  TEcgImage::Reset();
  if (!FModel) return;
  // The view model learns how much of the ECG fits (it may notify: a second pass changes nothing).
  Gui()->SetVisibleEcgLen(VisibleSamples());
  // The R markers and rhythm boxes paint onto the freshly drawn ECG bitmap, so they must come
  // after it. The copy to the main bitmap then carries them along.
  DrawEcgBmp(true);
  DrawRPicks();
  HighlightRhthms();
  if (IEcgImageData* d = Data()) DrawPicks(d->InitPhoto(), d->CurrPhoto());
  EcgbmpToMainbmp(0);
  DrawEcgChannelLabels();
  SendRepaintMsg();
}

// Returns whether the bitmap was redrawn. force redraws even when size, position, speed, gain and
// lead group all match what was drawn last.
bool TEcgStaticImage::DrawEcgBmp(bool force) {
  IEcgImageData* data = Data();
  const TExamGUIModel* g = Gui();
  std::scoped_lock lock(FLock);
  const TPxRect area = FEcgRect;
  const int32_t pos = Position();
  const bool changed = FEcgBmp.width() != area.Width() || FEcgBmp.height() != area.Height() || pos != FDrawnPos ||
                       FScale.GetSpeed() != FDrawnSpeed || FScale.GetAmplitude() != FDrawnAmpl ||
                       (g && g->GetEcgViewIdx() != FDrawnGroup);
  if (!force && (!data || !g || data->Length() == 0 || !changed)) return false;
  FDrawnPos = pos;
  FDrawnSpeed = FScale.GetSpeed();
  FDrawnAmpl = FScale.GetAmplitude();
  FDrawnGroup = g ? g->GetEcgViewIdx() : -1;
  // The size is at least 1×1, so an empty area still yields a usable image.
  FEcgBmp = QImage(std::max(1, area.Width()), std::max(1, area.Height()), QImage::Format_RGB32);
  const double pps = FScale.GetPixelsPerSample(), ppc = FScale.GetPixelsPerCount();
  // The grid counts from the main bitmap's origin, where the ECG bitmap lies at the area's corner.
  FillRectLocked(FEcgBmp, {0, 0, FEcgBmp.width(), FEcgBmp.height()}, FColors.EcgBack);
  DrawGrid(FEcgBmp, area, QPoint(area.Left, area.Top));
  // With no data, no view model or no speed, the bitmap keeps just the paper and grid, yet still
  // counts as redrawn.
  if (!data || !g || pps <= 0) return true;
  const int32_t len = data->Length();
  // Whole samples that fit the width, capped by the samples left after the position. The 1e-9
  // keeps a quotient such as 600/1.2 from dropping to 499 through rounding error.
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(std::floor(area.Width() / pps + 1e-9)), len - pos);
  if (n <= 0) return true;
  data->SureLoaded(pos, pos + n - 1);
  QPainter p(&FEcgBmp);
  p.setPen(QPen(BgrToColor(FColors.CurrMediane), 1, Qt::SolidLine));
  std::vector<QPoint> line;
  line.reserve(static_cast<size_t>(n));
  for (int l = 0; l < LeadCount(); ++l) {
    if (!IsLeadShown(l)) continue;
    // The baseline has no area.Top added because the ECG bitmap starts at the area's corner.
    const double y0 = std::lround(area.Height() * FLeadCenters[static_cast<size_t>(l)]);
    // One polyline per lead, points equal to the one before left out.
    line.clear();
    line.push_back(QPoint(0, TruncPx(data->Sample(l, pos) * ppc + y0)));
    for (int32_t k = 1; k < n; ++k) {
      const QPoint pt(TruncPx(k * pps), TruncPx(data->Sample(l, pos + k) * ppc + y0));
      if (pt != line.back()) line.push_back(pt);
    }
    if (line.size() == 1)
      p.drawPoint(line.front());
    else
      p.drawPolyline(line.data(), static_cast<int>(line.size()));
  }
  return true;
}

void TEcgStaticImage::DrawRPicks() {
  IEcgImageData* data = Data();
  if (!data) return;
  const IPhoto cur = data->CurrPhoto();
  if (!cur || !cur->IsCalculated()) return;
  TIntV beats;
  {
    // The beat positions are copied under the snapshot's lock, and that lock is released before
    // the image lock is taken, so the two are never held together.
    TPhotoLock lock(*cur);
    beats = cur->GetChSS().RPos;
  }
  std::scoped_lock lock(FLock);
  QPainter p(&FEcgBmp);
  const double pps = FScale.GetPixelsPerSample();
  for (int32_t b : beats) {
    const int x = static_cast<int>(std::lround(b * pps));
    // The loop ends at the first beat past the right edge; beats after it are not examined.
    if (x >= FEcgBmp.width()) break;
    p.fillRect(x - 1, 9, 3, 3, QColor(128, 0, 0));  // maroon
  }
}

void TEcgStaticImage::HighlightRhthms() {
  IEcgImageData* data = Data();
  const TExamGUIModel* g = Gui();
  if (!data || !g || !g->GetRhythmsEnabled()) return;
  std::scoped_lock lock(FLock);
  const int32_t pos = Position();
  const double pps = FScale.GetPixelsPerSample();
  const TRhythmPointV points = data->RhythmsInRange(pos, pos + VisibleSamples());
  QPainter p(&FEcgBmp);
  for (const TRhythmPoint& r : points)
    DrawRectangle(p, {static_cast<int>(std::lround((r.StartPos - pos) * pps - 20)), 5,
                      static_cast<int>(std::lround((r.EndPos - pos) * pps + 20)), FEcgBmp.height() - 5});
}

// A positive d moves the ECG right, toward earlier samples; a negative d moves it left.
void TEcgStaticImage::EcgbmpToMainbmp(int d) {
  {
    std::scoped_lock lock(FLock);
    std::scoped_lock bmp(FBmpLock);
    const TPxRect area = FEcgRect;
    if (area.IsEmpty()) return;
    MarkDirtyLocked(FMain.rect());
    QPainter p(&FMain);
    // The clip keeps a shifted bitmap from spilling onto the complex panels.
    p.setClipRect(area.ToQRect());
    p.drawImage(area.Left + d, area.Top, FEcgBmp);
    p.end();
    // A shift to the right uncovers a strip at the left edge, which is cleared to paper. Example:
    // d = 40 clears columns Left to Left + 40.
    if (d > 0) ClearBmp(FMain, {area.Left, area.Top, std::min(area.Left + d, area.Right), area.Bottom});
    const int drawnRight = area.Left + d + FEcgBmp.width();
    // Any part of the area right of the copied bitmap is cleared too, as after a shift to the
    // left.
    if (drawnRight < area.Right) ClearBmp(FMain, {std::max(drawnRight, area.Left), area.Top, area.Right, area.Bottom});
  }
  // Called only after both locks are released. An empty area returns earlier and skips this call.
  DrawEcgRepMarker();
}

std::pair<int, int> TEcgStaticImage::DragLimits() const {
  const IEcgImageData* data = FData ? FData : FModelData.get();
  const int32_t len = data ? data->Length() : (FModel ? FModel->GetDataLength() : 0);
  const double pps = FScale.GetPixelsPerSample();
  const int32_t pos = Position();
  // Towards the end: no further than the last screen; an examination shorter than a screen does not
  // move that way at all.
  const int lo = -std::max(0, TruncPx((len - VisibleSamples() - pos) * pps));
  const int hi = std::max(0, TruncPx(pos * pps));
  return {lo, hi};
}

int TEcgStaticImage::DragTo(int x) {
  // A negative drag origin means no drag is in progress, so no shift is applied.
  if (FDragX < 0) return 0;
  const auto [lo, hi] = DragLimits();
  const int d = std::clamp(x - FDragX, lo, hi);
  EcgbmpToMainbmp(d);
  DrawEcgChannelLabels();
  SendRepaintMsg();
  return d;
}

int32_t TEcgStaticImage::EndDrag(int x) {
  // Without a drag or a view model the position stays as it is.
  if (FDragX < 0 || !Gui()) return Position();
  const auto [lo, hi] = DragLimits();
  const int d = std::clamp(x - FDragX, lo, hi);
  FDragX = -1;
  const IEcgImageData* data = FData ? FData : FModelData.get();
  const int32_t len = data ? data->Length() : FModel->GetDataLength();
  const double pps = FScale.GetPixelsPerSample();
  const int32_t upper = std::max(0, len - VisibleSamples() - 1);
  // A drag to a limit lands exactly on the start or the end: the pixels of the shift would lose the
  // last few samples to truncation.
  int32_t pos = Position() - (pps > 0 ? TruncPx(d / pps) : 0);
  if (d == hi && hi > 0) pos = 0;
  if (d == lo && lo < 0) pos = upper;
  pos = std::clamp<int32_t>(pos, 0, upper);
  Gui()->SetEcgPosition(pos);  // resets the image when it changed
  return pos;
}

}  // namespace kv
