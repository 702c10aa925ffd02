#include "uRecognReview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kv_exceptions.h"
#include "kv_log.h"
#include "kv_utils.h"
#include "uRecognition.h"

namespace kv {

namespace {

const char* const kUnit = "src/uRecognControl";

int Round(double v) { return static_cast<int>(std::lround(v)); }

// Fixed label, kind, margin and initial visibility of each review line; entry i becomes FLines[i].
// The margin is the number of pixels left free at the line's far end.
struct TLineDef {
  const char* Label;
  TReviewLineKind Kind;
  int Margin;
  bool Enabled;
};

constexpr TReviewLineKind L = TReviewLineKind::Level;
constexpr TReviewLineKind T = TReviewLineKind::Time;
// Only the entries labelled I, j and i start enabled.
const std::array<TLineDef, kReviewLineCount> kLineDefs{{
    {"P", L, 30, false},  {"Q", L, 40, false},  {"R", L, 12, false},   {"S", L, 22, false},
    {"T", L, 12, false},  {"I", L, 12, true},   {"b", T, 16, false},   {"P", T, 16, false},
    {"PQ", T, 16, false}, {"Q", T, 27, false},  {"R", T, 27, false},   {"j", T, 30, true},
    {"i", T, 30, true},   {"T", T, 16, false},  {"R\"", L, 16, false}, {"S\"", L, 16, false},
    {"R\"", T, 16, false}, {"S\"", T, 16, false},
}};

bool Has(const TWavePoints& p, int32_t wave) { return (p.Flags & wave) != 0; }

}  // namespace

TRecognReview::TRecognReview(TPhotoList& photos) : FPhotos(photos), FScale(RecognAmplScale()) {
  // An empty list is refused here; the lead count and names are taken from the first photo.
  if (photos.IsEmpty())
    throw EAssertionFailed("Количество обследований недостаточно для работы формы!", kUnit, __LINE__);
  FNature = photos.First()->GetNature();
  for (size_t i = 0; i < FLines.size(); ++i) {
    FLines[i].Label = kLineDefs[i].Label;
    FLines[i].Kind = kLineDefs[i].Kind;
    FLines[i].Margin = kLineDefs[i].Margin;
    FLines[i].Enabled = kLineDefs[i].Enabled;
  }
}

void TRecognReview::SetImageSize(int width, int height) {
  // A minimum of 40×90 keeps both scales positive, as the curve uses width − 20 and height − 70
  // pixels.
  FWidth = std::max(width, 40);
  FHeight = std::max(height, 90);
  Prepare();
}

void TRecognReview::Select(int lead, int stage) {
  // Out-of-range indices keep the previous choice; Prepare runs anyway.
  if (lead >= 0 && lead < FNature.LeadCount) FLead = lead;
  if (stage >= 0 && stage < FPhotos.Count()) FStage = stage;
  Prepare();
}

void TRecognReview::SetLineEnabled(int line, bool enabled) {
  // Only visibility changes; a disabled line is skipped by HitLine.
  if (line >= 0 && line < kReviewLineCount) FLines[static_cast<size_t>(line)].Enabled = enabled;
}

std::string TRecognReview::QRSType() const {
  const IPhoto& photo = SelectedPhoto();
  TPhotoLock lock(*photo);
  const auto& letters = photo->GetFrd().Points[static_cast<size_t>(FLead)].QRSType;
  // strnlen stops at the first zero or at the array end, so letters that fill the whole array need
  // no terminator.
  return std::string(letters.data(), strnlen(letters.data(), letters.size()));
}

std::string TRecognReview::ChartHeader() const {
  return "Распределение сегмента ST [отведение - " + FNature.LeadNames[static_cast<size_t>(FLead)] + "]";
}

std::string TRecognReview::ComplexHeader() const {
  return "Усредненный комплекс [отведение - " + FNature.LeadNames[static_cast<size_t>(FLead)] +
         ", мощность " + std::to_string(SelectedPhoto()->GetPower()) + " Вт]";
}

// ---- layout ----

void TRecognReview::Prepare() {
  FCurve.clear();
  FComplex.clear();
  const IPhoto& photo = SelectedPhoto();
  // The curve and complex stay empty, and the lines keep their old positions.
  if (!photo->IsMDataReady()) return;  // not calculated: no complex, no limits
  const TSmintM mdata = photo->GetMData();
  if (static_cast<size_t>(FLead) >= mdata.size() || mdata[static_cast<size_t>(FLead)].empty()) return;
  FComplex = mdata[static_cast<size_t>(FLead)];
  const auto [lo, hi] = std::minmax_element(FComplex.begin(), FComplex.end());
  FMin = *lo;
  FMax = *hi;
  // The values min..max span height − 70 pixels, and a flat complex gets scale 1 to avoid dividing
  // by zero. Example: height 270, range −200..200 gives FYs = 0.5.
  FYs = FMax == FMin ? 1.0 : (FHeight - 70.0) / (FMax - FMin);
  FXs = (FWidth - 20.0) / kComplexLength;
  FCurve.reserve(FComplex.size());
  for (size_t k = 0; k < FComplex.size(); ++k)
    FCurve.push_back({Round(static_cast<double>(k) * FXs + 10), Round((FComplex[k] - FMin) * FYs + 10)});
  PlaceLines();
}

int TRecognReview::MinCurveX() const { return FCurve.empty() ? 0 : FCurve.front().X; }
int TRecognReview::MaxCurveX() const { return FCurve.empty() ? 0 : FCurve.back().X; }

int TRecognReview::CurveIndexOfX(int x) const {
  // Inverse of the curve's x mapping, clamped to a valid sample index; it needs a non-empty
  // complex.
  return std::clamp(Round((x - 10) / FXs), 0, static_cast<int>(FComplex.size()) - 1);
}

int TRecognReview::TimeX(const TWavePoints& p, float t) const {
  // TCenter sits at the image's middle: x = width/2 + (t − TCenter)·kComplexLength·FXs.
  const int x0 = FWidth / 2 - Round(p.TCenter * kComplexLength * FXs);
  // A point read as nonsense still lies over the complex.
  const double x = std::clamp(t * kComplexLength * FXs + x0, -1e6, 1e6);
  return std::clamp(Round(x), MinCurveX(), MaxCurveX());
}

void TRecognReview::SetTimeLineX(int line, int x) {
  TReviewLine& l = FLines[static_cast<size_t>(line)];
  l.P1 = {x, 0};
  // A time line runs from the top down to the height minus its margin.
  l.P2 = {x, FHeight - l.Margin};
}

void TRecognReview::SetLevelLineY(int line, int y) {
  TReviewLine& l = FLines[static_cast<size_t>(line)];
  y = std::clamp(y, 0, FHeight - 1);
  l.P1 = {0, y};
  l.P2 = {FWidth - l.Margin, y};
}

void TRecognReview::PlaceLines() {
  TFRD frd;
  {
    const IPhoto& photo = SelectedPhoto();
    TPhotoLock lock(*photo);
    // The record is copied under the photo lock and then read unlocked.
    frd = photo->GetFrd();
  }
  const TWavePoints& p = frd.Points[static_cast<size_t>(FLead)];
  const TWaveMeasures& m = frd.Measures[static_cast<size_t>(FLead)];
  // The isoline's y on the same mapping as the curve.
  const int yIso = Round((p.Isoline - FMin) * FYs) + 10;
  auto levelY = [&](float a) {
    // An amplitude becomes a pixel offset from the isoline, −a·FYs / (FScale·10). The ±2^20 clamp
    // keeps a nonsense value inside int, and SetLevelLineY then clamps it into the image.
    return static_cast<int>(std::clamp(std::lround(a * FYs / (FScale * -10.0)) + yIso, -1L << 20, 1L << 20));
  };
  SetLevelLineY(kLineAmplP, levelY(m.AmplP));
  SetLevelLineY(kLineAmplQ, levelY(m.AmplQ));
  SetLevelLineY(kLineAmplR, levelY(m.AmplR));
  SetLevelLineY(kLineAmplS, levelY(m.AmplS));
  SetLevelLineY(kLineAmplT, levelY(m.AmplT));
  SetLevelLineY(kLineIsoline, yIso);
  SetLevelLineY(kLineAmplR2, levelY(m.AmplR2));
  SetLevelLineY(kLineAmplS2, levelY(m.AmplS2));
  // P onset is time 0; LinesToPhoto measures every other time from this line.
  SetTimeLineX(kLinePOnset, TimeX(p, 0));
  SetTimeLineX(kLinePEnd, TimeX(p, p.PEnd));
  SetTimeLineX(kLineQRSOnset, TimeX(p, p.QRSOnset));
  SetTimeLineX(kLineQEnd, TimeX(p, p.QEnd));
  SetTimeLineX(kLineREnd, TimeX(p, p.REnd));
  SetTimeLineX(kLineJ, TimeX(p, p.JPoint));
  SetTimeLineX(kLineI, TimeX(p, p.IPoint));
  SetTimeLineX(kLineTEnd, TimeX(p, p.TEnd));
  SetTimeLineX(kLineR2End, TimeX(p, p.R2End));
  SetTimeLineX(kLineS2End, TimeX(p, p.S2End));
}

// ---- writing back ----

void TRecognReview::LinesToPhoto() {
  const IPhoto& photo = SelectedPhoto();
  TFRD frd;
  {
    TPhotoLock lock(*photo);
    frd = photo->GetFrd();
  }
  TWavePoints& p = frd.Points[static_cast<size_t>(FLead)];
  TWaveMeasures& m = frd.Measures[static_cast<size_t>(FLead)];
  // a converts pixels to time units and e converts pixels to amplitude, the inverses of the
  // factors used in PlaceLines.
  const double a = kComplexLength * FXs;
  const double e = FScale * 10.0 / FYs;
  auto x = [&](int line) { return FLines[static_cast<size_t>(line)].P1.X; };
  auto y = [&](int line) { return FLines[static_cast<size_t>(line)].P1.Y; };
  auto len = [&](int from, int to) { return static_cast<float>((x(to) - x(from)) / a); };
  auto at = [&](int line) { return static_cast<float>((x(line) - x(kLinePOnset)) / a); };
  auto ampl = [&](int line) { return static_cast<float>(e * (y(kLineIsoline) - y(line))); };

  m.LenP = len(kLinePOnset, kLinePEnd);
  m.LenPQ = len(kLinePOnset, kLineQRSOnset);
  m.LenQ = len(kLineQRSOnset, kLineQEnd);
  m.LenR = len(kLineQEnd, kLineREnd);
  m.LenS = len(kLineREnd, kLineJ);
  m.LenT = len(kLineI, kLineTEnd);
  m.LenQT = len(kLineQRSOnset, kLineTEnd);

  const float storedSEnd = p.SEnd;
  // TCenter is recovered from the P onset line's distance to the image middle, so the next
  // PlaceLines puts that line back at the same x.
  p.TCenter = static_cast<float>((FWidth / 2 - x(kLinePOnset)) / a);
  p.PEnd = at(kLinePEnd);
  p.QRSOnset = at(kLineQRSOnset);
  p.QEnd = at(kLineQEnd);
  p.REnd = at(kLineREnd);
  // S ends at J unless R' or S' follow.
  p.SEnd = at(kLineJ);
  p.JPoint = at(kLineJ);
  p.IPoint = at(kLineI);
  p.TEnd = at(kLineTEnd);
  // Lines of waves absent from the flags store 0.
  p.R2End = Has(p, kWaveR2) ? at(kLineR2End) : 0.0f;
  p.S2End = Has(p, kWaveS2) ? at(kLineS2End) : 0.0f;
  if (Has(p, kWaveR2) || Has(p, kWaveS2)) {
    // After S come R' and S' before J: S ends where the next wave begins (its stored end, kept
    // between R's end and the next wave's end), and R' and S' are measured from their lines, so
    // that no part of the QRS is counted twice.
    const float next = Has(p, kWaveR2) ? p.R2End : p.S2End;
    // Example: R ends at 0.30, R' at 0.36, stored S end 0.33: S ends at 0.33, LenS = 0.03 and
    // LenR2 = 0.03; a stored 0.40 would be cut to 0.36.
    p.SEnd = std::clamp(storedSEnd, p.REnd, std::max(p.REnd, next));
    m.LenS = Has(p, kWaveS) ? p.SEnd - p.REnd : 0.0f;
    m.LenR2 = Has(p, kWaveR2) ? p.R2End - (Has(p, kWaveS) ? p.SEnd : p.REnd) : 0.0f;
    m.LenS2 = Has(p, kWaveS2) ? p.S2End - (Has(p, kWaveR2) ? p.R2End : p.SEnd) : 0.0f;
  }
  m.LenQRS = gf_Find_QRS_length(p, m);

  // P and R shorter than 0.005 get no amplitude; the other waves follow their flags.
  m.AmplP = m.LenP < 0.005f ? 0.0f : ampl(kLineAmplP);
  m.AmplQ = Has(p, kWaveQ) ? ampl(kLineAmplQ) : 0.0f;
  m.AmplR = m.LenR < 0.005f ? 0.0f : ampl(kLineAmplR);
  m.AmplS = Has(p, kWaveS) ? ampl(kLineAmplS) : 0.0f;
  m.AmplT = Has(p, kWaveT) ? ampl(kLineAmplT) : 0.0f;
  m.AmplR2 = Has(p, kWaveR2) ? ampl(kLineAmplR2) : 0.0f;
  m.AmplS2 = Has(p, kWaveS2) ? ampl(kLineAmplS2) : 0.0f;

  // The isoline goes back from pixels to a sample value, the inverse of yIso in PlaceLines.
  p.Isoline = Round((y(kLineIsoline) - 10) / FYs + FMin);
  m.AmplQRS = QrsSwing(m);
  // The curve under J and I; the lines never leave the complex, so neither does the index.
  auto curveY = [&](int line) { return FCurve[static_cast<size_t>(CurveIndexOfX(x(line)))].Y; };
  // The J and ST amplitudes are read from the curve under their lines, not from any level line.
  m.AmplJ = static_cast<float>(e * (y(kLineIsoline) - curveY(kLineJ)));
  m.AmplST = static_cast<float>(e * (y(kLineIsoline) - curveY(kLineI)));
  // The derived values are recomputed from the edited record before it is stored.
  gf_Find_SPS(frd);
  FindAlpha(frd);
  // The new isoline is this stage's own: the later stages keep their levels and corrections.
  photo->InitFrd(frd);
  // Marks both the review and the photo list as modified.
  MarkChanged();
}

void TRecognReview::MarkChanged() {
  FChanged = true;
  FPhotos.SetModified(true);
}

// ---- moving ----

int TRecognReview::HitLine(int x, int y) const {
  if (!HasComplex()) return -1;
  for (int i = 0; i < kReviewLineCount; ++i) {
    const TReviewLine& l = FLines[static_cast<size_t>(i)];
    if (!l.Enabled) continue;
    // Time lines are hit by x and level lines by y, within 3 pixels; the first enabled line in
    // index order wins.
    const int d = l.Kind == TReviewLineKind::Time ? std::abs(l.P1.X - x) : std::abs(l.P1.Y - y);
    if (d <= 3) return i;
  }
  return -1;
}

bool TRecognReview::MoveJI(int dx) {
  const int xj = FLines[kLineJ].P1.X, xi = FLines[kLineI].P1.X;
  // Both stay over the complex: the step is cut where the first of them would leave it.
  dx = std::clamp(dx, MinCurveX() - std::min(xj, xi), MaxCurveX() - std::max(xj, xi));
  if (dx == 0) return false;
  SetTimeLineX(kLineJ, xj + dx);
  SetTimeLineX(kLineI, xi + dx);
  return true;
}

bool TRecognReview::MoveIsoline(int dy) {
  const int y = FLines[kLineIsoline].P1.Y;
  SetLevelLineY(kLineIsoline, y + dy);
  // True only when the clamp left some movement.
  return FLines[kLineIsoline].P1.Y != y;
}

bool TRecognReview::DragLine(int line, int x, int y) {
  if (!HasComplex() || line < 0 || line >= kReviewLineCount) return false;
  TReviewLine& l = FLines[static_cast<size_t>(line)];
  bool moved = false;
  if (l.Kind == TReviewLineKind::Time) {
    x = std::clamp(x, MinCurveX(), MaxCurveX());
    if (line == kLineJ || line == kLineI) {
      moved = MoveJI(x - l.P1.X);
    } else if (x != l.P1.X) {
      SetTimeLineX(line, x);
      moved = true;
    }
  } else {
    const int before = l.P1.Y;
    SetLevelLineY(line, y);
    moved = l.P1.Y != before;
  }
  // Writes back only after an actual move.
  if (moved) LinesToPhoto();
  return moved;
}

bool TRecognReview::KeyMove(TKey key, bool shift) {
  if (!HasComplex()) return false;
  bool moved = false;
  switch (key) {
    case TKey::Left: moved = MoveJI(shift ? -10 : -2); break;
    case TKey::Right: moved = MoveJI(shift ? 10 : 2); break;
    case TKey::Up: moved = MoveIsoline(shift ? -5 : -1); break;
    case TKey::Down: moved = MoveIsoline(shift ? 5 : 1); break;
  }
  if (moved) LinesToPhoto();
  return moved;
}

// ---- whole list ----

void TRecognReview::ToAutomatic() {
  LogD("Start calculations");
  for (const IPhoto& photo : FPhotos) {
    photo->RecalculateFRD(true);
  }
  LogD("End calculations");
  // The list counts as modified while the review's own edit flag is cleared; Prepare then shows
  // the recalculated lines.
  FPhotos.SetModified(true);
  FChanged = false;
  Prepare();
}

int TRecognReview::Normalize() {
  const IPhoto& first = FPhotos.First();
  std::vector<TSTAlarmLevels> levels;
  // The corridors of each lead come from the first photo, which the loop below leaves alone (it
  // starts at k = 1).
  for (int lead = 0; lead < FNature.LeadCount; ++lead) levels.push_back(first->GetAlarmLevels(first.get(), lead));
  // 0.01 inside the borders; a corridor narrower than 0.02 has only its middle left.
  auto clampInto = [](double v, double lower, double upper) {
    // Example: corridor −0.10..0.10 pulls 0.25 to 0.09; corridor 0.00..0.01 gives 0.005.
    if (upper - lower < 0.02) return (lower + upper) / 2;
    return std::clamp(v, lower + 0.01, upper - 0.01);
  };
  int changed = 0;
  for (int k = 1; k < FPhotos.Count(); ++k) {
    const IPhoto& photo = FPhotos.Get(k);
    if (!photo->IsMDataReady()) continue;
    const TSmintM mdata = photo->GetMData();
    TFRD frd;
    {
      TPhotoLock lock(*photo);
      frd = photo->GetFrd();
    }
    const int changedBefore = changed;
    for (int lead = 0; lead < FNature.LeadCount; ++lead) {
      if (static_cast<size_t>(lead) >= mdata.size() || mdata[static_cast<size_t>(lead)].empty()) continue;
      const TSmintV& complex = mdata[static_cast<size_t>(lead)];
      const TSTAlarmLevels& lv = levels[static_cast<size_t>(lead)];
      TWavePoints& p = frd.Points[static_cast<size_t>(lead)];
      TWaveMeasures& m = frd.Measures[static_cast<size_t>(lead)];
      // The point moves to the sample (within 20 samples of it) whose level is nearest the new
      // value, so that a later move of the line reads about the same level from the curve.
      auto force = [&](float& value, float& point, double lower, double upper, const char* name) {
        const double target = clampInto(value, lower, upper);
        // A value already inside the corridor is left, so it is neither logged nor counted.
        if (target == static_cast<double>(value)) return;
        const int last = static_cast<int>(complex.size()) - 1;
        const int at = std::clamp(TimeToIndex(p, point), 0, last);
        int best = at;
        // Searches ±20 samples for the level nearest the target; on a tie the current point, then
        // the earliest sample, wins.
        for (int i = std::max(0, at - 20); i <= std::min(last, at + 20); ++i)
          if (std::fabs(AmplitudeAtIndex(complex, i, p.Isoline, FScale) - target) <
              std::fabs(AmplitudeAtIndex(complex, best, p.Isoline, FScale) - target))
            best = i;
        LogIF("Нормализация ST: отведение %s, этап %d (%d Вт): %s %.2f -> %.2f, точка %.3f -> %.3f с",
              FNature.LeadNames[static_cast<size_t>(lead)].c_str(), k + 1, photo->GetPower(), name,
              static_cast<double>(value), target, static_cast<double>(point),
              static_cast<double>(IndexToTime(p, best)));
        value = static_cast<float>(target);
        point = IndexToTime(p, best);
        ++changed;
      };
      const float jBefore = p.JPoint;
      force(m.AmplJ, p.JPoint, lv.JLower, lv.JUpper, "J");
      force(m.AmplST, p.IPoint, lv.ILower, lv.IUpper, "I");
      // S end follows a moved J, as LinesToPhoto keeps them equal.
      if (p.JPoint != jBefore) p.SEnd = p.JPoint;
    }
    // Only a photo with a change is written back.
    if (changed != changedBefore) photo->InitFrd(frd);
  }
  if (changed > 0) MarkChanged();
  // Prepare rebuilds the lines of the shown stage from the possibly changed records.
  Prepare();
  return changed;
}

}  // namespace kv
