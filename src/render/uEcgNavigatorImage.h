#pragma once
// The picture of the ECG navigator strip: the preview lead of a stored examination at 10 mm/s and
// 10 mm/mV from a page start, time labels every 10 s counted from the load start, the rhythm
// disturbances and markers of the page, and the visible window of the ECG area in lime.
#include <QPainter>
#include <QRect>

#include "kv_classes.h"
#include "kv_gtypes.h"

namespace kv {

class TExamModel;

class TEcgNavigatorImage {
 public:
  static constexpr double kSpeed = 10;      // mm/s
  static constexpr double kAmplitude = 10;  // mm/mV
  static constexpr int kLabelStep = 5000;   // positions: 10 s

  // verticalDpi: the screen's.
  explicit TEcgNavigatorImage(double verticalDpi = TScaleMan::kDefaultScreenDpi);

  void SetModel(TExamModel* model) { FModel = model; }
  void SetColors(const TEcgColors& c) { FColors = c; }
  double PixelsPerSample() const { return FScale.GetPixelsPerSample(); }
  // Positions the strip shows across a width.
  int32_t PageOf(int width) const;
  // x of a position, and the position at an x, for a page start.
  double XOf(int32_t pos, int32_t pageStart) const { return (pos - pageStart) * PixelsPerSample(); }
  int32_t PosAt(double x, int32_t pageStart) const;
  // The first position counted as time 0: the load start of a stress test, otherwise 0.
  int32_t TimeZeroPos() const;
  // The rectangle of the ECG area's visible window on the strip.
  QRect VisibleRect(const QRect& area, int32_t pageStart) const;

  void Paint(QPainter& p, const QRect& area, int32_t pageStart) const;

 private:
  TExamModel* FModel = nullptr;
  TEcgColors FColors;
  TScaleMan FScale;
};

}  // namespace kv
