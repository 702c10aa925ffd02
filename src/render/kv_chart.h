#pragma once
// A small chart against time: a time axis along the bottom, value axes on either side, series of
// lines, steps, filled areas, points, vertical segments and level lines, a hover line and a time
// mark. It holds the data and paints it on any painter (screen, report picture, PNG); the x of a
// time and the time of an x come from the layout of the last paint (or of Layout).
#include <QPainter>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <optional>
#include <vector>

#include "kv_gtypes.h"

namespace kv {

struct TChartPoint {
  double T = 0;  // seconds
  double V = 0;
};

enum class TChartKind {
  Line,      // points joined in order (Stairs: horizontal, then vertical)
  Area,      // a line filled down to the axis's minimum
  Points,    // a mark at every point
  Segments,  // points taken in pairs, each pair one vertical segment with marks at both ends
  Level,     // a horizontal line across the time axis at Points[0].V
};

struct TChartSeries {
  TChartKind Kind = TChartKind::Line;
  int Axis = 0;  // index of the value axis
  TColor Color = 0;
  int Width = 1;
  bool Stairs = false;
  // Stairs: the last step goes on to the latest time of the data instead of ending at its point.
  bool StepToEnd = false;
  int MarkSize = 5;  // px, Points and Segments
  bool Visible = true;
  QString Title;  // Level: written above the line at the left of the plot
  std::vector<TChartPoint> Points;
  // Empty, or one text per point written above it (empty texts are skipped).
  std::vector<QStaticText> Labels;
  size_t LaidOut = 0;  // labels already laid out in the chart's font

  void Add(double t, double v) { Points.push_back({t, v}); }
  void Add(double t, double v, const QString& label);
  void Clear();
};

struct TChartAxis {
  double Min = 0, Max = 100;
  bool Right = false;
  bool Visible = true;
  TColor Color = 0;
  QString Title;
};

// A text the chart wrote over its plot: a level line's title (Point -1) or a point's label, and the
// rectangle it took in the last paint.
struct TChartTextPlace {
  int Series = -1;
  int Point = -1;
  QRectF Rect;
};

class TChart {
 public:
  TChart();

  int AddAxis(const TChartAxis& axis);
  TChartAxis& Axis(int i) { return FAxes.at(static_cast<size_t>(i)); }
  const TChartAxis& Axis(int i) const { return FAxes.at(static_cast<size_t>(i)); }
  int AddSeries(const TChartSeries& s);
  TChartSeries& Series(int i) { return FSeries.at(static_cast<size_t>(i)); }
  const TChartSeries& Series(int i) const { return FSeries.at(static_cast<size_t>(i)); }
  int SeriesCount() const { return static_cast<int>(FSeries.size()); }

  // The time axis in seconds; times are written "m:ss" ("h:mm:ss" from an hour on).
  void SetTimeRange(double min, double max);
  double TimeMin() const { return FTimeMin; }
  double TimeMax() const { return FTimeMax; }
  void SetTimeAxisVisible(bool on) { FTimeAxisVisible = on; }
  void SetBackground(TColor c) { FBack = c; }
  void SetFont(const QFont& f);
  // The dotted line under the mouse and the solid time mark; nullopt hides them.
  void SetHover(std::optional<double> t) { FHover = t; }
  void SetTimeMark(std::optional<double> t) { FTimeMark = t; }
  std::optional<double> Hover() const { return FHover; }
  TColor HoverColor = 16776960;     // aqua
  TColor TimeMarkColor = 16711680;  // blue

  // Places the plot inside area (margins for the axes' labels) without painting.
  void Layout(const QPainter& p, const QRect& area);
  void Paint(QPainter& p, const QRect& area);
  const QRect& Plot() const { return FPlot; }
  // The titles and labels of the last paint; a label that found no free place is not among them.
  const std::vector<TChartTextPlace>& TextPlaces() const { return FTextPlaces; }

  double XOfTime(double t) const;
  double TimeOfX(double x) const;
  double YOfValue(int axis, double v) const;

  // "m:ss", "h:mm:ss" from an hour on, a minus before negative times.
  static QString FormatTime(double seconds);
  // A round step (1, 2 or 5 times a power of ten) giving at least minPx between ticks.
  static double ValueStep(double range, int px, int minPx);
  // A round step of seconds (1 s .. 1 h) giving at least minPx between ticks.
  static double TimeStep(double range, int px, int minPx);

 private:
  void PaintAxes(QPainter& p);
  void PaintSeries(QPainter& p, const TChartSeries& s);
  void PaintLine(QPainter& p, const TChartSeries& s);
  void PaintMarks(QPainter& p, const TChartSeries& s);
  void PaintTexts(QPainter& p);
  // The free place for a text of size near where it wants to be: the wanted top, else the nearest
  // top just above or below a text already placed; nullopt when none is free within the plot.
  std::optional<QRectF> FreePlace(const QRectF& wanted) const;
  void PaintVLine(QPainter& p, double t, TColor c, Qt::PenStyle style);
  double DataEnd() const;

  std::vector<TChartAxis> FAxes;
  std::vector<TChartSeries> FSeries;
  double FTimeMin = 0, FTimeMax = 0.001;
  bool FTimeAxisVisible = true;
  TColor FBack = 16777215;
  QFont FFont;
  std::optional<double> FHover, FTimeMark;
  QRect FPlot;
  std::vector<int> FAxisWidth;  // px beside the plot per axis (0: hidden)
  int FLabelHeight = 12;
  std::vector<QPointF> FPath;  // reused by every line, no allocation once grown
  std::vector<TChartTextPlace> FTextPlaces;
};

}  // namespace kv
