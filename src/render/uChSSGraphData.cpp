/*
 * Collects the heart rate, blood pressure, load power, marker and rhythm events of a test and
 * keeps them as chart series and axes. Push and the marker calls only append to a queue under
 * FLock, and they call FWakeUp when the queue goes from empty to non-empty. Drain takes the whole
 * queue and feeds each item through AddRate, AddPressure, AddPower or the marker series, widening
 * the time and value axes as it goes. Clear resets the series, levels and ranges, and
 * ApplySwitches decides which series and axes are visible.
 */
#include "uChSSGraphData.h"

#include <algorithm>
#include <cmath>

#include "uChSSMiddleMaker.h"

namespace kv {

namespace {

constexpr TColor kGreen = 32768, kRed = 255, kBlue = 16711680;
constexpr TColor kPowerColor = 33023;   // R 255, G 128, B 0
constexpr TColor kMarkerColor = 32896;  // olive
constexpr double kSecPerDay = 86400;
constexpr double kInitialRateMax = 100, kInitialPowerMax = 100;

TChartSeries MakeSeries(TChartKind kind, TColor color, int width = 1, int axis = TChSSGraphData::aRate) {
  TChartSeries s;
  s.Kind = kind;
  s.Color = color;
  s.Width = width;
  s.Axis = axis;
  return s;
}

}  // namespace

bool TChSSGraphData::TQueues::Empty() const {
  return Rates.empty() && Pressures.empty() && Powers.empty() && Markers.empty() && Rhythms.empty();
}

void TChSSGraphData::TQueues::Clear() {
  Rates.clear();
  Pressures.clear();
  Powers.clear();
  Markers.clear();
  Rhythms.clear();
}

// Clear and ApplySwitches run after the axes and series are added, so the levels, ranges and
// visibility start in their reset state.
TChSSGraphData::TChSSGraphData() {
  FChart.Axis(aRate).Max = kInitialRateMax;
  TChartAxis power;
  power.Right = true;
  power.Max = kInitialPowerMax;
  power.Color = kPowerColor;
  power.Title = QStringLiteral("Вт");
  FChart.AddAxis(power);

  TChartSeries area = MakeSeries(TChartKind::Area, kPowerColor, 1, aPower);
  // Stairs and StepToEnd on both power series make each load value hold until the next change.
  area.Stairs = area.StepToEnd = true;
  FChart.AddSeries(area);
  FChart.AddSeries(MakeSeries(TChartKind::Line, kGreen, 2));
  TChartSeries threshold = MakeSeries(TChartKind::Level, kRed);
  threshold.Title = QStringLiteral("ЧСС субмакс.");
  FChart.AddSeries(threshold);
  TChartSeries initial = MakeSeries(TChartKind::Level, kGreen);
  initial.Title = QStringLiteral("ЧСС исх.");
  FChart.AddSeries(initial);
  FChart.AddSeries(MakeSeries(TChartKind::Points, kGreen));
  FChart.AddSeries(MakeSeries(TChartKind::Segments, kBlue, 2));
  TChartSeries power_ = MakeSeries(TChartKind::Line, kPowerColor, 2, aPower);
  power_.Stairs = power_.StepToEnd = true;
  FChart.AddSeries(power_);
  FChart.AddSeries(MakeSeries(TChartKind::Points, kMarkerColor));
  TChartSeries rhythms = MakeSeries(TChartKind::Points, kRed);
  rhythms.MarkSize = 3;
  FChart.AddSeries(rhythms);
  Clear();
  ApplySwitches(FSwitches);
}

template <class F>
void TChSSGraphData::Queue(F&& append) {
  // wake is true only for the push that finds the queue empty, so a burst of pushes before the
  // next Drain causes one wake-up. The callback runs after the lock is released.
  bool wake = false;
  {
    std::lock_guard lock(FLock);
    wake = FQueued.Empty();
    append(FQueued);
  }
  if (wake && FWakeUp) FWakeUp();
}

void TChSSGraphData::Push(TChSSPointOld point) {
  Queue([&](TQueues& q) { q.Rates.push_back(point); });
}
void TChSSGraphData::Push(const TArterialPressurePoint& point) {
  Queue([&](TQueues& q) { q.Pressures.push_back(point); });
}
void TChSSGraphData::Push(const TPowerPoint& point) {
  Queue([&](TQueues& q) { q.Powers.push_back(point); });
}
void TChSSGraphData::PushMarker(TDateTime time) {
  Queue([&](TQueues& q) { q.Markers.push_back(time); });
}
void TChSSGraphData::PushRhythm(TDateTime time) {
  Queue([&](TQueues& q) { q.Rhythms.push_back(time); });
}
void TChSSGraphData::Push(const TChSSPointArrOld& points) {
  Queue([&](TQueues& q) { q.Rates.insert(q.Rates.end(), points.begin(), points.end()); });
}
void TChSSGraphData::Push(const TArterialPressurePointV& points) {
  Queue([&](TQueues& q) { q.Pressures.insert(q.Pressures.end(), points.begin(), points.end()); });
}
void TChSSGraphData::Push(const TPowerPointV& points) {
  Queue([&](TQueues& q) { q.Powers.insert(q.Powers.end(), points.begin(), points.end()); });
}

// The queues are swapped under the lock and processed outside it, so pushes can go on while the
// chart is updated. It returns false when nothing was queued.
bool TChSSGraphData::Drain() {
  {
    std::lock_guard lock(FLock);
    if (FQueued.Empty()) return false;
    std::swap(FQueued, FDraining);
  }
  for (const auto& p : FDraining.Rates) AddRate(p);
  for (const auto& p : FDraining.Pressures) AddPressure(p);
  for (const auto& p : FDraining.Powers) AddPower(p);
  for (const TDateTime t : FDraining.Markers) {
    // TDateTime counts days, so times are multiplied by 86400 to get seconds: 0.5 becomes 43200.
    FChart.Series(sMarkers).Add(t * kSecPerDay, kMarkerHeight);
    WidenTime(t * kSecPerDay);
  }
  for (const TDateTime t : FDraining.Rhythms) {
    FChart.Series(sRhythms).Add(t * kSecPerDay, kRhythmHeight);
    WidenTime(t * kSecPerDay);
  }
  // clear keeps the vectors' capacity, and the next swap hands them back to the queue.
  FDraining.Clear();
  return true;
}

void TChSSGraphData::AddRate(TChSSPointOld point) {
  const double t = point.GetSec(), v = point.GetChSS();
  TChartSeries& rates = FChart.Series(sHeartRate);
  rates.Add(t, v);
  TChartSeries& current = FChart.Series(sCurrent);
  // The current-rate series holds a single point, the latest rate, which is replaced in place
  // after it is first added.
  if (current.Points.empty())
    current.Add(t, v, QStringLiteral("ЧСС"));
  else
    current.Points[0] = {t, v};
  // The initial level is computed once, when the rate series reaches exactly kInitialLevelPoints
  // points, from those rates rounded to whole counts. It changes again only after Clear empties
  // the series.
  if (rates.Points.size() == kInitialLevelPoints) {
    TSmintV first;
    for (const auto& p : rates.Points) first.push_back(static_cast<int16_t>(std::lround(p.V)));
    FInitialLevel = TChSSMiddleMaker::GetExtMiddleSum(first, 3);
    FInitialLevelSet = true;
    SetLevel(sInitialLevel, FInitialLevel);
  }
  WidenTime(t);
  WidenRate(v);
}

void TChSSGraphData::AddPressure(const TArterialPressurePoint& point) {
  const double t = point.Time * kSecPerDay;
  QString label = QString::asprintf("%d/%d", point.Systolic, point.Diastolic);
  // Only the first reading after Clear gets the leading prefix; FPressureCount is used for nothing
  // else here.
  if (FPressureCount++ == 0) label.prepend(QStringLiteral(".   "));
  TChartSeries& s = FChart.Series(sPressure);
  // Each reading becomes two points at the same time: the systolic one carries the label and the
  // diastolic one a blank.
  s.Add(t, point.Systolic, label);
  s.Add(t, point.Diastolic, QStringLiteral(" "));
  WidenTime(t);
  WidenRate(std::max(point.Systolic, point.Diastolic));
}

void TChSSGraphData::AddPower(const TPowerPoint& point) {
  const double t = point.Time * kSecPerDay, v = point.Power;
  WidenTime(t);
  TChartSeries& line = FChart.Series(sPower);
  auto& pts = line.Points;
  if (pts.empty()) {
    FLoadEnd.reset();
  } else {
    // The latest stored point earlier than t decides. An unchanged power is not stored, so only
    // changes make new steps, and a drop from a positive power to zero records t as FLoadEnd. The
    // time range was already widened, even when the point is skipped.
    auto before = std::find_if(pts.rbegin(), pts.rend(), [&](const TChartPoint& p) { return p.T < t; });
    if (before != pts.rend()) {
      if (before->V == v) return;
      if (v == 0 && before->V > 0) FLoadEnd = t;
    }
  }
  line.Add(t, v, point.Power == 0 ? QStringLiteral(" ") : QString::asprintf("%d Вт", point.Power));
  FChart.Series(sPowerArea).Add(t, v);
  WidenPower(v);
}

void TChSSGraphData::WidenTime(double t) {
  FTimeMin = FTimeMin ? std::min(*FTimeMin, t) : t;
  FTimeMax = FTimeMax ? std::max(*FTimeMax, t) : t;
  FChart.SetTimeRange(*FTimeMin, *FTimeMax + kTimeMargin);
}

void TChSSGraphData::WidenRate(double v) {
  double& max = FChart.Axis(aRate).Max;
  while (max < std::min(v, double(kRateAxisCap))) max += kValueStep;
}

void TChSSGraphData::WidenPower(double v) {
  double& max = FChart.Axis(aPower).Max;
  // The power axis maximum grows in one computation by the whole number of kValueStep steps that
  // brings it to v or above, with no cap.
  if (max < v) max += std::ceil((v - max) / kValueStep) * kValueStep;
}

// A level series is one point at time 0 holding the level value; it replaces whatever was there.
void TChSSGraphData::SetLevel(TSeriesId id, int value) {
  auto& pts = FChart.Series(id).Points;
  pts.assign(1, {0, double(value)});
}

void TChSSGraphData::Clear() {
  {
    std::lock_guard lock(FLock);
    // Items pushed before this call are dropped without being drawn.
    FQueued.Clear();
  }
  for (int i = 0; i < sCount; ++i) FChart.Series(i).Clear();
  FMaxLevel = FInitialLevel = kDefaultLevel;
  FInitialLevelSet = false;
  SetLevel(sThreshold, FMaxLevel);
  SetLevel(sInitialLevel, FInitialLevel);
  FTimeMin.reset();
  FTimeMax.reset();
  FLoadEnd.reset();
  FPressureCount = 0;
  // The range starts with a small non-zero width before any point sets it.
  FChart.SetTimeRange(0, 0.001);
  FChart.Axis(aRate).Max = kInitialRateMax;
  FChart.Axis(aPower).Max = kInitialPowerMax;
}

void TChSSGraphData::ClearMarkers() { FChart.Series(sMarkers).Clear(); }
void TChSSGraphData::ClearRhythms() { FChart.Series(sRhythms).Clear(); }

void TChSSGraphData::SetMaxLevel(int threshold) {
  FMaxLevel = threshold;
  SetLevel(sThreshold, threshold);
  // The rate axis also widens so the threshold line stays within it.
  WidenRate(threshold);
}

void TChSSGraphData::SetCurrTimeMarkerVisible(bool on) {
  FCurrVisible = on;
  ApplySwitches(FSwitches);
}

// The panel switch gates the levels, pressure and power. The current-rate point follows both the
// heart-rate switch and SetCurrTimeMarkerVisible. The power area is hidden while recording,
// markers show for either the marker or the resting switch, and the power axis follows the power
// line.
void TChSSGraphData::ApplySwitches(const TChSSGraphSwitches& sw) {
  FSwitches = sw;
  const bool panel = sw.PanelShown;
  FChart.Series(sHeartRate).Visible = sw.HeartRate;
  FChart.Series(sThreshold).Visible = sw.HeartRate && panel;
  FChart.Series(sInitialLevel).Visible = sw.HeartRate && panel;
  FChart.Series(sCurrent).Visible = sw.HeartRate && FCurrVisible;
  FChart.Series(sPressure).Visible = sw.Pressure && panel;
  FChart.Series(sPower).Visible = sw.Power && panel;
  FChart.Series(sPowerArea).Visible = sw.Power && panel && !sw.Recording;
  FChart.Series(sMarkers).Visible = sw.Markers || sw.Resting;
  FChart.Series(sRhythms).Visible = sw.Rhythms;
  FChart.Axis(aPower).Visible = FChart.Series(sPower).Visible;
  FChart.SetTimeAxisVisible(panel);
}

// Converts the heart-rate series back to old-style points, rounding the rate and the seconds to
// integers. out is resized to the series' length, so its earlier contents are replaced.
void TChSSGraphData::ToArr(TChSSPointArrOld& out) const {
  const auto& pts = FChart.Series(sHeartRate).Points;
  out.resize(pts.size());
  for (size_t i = 0; i < pts.size(); ++i)
    out[i] =
        CreateChSSPointOld(static_cast<int>(std::lround(pts[i].V)), static_cast<int>(std::lround(pts[i].T)));
}

}  // namespace kv
