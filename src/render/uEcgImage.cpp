/*
 * Draws the ECG picture into one RGB32 image with three areas: the ECG strip, the M panel of
 * per-lead complexes at the left, and the C panel of one enlarged complex at the right. FLock
 * guards the scale, the view snapshot and the layout; FBmpLock guards the image and its dirty
 * rectangle. Methods needing both take FLock first. Model changes, size and dpi changes call
 * Reset, which copies the GUI model's state into FView, lays out the areas, resizes the image if
 * needed and marks it all dirty. A painter then collects the changed area with TakeDirtyRect and
 * reads the pixels through Paint or Picture.
 */
#include "uEcgImage.h"

#include <QPainter>
#include <QFontMetrics>
#include <cmath>
#include <optional>
#include <vector>

#include "kv_format.h"
#include "uCECGPainter.h"

namespace kv {

// The scale starts from the configured amplitude scale and the dpi; paper speed and gain are set
// later from the model in OnModelChanged.
TEcgImage::TEcgImage(double dpi)
    : FScale(TEcgDrawOpts::FromConfig().AmplScale, dpi), FDpi(dpi), FColors(TEcgColors::FromConfig()),
      FOpts(TEcgDrawOpts::FromConfig()), FAlarmOpts(TSTAlarmOpts::FromConfig()) {}

TEcgImage::~TEcgImage() {
  // The subscribed callback captures this, so it is removed before the image goes.
  if (FModel) FModel->GetGUIModel().Notifier.Unsubscribe(this);
}

void TEcgImage::AssignModel(TExamModel* model) {
  // The old model is unsubscribed first so that only the current model's changes reach this image.
  if (FModel) FModel->GetGUIModel().Notifier.Unsubscribe(this);
  FModel = model;
  if (FModel) {
    FModel->GetGUIModel().Notifier.Subscribe(this, [this](const void*) { OnModelChanged(); });
    // Called at once so the scale and layout follow the new model without waiting for a change;
    // assigning null only unsubscribes and leaves the layout as it was.
    OnModelChanged();
  }
}

void TEcgImage::OnModelChanged() {
  // Without a GUI model the scale is kept, but Reset still runs and captures an unbound view.
  if (const TExamGUIModel* g = Gui()) {
    std::scoped_lock lock(FLock);
    FScale.InitScaleCoeff(g->GetEcgSpeed(), g->GetEcgAmpl());
  }
  // The inner scope has already released FLock here, and Reset takes it again.
  Reset();
}

void TEcgImage::SetSize(int width, int height) {
  {
    std::scoped_lock lock(FLock);
    // Negative sizes clamp to 0; ResetLocked still gives the image at least 1×1 pixel.
    FWidth = std::max(0, width);
    FHeight = std::max(0, height);
  }
  Reset();
}

void TEcgImage::SetDpi(double dpi) {
  {
    std::scoped_lock lock(FLock);
    FDpi = dpi;
    FScale.InitByCanvas(dpi);
  }
  Reset();
}

// No Reset here: the layout, label zone and image stay as they are until the next Reset.
void TEcgImage::SetDrawOpts(const TEcgDrawOpts& o) {
  std::scoped_lock lock(FLock);
  FOpts = o;
  FScale.SetAmplScale(o.AmplScale);
}

void TEcgImage::Reset() {
  std::scoped_lock lock(FLock);
  ResetLocked();
}

// Drawing reads FView rather than the GUI model, so what it shows changes only when Reset runs.
void TEcgImage::CaptureViewLocked() {
  TView v;
  if (const TExamGUIModel* g = Gui()) {
    v.Bound = true;
    v.Nature = g->GetNature();
    v.ExamType = g->GetExamType();
    v.EcgViewIdx = g->GetEcgViewIdx();
    v.ComplexLead = g->GetCurrCmlxChIdx();
    v.EcgOn = g->GetEcgEnabled();
    v.MOn = g->GetMEnabled();
    v.COn = g->GetCEnabled();
    v.Grid1mm = g->GetGrid1mmEnabled();
    v.Grid5mm = g->GetGrid5mmEnabled();
    for (int l = 0; l < kLeadCount12; ++l) {
      // Leads beyond the nature's lead count stay hidden whatever the GUI model reports.
      v.Shown[static_cast<size_t>(l)] = l < v.Nature.LeadCount && g->IsEcgLeadVisible(l);
      v.MShown[static_cast<size_t>(l)] = l < v.Nature.LeadCount && g->IsMEcgLeadVisible(l);
    }
  } else {
    // Every lead is marked shown, but Bound stays false, so DrawLabelsLocked and DrawPicksLocked
    // draw nothing.
    v.Shown.fill(true);
  }
  FView = v;
}

void TEcgImage::ResetLocked() {
  CaptureViewLocked();
  const double ppm = FScale.GetPixelsPerMM();
  const bool ecgOn = FView.EcgOn;
  FEcgRect = {0, 0, FWidth, FHeight};
  // The M panel is kMPanelMm wide at the left and the C panel kCPanelMm wide at the right, both
  // full height. The ECG area gives up their room only when the ECG itself is on; otherwise the
  // panels lie over it.
  FMRect = {0, 0, TruncPx(ppm * kMPanelMm), FHeight};
  FCRect = {FWidth - TruncPx(ppm * kCPanelMm), 0, FWidth, FHeight};
  if (FView.MOn && ecgOn) FEcgRect.Left = FMRect.Right + 1;
  if (FView.COn && ecgOn) FEcgRect.Right = FCRect.Left - 1;
  // When the panels together are wider than the image, the ECG area collapses to zero width at its
  // left edge.
  if (FEcgRect.Right < FEcgRect.Left) FEcgRect.Right = FEcgRect.Left;
  // Lead centres of the visible leads, evenly spread.
  FLeadCenters.fill(0);
  const int leads = LeadCount();
  int k = 0;
  for (int l = 0; l < leads; ++l) k += IsLeadShown(l) ? 1 : 0;
  for (int l = 0, j = 0; l < leads; ++l)
    if (IsLeadShown(l)) FLeadCenters[static_cast<size_t>(l)] = (j++ + 0.5) / k;
  // The labels' columns at the left of the ECG area: the lead names and the speed and gain.
  const QFontMetrics fm(MakeFont("Arial", 10));
  // The zone is the width of "." plus the wider of "XXX" and the scale text.
  FLabelZone = fm.horizontalAdvance(QStringLiteral(".")) +
               std::max(fm.horizontalAdvance(QStringLiteral("XXX")), fm.horizontalAdvance(QString::fromStdString(ScaleTextLocked())));
  std::scoped_lock bmp(FBmpLock);
  // The image is recreated and filled with the background only when its size changes; otherwise
  // the old pixels stay until they are redrawn.
  if (FMain.width() != FWidth || FMain.height() != FHeight) {
    FMain = QImage(std::max(1, FWidth), std::max(1, FHeight), QImage::Format_RGB32);
    FMain.fill(BgrToColor(FColors.EcgBack));
  }
  // The whole image is reported as changed, since the layout may have moved.
  MarkDirtyLocked(FMain.rect());
}

int TEcgImage::VisibleSamples() const {
  const double pps = FScale.GetPixelsPerSample();
  // The small epsilon keeps floor from losing a whole sample when the quotient falls just below an
  // integer, e.g. 600 px at 1.2 px per sample gives 500.
  return pps > 0 ? static_cast<int>(std::floor(FEcgRect.Width() / pps + 1e-9)) : 0;
}

int TEcgImage::LeadCount() const { return FView.Nature.LeadCount; }

bool TEcgImage::IsLeadShown(int lead) const {
  return lead >= 0 && lead < kLeadCount12 && FView.Shown[static_cast<size_t>(lead)];
}

void TEcgImage::FillRectLocked(QImage& bmp, const TPxRect& rect, TColor color) const {
  // The rectangle is clipped to the image, with Right and Bottom exclusive, and each row is then
  // written directly as 32-bit pixels.
  const TPxRect r = rect.Intersected({0, 0, bmp.width(), bmp.height()});
  if (r.IsEmpty()) return;
  const QRgb c = BgrToColor(color).rgb();
  uchar* const bits = bmp.bits();
  for (int y = r.Top; y < r.Bottom; ++y) {
    auto* row = reinterpret_cast<QRgb*>(bits + y * bmp.bytesPerLine());
    std::fill(row + r.Left, row + r.Right, c);
  }
}

void TEcgImage::ClearBmp(QImage& bmp, const TPxRect& rect) const {
  FillRectLocked(bmp, rect, FColors.EcgBack);
  DrawGrid(bmp, rect);
}

void TEcgImage::DrawGrid(QImage& bmp, const TPxRect& rect, QPoint origin) const {
  // The configured options decide whether any grid is drawn; the view's 1 mm and 5 mm switches
  // then go to gf_DrawGrid.
  if (!FOpts.Show1mmGrid && !FOpts.Show5mmGrid) return;
  const bool on5 = FView.Grid5mm, on1 = FView.Grid1mm;
  gf_DrawGrid(bmp, false, on5 || on1, FColors.Grid1mm, FColors.Grid5mm, rect, on1, false, FScale.GetPixelsPerMM(),
              origin);
}

void TEcgImage::SendRepaintMsg() const {
  // With no repaint callback set this does nothing.
  if (FRepaint) FRepaint();
}

QRect TEcgImage::TakeDirtyRect() {
  std::scoped_lock lock(FBmpLock);
  // The dirty rectangle is clipped to the image and then reset, so each changed area is handed out
  // once.
  const QRect r = FDirty & FMain.rect();
  FDirty = QRect();
  return r;
}

void TEcgImage::Paint(const std::function<void(const QImage&)>& f) const {
  std::scoped_lock lock(FBmpLock);
  // f runs while FBmpLock is held, so the image cannot change while it is being read.
  f(FMain);
}

QImage TEcgImage::Picture() const {
  std::scoped_lock lock(FBmpLock);
  // A deep copy is taken under the lock, so the caller's picture no longer depends on later
  // drawing.
  return FMain.copy();
}

void TEcgImage::DrawEcgChannelLabels() {
  // Same lock order as in ResetLocked: FLock, then FBmpLock.
  std::scoped_lock lock(FLock);
  std::scoped_lock bmp(FBmpLock);
  DrawLabelsLocked();
}

void TEcgImage::DrawLabelsLocked(const QRegion* clip) {
  // Nothing is drawn before a model is bound or while the ECG area has no size.
  if (!FView.Bound || FEcgRect.IsEmpty()) return;
  MarkDirtyLocked(FEcgRect.ToQRect());
  QPainter p(&FMain);
  if (clip != nullptr) p.setClipRegion(*clip);
  p.setFont(MakeFont("Arial", 10));
  p.setPen(BgrToColor(FColors.LeadName));
  p.setBackgroundMode(Qt::TransparentMode);
  const int x = FEcgRect.Left + TextWidth(p, QStringLiteral("."));
  for (int l = 0; l < LeadCount(); ++l) {
    if (!IsLeadShown(l)) continue;
    // The name is placed from the lead's centre fraction, 20 px above the centre line.
    const int y0 = static_cast<int>(std::lround(FEcgRect.Height() * FLeadCenters[static_cast<size_t>(l)])) + FEcgRect.Top;
    TextOut(p, x, y0 - 20, QString::fromStdString(FView.Nature.LeadNames[static_cast<size_t>(l)]));
  }
  // The paper speed and gain in the bottom-left corner, below the last lead.
  TextOut(p, x, FEcgRect.Bottom - TextHeight(p) - 2, QString::fromStdString(ScaleTextLocked()));
}

std::string TEcgImage::ScaleText() const {
  std::scoped_lock lock(FLock);
  return ScaleTextLocked();
}

std::string TEcgImage::ScaleTextLocked() const {
  // Both values are rounded, e.g. speed 25.0 and gain 10.0 give "25 мм/с 10 мм/мВ".
  return Format("%ld мм/с %ld мм/мВ", std::lround(FScale.GetSpeed()), std::lround(FScale.GetAmplitude()));
}

void TEcgImage::DrawEcgRepMarker() {
  std::scoped_lock lock(FLock);
  std::scoped_lock bmp(FBmpLock);
  const double speed = FScale.GetSpeed();
  if (speed <= 0) return;
  // The page length is in samples, e.g. speed 25 gives 3700; a speed of zero or less draws
  // nothing.
  const int page = static_cast<int>(std::lround(92500.0 / speed));
  MarkDirtyLocked(FMain.rect());
  QPainter p(&FMain);
  p.setPen(QPen(Qt::gray, 2));
  const int h = FMain.height();
  // Two brackets are drawn, one at the ECG area's left edge opening right and one a page to the
  // right opening left, each with a corner of 20 px arms at the top and at the bottom.
  for (int i = 0; i < 2; ++i) {
    const int x = FEcgRect.Left + (i == 0 ? 0 : TruncPx(page * FScale.GetPixelsPerSample()));
    const int dir = i == 0 ? 1 : -1;  // the arms open towards the page
    p.drawLine(x, 3, x, 23);
    p.drawLine(x, 3, x + dir * 20, 3);
    p.drawLine(x, h - 3, x, h - 23);
    p.drawLine(x, h - 3, x + dir * 20, h - 3);
  }
}

void TEcgImage::DrawPicks(const IPhoto& reference, const IPhoto& current) {
  std::scoped_lock lock(FLock);
  std::scoped_lock bmp(FBmpLock);
  DrawPicksLocked(reference, current);
}

namespace {

// A photo is drawn only when it is present and calculated.
bool Calculated(const IPhoto& p) { return p && p->IsCalculated(); }

// Where a lost ECG's complex would be: the lead's name and "—" for its ST value.
void DrawNoSignal(QPainter& p, const TPxRect& cell, const std::string& lead, const TEcgColors& colors) {
  const int yc = (cell.Top + cell.Bottom) / 2;
  const int x = cell.Right - 35;
  p.setBackgroundMode(Qt::TransparentMode);
  // The lead name uses a large font in cells at least 180 px tall.
  p.setFont(MakeFont("Arial", cell.Height() < 180 ? 9 : 18));
  p.setPen(BgrToColor(colors.LeadName));
  TextOut(p, x, yc - TextHeight(p) - 5, QString::fromStdString(lead));
  p.setFont(MakeFont("Arial", 9));
  p.setPen(BgrToColor(colors.StValue));
  TextOut(p, x, yc, QStringLiteral("—"));
}

// The scale a cell's width gives its complexes (px per sample, and per count unless they would
// leave the cell); the most pixels per count at which a complex stays in its cell (0: flat).
float WidthScale(const TPxRect& cell) { return static_cast<float>(cell.Width() - 40) / TCECGPainter::kComplexLen; }
float PanelFit(const TDrawDescript& d, int lead) { return TCECGPainter::FitYScale(d, lead); }

// A value of 0 means no limit, so the other value wins; when both are 0 the result is 0.
float MinFit(float a, float b) { return a <= 0 ? b : b <= 0 ? a : std::min(a, b); }

// The vertical scale of a complex panel, in its bottom-left corner: "4,6 мм/мВ".
void DrawPanelScale(QPainter& p, const TPxRect& panel, const TEcgColors& colors, double mmPerMv) {
  // Zero, negative, NaN or infinite gains draw no label.
  if (!(mmPerMv > 0) || !std::isfinite(mmPerMv)) return;
  const bool whole = std::fabs(mmPerMv - std::round(mmPerMv)) < 0.05;
  // Within 0.05 of a whole number the gain shows as an integer, e.g. 4.97 gives "5" and 4.6 gives
  // "4,6" once the dot becomes a comma.
  QString value = whole ? QString::number(std::lround(mmPerMv)) : QString::number(mmPerMv, 'f', 1);
  value.replace(QLatin1Char('.'), QLatin1Char(','));
  p.setBackgroundMode(Qt::TransparentMode);
  p.setFont(MakeFont("Arial", 8));
  p.setPen(BgrToColor(colors.StValue));
  const int descent = QFontMetrics(p.font()).descent();
  p.drawText(panel.Left + 6, panel.Bottom - 4 - descent, value + QStringLiteral(" мм/мВ"));
}

TDrawDescript Describe(const IPhoto& photo, int lead, TColor line, const TEcgColors& colors, const TPxRect& cell) {
  TDrawDescript d;
  // The photo stays locked while its data and Frd are read; a lead beyond the data leaves Values
  // empty.
  TPhotoLock lock(*photo);
  const TSmintM m = photo->GetMData();
  if (static_cast<size_t>(lead) < m.size()) d.Values = m[static_cast<size_t>(lead)];
  d.Frd = photo->GetFrd();
  d.LineColor = line;
  d.TextColor = colors.StValue;
  d.FillColor = colors.StBack;
  d.NameColor = colors.LeadName;
  d.Rect = cell;
  return d;
}

}  // namespace

void TEcgImage::DrawPicksLocked(const IPhoto& reference, const IPhoto& current) {
  // Nothing to draw on before the image has a size.
  if (!FView.Bound || FMain.isNull()) return;
  const bool haveRef = Calculated(reference), haveCur = Calculated(current);
  const TEcgNature& nature = FView.Nature;
  // The panels are marked dirty before drawing, so the painter picks them up even when only the
  // background and grid change.
  if (FView.COn) MarkDirtyLocked(FCRect.ToQRect());
  if (FView.MOn) MarkDirtyLocked(FMRect.ToQRect());
  QPainter p(&FMain);
  auto alarm = [&](int lead) {
    if (!haveRef) return false;
    // Both photos are locked for the alarm check; it runs only when there is a reference to
    // compare with.
    TPhotoLock lockRef(*reference), lockCur(*current);
    return CheckStAlarm(current->GetFrd(), &reference->GetFrd(), lead, FAlarmOpts, FOpts.UseRelativeStAnalysis);
  };
  if (FView.COn) {
    // The painter is ended while ClearBmp writes the panel's pixels directly and draws the grid;
    // begin then resets the painter's settings to their defaults.
    p.end();
    ClearBmp(FMain, FCRect);
    p.begin(&FMain);
    if (haveCur) {
      const int lead = std::clamp(FView.ComplexLead, 0, nature.LeadCount - 1);
      TCECGPainter painter(&p, lead, nature.LeadNames[static_cast<size_t>(lead)], FColors.EcgBack);
      painter.SetAlarmColor(FColors.Alarm);
      painter.SetShowStPointJ(FOpts.ShowStPointJ);
      // The reference is added first, so the current complex is drawn over it and is the last
      // source, whose scale is shown.
      if (haveRef) painter.AddSource(Describe(reference, lead, FColors.FirstMediane, FColors, FCRect));
      TDrawDescript cur = Describe(current, lead, FColors.CurrMediane, FColors, FCRect);
      cur.Alarm = alarm(lead);
      painter.AddSource(cur);
      float fit = 0;
      // The panel scale is the tightest fit among the sources, or 0 when none of them limits it.
      for (const TDrawDescript& d : painter.Sources()) fit = MinFit(fit, PanelFit(d, lead));
      const float scale = PanelScaleLocked(fit, WidthScale(FCRect));
      painter.SetMaxYScale(scale);
      painter.Draw();
      DrawPanelScale(p, FCRect, FColors, PanelMmPerMv(painter.Sources().back().YScale));
    } else if (FSignalLost) {
      const int lead = std::clamp(FView.ComplexLead, 0, nature.LeadCount - 1);
      DrawNoSignal(p, FCRect, nature.LeadNames[static_cast<size_t>(lead)], FColors);
    }
    p.setPen(Qt::green);
    // A green line marks the C panel's left edge.
    p.drawLine(FCRect.Left, FCRect.Top, FCRect.Left, FCRect.Bottom - 1);
  }
  if (FView.MOn) {
    p.end();
    ClearBmp(FMain, FMRect);
    p.begin(&FMain);
    // When the signal is lost the cells are still laid out, and each one gets its lead name and a
    // dash.
    if (haveCur || FSignalLost) {
      int k = 0;
      for (int l = 0; l < nature.LeadCount; ++l) k += FView.MShown[static_cast<size_t>(l)] ? 1 : 0;
      const int colW = FMRect.Width() / 2;
      // Reference complexes go in the left column and current ones in the right; shown leads share
      // the height equally, e.g. 600 px for 4 leads gives 150 px rows. Cells are inset 5 px on
      // each side.
      const int rowH = k > 0 ? FMRect.Height() / k : 0;
      // The cells first: all the complexes of the panel share one vertical scale, the one at which
      // the tallest of them still fits its cell, so that their amplitudes compare.
      struct TCell {
        int Lead;
        std::optional<TDrawDescript> Ref, Cur;
        TPxRect Right;
      };
      std::vector<TCell> cells;
      float fitAll = 0;
      const auto fit = [&](const TDrawDescript& d, int lead) { fitAll = MinFit(fitAll, PanelFit(d, lead)); };
      for (int l = 0, row = 0; l < nature.LeadCount && k > 0; ++l) {
        if (!FView.MShown[static_cast<size_t>(l)]) continue;
        const int top = FMRect.Top + row++ * rowH;
        const TPxRect left{FMRect.Left + 5, top, FMRect.Left + colW - 5, top + rowH};
        const TPxRect right{FMRect.Left + colW + 5, top, FMRect.Left + 2 * colW - 5, top + rowH};
        TCell c{l, std::nullopt, std::nullopt, right};
        if (haveRef) {
          c.Ref = Describe(reference, l, FColors.CurrMediane, FColors, left);
          fit(*c.Ref, l);
        }
        if (haveCur) {
          c.Cur = Describe(current, l, FColors.CurrMediane, FColors, right);
          c.Cur->Alarm = alarm(l);
          fit(*c.Cur, l);
        }
        cells.push_back(std::move(c));
      }
      // The right-hand cells all share one width, so the first cell's width scale stands for all
      // of them; with no cells, 0 goes through PanelScaleLocked unchanged.
      const float scale = PanelScaleLocked(fitAll, cells.empty() ? 0 : WidthScale(cells.front().Right));
      for (const TCell& c : cells) {
        const std::string& name = nature.LeadNames[static_cast<size_t>(c.Lead)];
        // Each complex gets its own painter, so each is drawn within its own cell at the shared
        // scale.
        for (const std::optional<TDrawDescript>* d : {&c.Ref, &c.Cur}) {
          if (!*d) continue;
          TCECGPainter painter(&p, c.Lead, name, FColors.EcgBack);
          painter.SetAlarmColor(FColors.Alarm);
          painter.SetShowStPointJ(FOpts.ShowStPointJ);
          painter.SetMaxYScale(scale);
          painter.AddSource(**d);
          painter.Draw();
        }
        if (!c.Cur) DrawNoSignal(p, c.Right, name, FColors);
      }
      // Kept for MPanelMmPerMv; it is 0 when the scale is 0, and no label is drawn.
      FMPanelMmPerMv = PanelMmPerMv(scale);
      if (scale > 0) DrawPanelScale(p, FMRect, FColors, FMPanelMmPerMv);
    }
    p.setPen(Qt::green);
    p.drawLine(FMRect.Right - 1, FMRect.Top, FMRect.Right - 1, FMRect.Bottom - 1);
  }
}

double TEcgImage::MPanelMmPerMv() const {
  std::scoped_lock lock(FLock);
  return FMPanelMmPerMv;
}

float TEcgImage::PanelScaleLocked(float fit, float width) const {
  // The width scale is used when nothing limits the height or the fit is not below it. Otherwise,
  // e.g. with fit 3.2 and 0.4 px per count at 1 mm/mV, the steps give 8, 6, 4 and then 3.0, the
  // first that fits, i.e. 7.5 mm/mV. When even 0.5 mm/mV is too tall, fit itself is used.
  if (fit <= 0 || fit >= width) return width;
  // Lowered, the scale steps down to a round gain, so that it reads well and does not change with
  // every small change of the complexes.
  static constexpr double kSteps[] = {20, 15, 10, 7.5, 5, 4, 3, 2.5, 2, 1.5, 1, 0.5};
  const double pxPerMm = FScale.GetPixelsPerMM() * FOpts.AmplScale;  // px per count at 1 mm/mV
  if (pxPerMm <= 0) return fit;
  for (double mm : kSteps)
    if (mm * pxPerMm <= fit) return static_cast<float>(mm * pxPerMm);
  return fit;
}

double TEcgImage::PanelMmPerMv(float yScale) const {
  const double ppm = FScale.GetPixelsPerMM();
  // This is the inverse of the stepping above, e.g. 3.0 / 0.4 = 7.5 mm/mV; it gives 0 when the
  // scale or the options are missing.
  return ppm > 0 && FOpts.AmplScale > 0 ? yScale / (FOpts.AmplScale * ppm) : 0;
}

// The ECG area is checked first. A left press there starts a drag only on a stored recording. A
// right press opens the lead-group editor unless nehb mode is on. On the panels only right presses
// count: the C panel chooses a lead, and the M panel opens its editor outside nehb mode.
TEcgImage::EPress TEcgImage::ClassifyPress(bool leftButton, int x, int y) const {
  const TExamGUIModel* g = Gui();
  if (!g) return EPress::None;
  const bool nehb = g->GetIsNehbMode();
  if (g->GetEcgEnabled() && FEcgRect.Contains(x, y)) {
    if (leftButton) return g->GetIsRealTime() ? EPress::None : EPress::StartDrag;
    return nehb ? EPress::None : EPress::LeadGroupEditor;
  }
  if (!leftButton && g->GetCEnabled() && FCRect.Contains(x, y)) return EPress::LeadChooser;
  if (!leftButton && g->GetMEnabled() && FMRect.Contains(x, y)) return nehb ? EPress::None : EPress::MLeadGroupEditor;
  return EPress::None;
}

}  // namespace kv
