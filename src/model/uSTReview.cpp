/*
 * Turns the stage snapshots into what the ST review shows: one value cell per lead and stage, its
 * text, the stage headers and labels, and the data of one lead's bar chart. STCell is the single
 * source of values and alarm flags; FirstAlarmCell and BuildSTChart both read through it. The
 * options come from TSTViewOpts::FromConfig. The chart puts a stage's bars at 4k (J) and 4k+1 (I),
 * or at k alone, and StageAt and GroupSpan map bottom-axis positions back to stages by the same
 * layout.
 */
#include "uSTReview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kv_config.h"
#include "kv_datetime.h"

namespace kv {

// Without a configuration, ShowJ and RelativeAnalysis keep their false defaults.
TSTViewOpts TSTViewOpts::FromConfig(bool relativeView) {
  TSTViewOpts o;
  if (const TKVConfig* c = gKVConfig) {
    o.ShowJ = c->ShowStPointJ;
    o.RelativeAnalysis = c->UseRelativeStAnalysis;
  }
  o.RelativeView = relativeView;
  o.Alarm = TSTAlarmOpts::FromConfig();
  return o;
}

TSTCell STCell(const TPhotoList& photos, int stage, int lead, const TSTViewOpts& o) {
  const IPhoto& first = photos.First();
  const IPhoto& photo = photos.Get(stage);
  const TSTProperty st = photo->GetSTProperty(o.RelativeView ? first.get() : nullptr, lead);
  TSTCell c;
  c.StI = st.StI;
  c.StJ = st.StJ;
  // With the relative analysis, every stage after the first is judged against the first snapshot;
  // otherwise each snapshot is judged alone.
  c.Alarm = o.RelativeAnalysis ? photo->GetAlarmState(first.get(), lead, stage != 0, o.Alarm)
                               : photo->GetAlarmState(nullptr, lead, false, o.Alarm);
  return c;
}

std::string FormatSTCell(const TSTCell& cell, bool showJ) {
  char buf[64];
  // Adding 0.0 turns a negative zero into a plain one.
  if (showJ)
    std::snprintf(buf, sizeof buf, "%.1f %.1f", cell.StJ + 0.0, cell.StI + 0.0);
  else
    std::snprintf(buf, sizeof buf, "%.1f", cell.StI + 0.0);
  return buf;
}

std::string StageColumnHeader(const TPhotoList& photos, int stage) {
  return std::to_string(photos.Get(stage)->GetPower()) + " Вт";
}

void FirstAlarmCell(const TPhotoList& photos, int leadCount, const TSTViewOpts& o, int& lead, int& stage) {
  // Leads are the outer loop, so the search goes row by row.
  for (int l = 0; l < leadCount; ++l)
    for (int s = 0; s < photos.Count(); ++s)
      if (STCell(photos, s, l, o).Alarm != 0) {
        lead = l;
        stage = s;
        return;
      }
  lead = 0;
  stage = 0;
}

std::string StageBarLabel(const TPhotoList& photos, int stage) {
  // The step time is scaled by 86400 into whole seconds: 0.0015 gives 130 s, shown as "2:10"; 65 s
  // gives "1:5".
  const int64_t secs = std::llround(photos.GetStepTimeSinceBeg(stage) * 86400.0);
  const int32_t power = photos.Get(stage)->GetPower();
  return std::to_string(secs / 60) + ":" + std::to_string(secs % 60) + "\n" +
         (power < 26 ? std::string("ЭКГ") : std::to_string(power) + " Вт");
}

int TSTChartData::StageAt(double x) const {
  // With two bars per stage, the stage count is half the bars.
  const int stages = BarsPerStage == 2 ? static_cast<int>(Bars.size()) / 2 : static_cast<int>(Bars.size());
  for (int s = 0; s < stages; ++s) {
    double from = 0, to = 0;
    GroupSpan(s, from, to);
    if (x >= from && x <= to) return s;
  }
  return -1;
}

void TSTChartData::GroupSpan(int stage, double& from, double& to) const {
  if (BarsPerStage == 2) {
    from = 4.0 * stage - 0.5;
    to = 4.0 * stage + 1.5;
  } else {
    from = stage - 0.4;
    to = stage + 0.4;
  }
}

TSTChartData BuildSTChart(const TPhotoList& photos, int lead, const TSTViewOpts& o) {
  TSTChartData d;
  d.Title = o.ShowJ ? "Смещение j, i" : "Смещение i";
  d.BarsPerStage = o.ShowJ ? 2 : 1;
  const int n = photos.Count();
  for (int k = 0; k < n; ++k) {
    const TSTCell c = STCell(photos, k, lead, o);
    const std::string label = StageBarLabel(photos, k);
    if (o.ShowJ) {
      d.Bars.push_back({4.0 * k, c.StJ, (c.Alarm & kStAlarmJ) != 0, true, k, {}});
      d.Bars.push_back({4.0 * k + 1, c.StI, (c.Alarm & kStAlarmI) != 0, false, k, label});
    } else {
      d.Bars.push_back({static_cast<double>(k), c.StI, (c.Alarm & kStAlarmI) != 0, false, k, label});
    }
  }
  // The corridor: J lower, J upper, I lower, I upper.
  const IPhoto& first = photos.First();
  double jl = 0, ju = 0, il = 0, iu = 0;
  if (o.RelativeAnalysis) {
    const TSTAlarmLevels lv = first->GetAlarmLevels(o.RelativeView ? nullptr : first.get(), lead, o.Alarm);
    jl = lv.JLower;
    ju = lv.JUpper;
    il = lv.ILower;
    iu = lv.IUpper;
  } else {
    const TSTProperty ref = o.RelativeView ? first->GetSTProperty(nullptr, lead) : TSTProperty{};
    // The limits times 10 become tenths of a millivolt; in the relative view the first stage's ST
    // is subtracted. StTop 0.2 with a first-stage StJ of 1.0 gives ju = 1.
    jl = -o.Alarm.StDown * 10 - ref.StJ;
    ju = o.Alarm.StTop * 10 - ref.StJ;
    il = -o.Alarm.StShift * 10 - ref.StI;
    iu = o.Alarm.StShift * 10 - ref.StI;
  }
  d.Lines = {{jl, true, o.Alarm.JDownEnable}, {ju, true, o.Alarm.JUpEnable},
             {il, false, o.Alarm.IDownEnable}, {iu, false, o.Alarm.IUpEnable}};
  // Starting the range at 0 keeps the axis base inside it.
  double lo = 0, hi = 0;  // bars stand on 0
  for (const TSTBar& b : d.Bars) {
    lo = std::min(lo, b.Value);
    hi = std::max(hi, b.Value);
  }
  for (const TSTCorridorLine& l : d.Lines)
    if (l.Visible) {
      lo = std::min(lo, l.Value);
      hi = std::max(hi, l.Value);
    }
  // A flat range (all values 0) becomes 0..1, padded to -0.02..1.02.
  if (hi - lo < 1e-9) hi = lo + 1;
  const double pad = (hi - lo) / 50;
  d.AxisMin = lo - pad;
  d.AxisMax = hi + pad;
  if (o.ShowJ) {
    // For three stages this is -1.5..10.5, one unit beyond the group spans at both ends.
    d.XMin = -1.5;
    d.XMax = 4.0 * (n - 1) + 2.5;
  } else {
    d.XMin = -0.7;
    d.XMax = n - 1 + 0.7;
  }
  return d;
}

}  // namespace kv
