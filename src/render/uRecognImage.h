#pragma once
// Pictures of the recognition review: the averaged complex with its marker lines, and the bar
// chart of one lead's ST values over the stages with the alarm corridor.
#include <QPainter>
#include <QRect>

#include "uRecognReview.h"
#include "uSTReview.h"

namespace kv {

// The complex on the review's image (its size is the review's image size): the info background,
// the curve, every enabled line with its label and the lead's QRS letters. An uncalculated stage
// shows the background and "Нет данных".
void PaintRecognComplex(QPainter& p, const TRecognReview& review);

// The ST bar chart in area; selectedStage's bar group is framed.
class TSTBarChart {
 public:
  void Paint(QPainter& p, const QRect& area, const TSTChartData& data, int selectedStage);
  // The stage whose bar group holds the point of the last painted chart, or -1.
  int StageAt(QPoint pt) const;

 private:
  double XOf(double v) const;
  double YOf(double v) const;
  QRect FPlot;
  TSTChartData FData;
};

}  // namespace kv
