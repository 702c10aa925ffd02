#pragma once
// The ST values of the stage snapshots as the recognition review shows them: the grid of every
// lead at every stage and the bar chart of one lead over the stages with the alarm corridor.
// Values are tenths of a millivolt.
#include <cstdint>
#include <string>
#include <vector>

#include "uPhoto.h"

namespace kv {

struct TSTViewOpts {
  bool ShowJ = false;             // "SHOW_ST_POINT_J": J and I, otherwise I only
  bool RelativeAnalysis = false;  // "USE_RELATIVE_ST_ANALYSIS"
  bool RelativeView = false;      // values relative to the first stage
  TSTAlarmOpts Alarm;
  // The configuration's switches and limits with the given view.
  static TSTViewOpts FromConfig(bool relativeView);
};

struct TSTCell {
  double StI = 0, StJ = 0;
  int32_t Alarm = 0;  // kStAlarmJ | kStAlarmI
};

// ST of one lead at one stage, relative to the first stage when the view is relative, and its
// alarm state (against the first stage with the relative analysis).
TSTCell STCell(const TPhotoList& photos, int stage, int lead, const TSTViewOpts& o);
// "%.1f %.1f" (J and I) or "%.1f" (I), with a point.
std::string FormatSTCell(const TSTCell& cell, bool showJ);
// "%d Вт".
std::string StageColumnHeader(const TPhotoList& photos, int stage);
// The first cell with an alarm, row by row; the first cell when there is none.
void FirstAlarmCell(const TPhotoList& photos, int leadCount, const TSTViewOpts& o, int& lead, int& stage);

struct TSTBar {
  double X = 0;  // position on the bottom axis
  double Value = 0;
  bool Alarm = false;
  bool IsJ = false;
  int Stage = 0;
  std::string Label;  // empty on a J bar
};

struct TSTCorridorLine {
  double Value = 0;
  bool IsJ = false;  // J lines are blue, I lines red
  bool Visible = false;
};

struct TSTChartData {
  std::string Title;  // "Смещение j, i" or "Смещение i"
  std::vector<TSTBar> Bars;
  std::vector<TSTCorridorLine> Lines;  // J lower, J upper, I lower, I upper
  double AxisMin = 0, AxisMax = 0;     // fitted, then widened by 1/50 of the range at both ends
  double XMin = 0, XMax = 0;           // the bottom axis
  int BarsPerStage = 1;
  // The stage whose bar group holds the bottom-axis position x, or -1.
  int StageAt(double x) const;
  // The bottom-axis span of a stage's bar group.
  void GroupSpan(int stage, double& from, double& to) const;
};

// "n:s" of the time since the first stage, a line break, then "ЭКГ" below 26 W or "%d Вт".
std::string StageBarLabel(const TPhotoList& photos, int stage);
TSTChartData BuildSTChart(const TPhotoList& photos, int lead, const TSTViewOpts& o);

}  // namespace kv
