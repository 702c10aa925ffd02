#include "uEcgLiveImage.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "kv_dbg_utils.h"
#include "kv_format.h"
#include "kv_utils.h"
#include "uBkThread.h"
#include "uDataFlowTracker.h"

namespace kv {

TEcgLiveImage::TEcgLiveImage(double dpi) : TEcgImage(dpi) { RecreateRingLocked(); }

void TEcgLiveImage::RecreateRingLocked() {
  // The screen width at 5 mm/s plus one block, in whole blocks.
  const double pps5 = 5 * FScale.GetPixelsPerMM() / kSamplesPerSecond;
  int n = pps5 > 0 ? static_cast<int>(std::ceil(std::max(FWidth, 1) / pps5)) : kBlock;
  n = (n + kBlock - 1) / kBlock * kBlock + kBlock;
  if (FRing && FRing->GetXDim() == n) return;
  auto ring = std::make_unique<TLoopedSmMatrix>(kLeadCount12, n);
  // The recent ECG stays for the picture of the new size.
  if (FRing && FRing->GetCount() > 0) {
    TSmintM recent;
    FRing->GetLastData(recent, std::min(FRing->GetCount(), n));
    ring->Append(recent);
  }
  FRing = std::move(ring);
  FDrawnUpTo = FRing->GetWritePos();
  FHaveLast = false;
}

void TEcgLiveImage::Reset() {
  std::scoped_lock lock(FLock);
  ResetLocked();
  RecreateRingLocked();
  // The paper is there from the start, before the first samples arrive.
  std::scoped_lock bmp(FBmpLock);
  ClearBmp(FMain, {0, 0, FMain.width(), FMain.height()});
  MarkDirtyLocked(FMain.rect());
  const TPxRect area = FEcgRect;
  if (FView.Bound && area.Width() > 0 && area.Height() > 0) {
    // The same leads at another speed, gain, grid or size: the recent ECG is drawn again at once at
    // the new scale, behind the sweep. A new size starts the sweep again at the left edge; other
    // leads start again with a cleared picture (at their first block).
    if (FView.EcgViewIdx == FDrawnGroup) {
      if (FEcgBmp.width() != area.Width() || FEcgBmp.height() != area.Height()) {
        FEcgBmp = QImage(area.Width(), area.Height(), QImage::Format_RGB32);
        FX = 0;
        FHaveLastBox = false;
      }
      DrawRecentLocked();
    }
    DrawLabelsLocked();
  }
  FNextPanelsTick = 0;
  // Without ECG no block comes to draw the panels again: they say so at once.
  if (FSignalLost && FView.ExamType == 1) DrawPicksLocked(FRefPhoto, FCurPhoto);
}

TColor TEcgLiveImage::TraceColorLocked() const {
  // A stress test before its initial snapshot: the initial-complex colour, made dark (or light)
  // enough to read on the paper.
  return FView.ExamType == 1 && !FRefPhoto ? ReadableOn(FColors.FirstMediane, FColors.EcgBack) : FColors.CurrMediane;
}

void TEcgLiveImage::DrawRecentLocked() {
  // What was drawn already, up to the drawn-up-to index; newer samples follow with the next block.
  const int cap = FRing->GetXDim();
  const int end = FDrawnUpTo;
  const int pending = ((FRing->GetWritePos() - end) % cap + cap) % cap;
  const int count = FRing->GetCount() - pending;
  FHaveLast = count > 0;
  if (FHaveLast)
    for (int l = 0; l < kLeadCount12; ++l) FLast[static_cast<size_t>(l)] = FRing->GetData(l, end - 1);
  const TPxRect area = FEcgRect;
  const int width = area.Width();
  const double pps = FScale.GetPixelsPerSample(), ppc = FScale.GetPixelsPerCount();
  if (pps <= 0 || width <= 0) return;
  if (FX >= width) FX = std::fmod(FX, width);
  // A screen less the band that the next blocks erase ahead of the sweep, ending at the sweep.
  const int n = std::min(count, static_cast<int>(std::floor(width / pps)) - 2 * kBlock);
  if (n < 2) return;
  double start = FX - n * pps;
  if (start < 0) start += width;
  QPainter p(&FMain);
  p.setPen(QPen(BgrToColor(TraceColorLocked()), 1, Qt::SolidLine));
  const int right = area.Right - 1;
  // Column by column: the samples that fall on one pixel column make one vertical stroke, joined to
  // the column before, so that a slow speed costs one stroke per column rather than per sample.
  for (int l = 0; l < LeadCount(); ++l) {
    if (!IsLeadShown(l)) continue;
    const double y0 = std::lround(area.Height() * FLeadCenters[static_cast<size_t>(l)]) + area.Top;
    int colX = 0, yMin = 0, yMax = 0, yFirst = 0, yLast = 0;
    bool inColumn = false, joined = false;
    QPoint prevEnd;
    const auto flush = [&] {
      if (!inColumn) return;
      if (joined && prevEnd != QPoint(colX, yFirst)) p.drawLine(prevEnd, QPoint(colX, yFirst));
      if (yMin == yMax)
        p.drawPoint(colX, yMin);
      else
        p.drawLine(colX, yMin, colX, yMax);
      prevEnd = QPoint(colX, yLast);
      joined = true;
    };
    bool wrapped = false;
    for (int k = 0; k < n; ++k) {
      double px = start + k * pps;
      if (px >= width) {
        px -= width;
        if (!wrapped) {  // on at the left edge: no line across the picture
          flush();
          inColumn = joined = false;
          wrapped = true;
        }
      }
      const int x = std::min(static_cast<int>(std::lround(area.Left + px)), right);
      const int y = static_cast<int>(std::lround(y0 + FRing->GetData(l, end - n + k) * ppc));
      if (inColumn && x == colX) {
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
        yLast = y;
        continue;
      }
      flush();
      colX = x;
      yMin = yMax = yFirst = yLast = y;
      inColumn = true;
    }
    flush();
  }
}

void TEcgLiveImage::SetPhotos(IPhoto reference, IPhoto current) {
  std::scoped_lock lock(FLock);
  FRefPhoto = std::move(reference);
  FCurPhoto = std::move(current);
}

void TEcgLiveImage::SetSignalLost(bool lost) {
  {
    std::scoped_lock lock(FLock);
    FSignalLost = lost;
    FCurPhoto.reset();
    if (FView.ExamType == 1) {
      std::scoped_lock bmp(FBmpLock);
      DrawPicksLocked(FRefPhoto, FCurPhoto);
    }
  }
  SendRepaintMsg();
}

bool TEcgLiveImage::SignalLost() const {
  std::scoped_lock lock(FLock);
  return FSignalLost;
}

void TEcgLiveImage::DrawCallback(void* context, const TSmintM& block, TDateTime time) {
  static_cast<TEcgLiveImage*>(context)->DrawRealDataThreaded(block, time);
}

void TEcgLiveImage::DrawRealDataThreaded(const TSmintM& block, TDateTime time) {
  {
    std::scoped_lock lock(FLock);
    FBlockTime = time;
    FRing->Append(block);
    if (FModel) {
      DrawNewSamplesLocked();
      const uint32_t now = GetTickCount();
      if (FView.ExamType == 1 && now >= FNextPanelsTick) {
        {
          std::scoped_lock bmp(FBmpLock);
          DrawPicksLocked(FRefPhoto, FCurPhoto);
        }
        FNextPanelsTick = now + kPanelsPeriodMs;
      }
    }
  }
  SendRepaintMsg();
}

void TEcgLiveImage::DrawNewSamplesLocked() {
  const int cap = FRing->GetXDim();
  const int write = FRing->GetWritePos();
  const int n = ((write - FDrawnUpTo) % cap + cap) % cap;
  if (n == 0) return;
  const TPxRect area = FEcgRect;
  const int width = area.Width();
  if (width <= 0 || area.Height() <= 0) {
    FDrawnUpTo = write;
    return;
  }
  std::scoped_lock bmp(FBmpLock);
  const int group = FView.EcgViewIdx;
  if (FEcgBmp.width() != width || FEcgBmp.height() != area.Height() || group != FDrawnGroup) {
    FEcgBmp = QImage(width, area.Height(), QImage::Format_RGB32);
    FillRectLocked(FMain, {0, 0, FMain.width(), FMain.height()}, FColors.EcgBack);
    ClearBmp(FMain, area);
    MarkDirtyLocked(FMain.rect());
    FX = 0;
    FNextPanelsTick = 0;
    FDrawnGroup = group;
    FHaveLastBox = false;
  }
  const double pps = FScale.GetPixelsPerSample(), ppc = FScale.GetPixelsPerCount();
  // Erase ahead of the new samples; past the right edge the rest at the left edge.
  const double bandEnd = FX + (n + kBlock) * pps;
  // The band begins after the column of the newest drawn sample: the columns up to there hold the
  // picture already, everything after them was erased by the block before.
  const int from = FHaveLast && FX > 0 ? static_cast<int>(std::lround(FX)) + 1 : 0;
  const TPxRect band{area.Left + from, area.Top, std::min(area.Left + static_cast<int>(std::ceil(bandEnd)) + 1, area.Right),
                   area.Bottom};
  ClearBmp(FMain, band);
  // The new samples join the newest drawn one, a pixel or two before the band.
  MarkDirtyLocked(QRect(QPoint(band.Left - 3, area.Top), QPoint(band.Right, area.Bottom - 1)));
  TPxRect rest{};
  if (bandEnd >= width) {
    rest = {area.Left, area.Top, area.Left + static_cast<int>(std::ceil(bandEnd - width)) + 1, area.Bottom};
    ClearBmp(FMain, rest);
    MarkDirtyLocked(rest.ToQRect());
  }
  if (!FHaveLast) {
    for (int l = 0; l < kLeadCount12; ++l) FLast[static_cast<size_t>(l)] = FRing->GetData(l, FDrawnUpTo);
    FHaveLast = true;
  }
  QPainter p(&FMain);
  p.setPen(QPen(BgrToColor(TraceColorLocked()), 1, Qt::SolidLine));
  const int right = area.Right - 1;
  for (int l = 0; l < LeadCount(); ++l) {
    if (!IsLeadShown(l)) continue;
    const double y0 = std::lround(area.Height() * FLeadCenters[static_cast<size_t>(l)]) + area.Top;
    QPoint prev(std::min(area.Left + static_cast<int>(std::lround(std::max(FX - 1, 0.0))), right),
                static_cast<int>(std::lround(FLast[static_cast<size_t>(l)] * ppc + y0)));
    bool wrapped = false;
    for (int k = 0; k < n; ++k) {
      double px = FX + k * pps;
      bool jump = false;
      if (px >= width) {
        px -= width;
        jump = !wrapped;  // the sweep goes on at the left edge: no line across the picture
        wrapped = true;
      }
      const QPoint pt(std::min(static_cast<int>(std::lround(area.Left + px)), right),
                      static_cast<int>(std::lround(y0 + FRing->GetData(l, FDrawnUpTo + k) * ppc)));
      if (jump)
        p.drawPoint(pt);
      else if (pt != prev)
        p.drawLine(prev, pt);
      prev = pt;
    }
  }
  p.end();
  // The sweep passes the labels: they are written again over the new trace, only where the paper
  // was erased (written over themselves they would grow bold).
  if (band.Left - area.Left <= FLabelZone || bandEnd >= width) {
    QRegion erased(band.ToQRect());
    if (!rest.IsEmpty()) erased += rest.ToQRect();
    DrawLabelsLocked(&erased);
  }
  FDrawnUpTo = write;
  FX += n * pps;
  if (FX >= width) FX = std::fmod(FX, width);
  // The last value of each lead: the newest sample drawn.
  for (int l = 0; l < kLeadCount12; ++l) FLast[static_cast<size_t>(l)] = FRing->GetData(l, write - 1);
  p.begin(&FMain);
  DrawRhythmsLocked(p);
  p.end();
  FDrawnSamples += n;
  TDataFlowTracker::Instance().OnDrawedInc(n);
}

void TEcgLiveImage::DrawRhythmsLocked(QPainter& p) {
  TRhythmPointV points;
  if (!FModel || !FModel->SafeGetLastRhythms(points, 10) || points.empty()) return;
  const double pps = FScale.GetPixelsPerSample();
  if (pps <= 0) return;
  const int w = FMain.width(), h = FMain.height();
  const TDateTime span = PositionToTime(static_cast<int32_t>(std::lround(w / pps)));
  for (const TRhythmPoint& r : points) {
    const TDateTime endTime = r.Time + PositionToTime(r.EndPos - r.StartPos);
    if (endTime < FBlockTime - span + MSecToTime(1000)) continue;
    if (FHaveLastBox && r.StartPos < FLastBox.EndPos) continue;
    const int64_t ms = static_cast<int64_t>(std::llround((FBlockTime - r.Time) * 86400000.0));
    const int b = static_cast<int>(std::lround(FX - std::lround(pps * static_cast<double>(ms / 2))));
    const TPxRect box = TPxRect{b, 5, b + static_cast<int>(std::lround((r.EndPos - r.StartPos) * pps)), h - 5}.Inflated(30, 0);
    if (FX < box.Right) continue;
    MarkDirtyLocked(FMain.rect());
    DrawRectangle(p, box);
    if (DbgEnabled())
      dbg(Format("Draw rhythm %s [%d..%d], draw pos %d", std::to_string(r.StartPos).c_str(), box.Left, box.Right,
                 static_cast<int>(FX)));
    if (box.Left >= 0) {
      FLastBox = r;
      FHaveLastBox = true;
    } else if (FX < box.Left + w) {
      DrawRectangle(p, box.Inflated(30, 0));
      FLastBox = r;
      FHaveLastBox = true;
    }
  }
}

double TEcgLiveImage::GetSweepX() const {
  std::scoped_lock lock(FLock);
  return FX;
}

int64_t TEcgLiveImage::GetDrawnSamples() const {
  std::scoped_lock lock(FLock);
  return FDrawnSamples;
}

int TEcgLiveImage::GetRingCapacity() const {
  std::scoped_lock lock(FLock);
  return FRing->GetXDim();
}

}  // namespace kv
