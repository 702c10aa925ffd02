#pragma once
// Rulers on the stored ECG image: the operator draws a line with the mouse and reads its height in
// millivolts or its length in seconds at the image's scale.
#include <QPainter>
#include <QPoint>
#include <string>
#include <vector>

#include "kv_classes.h"
#include "kv_gtypes.h"

namespace kv {

class TChartMeasureDist {
 public:
  struct TRuler {
    QPoint Start, End;
  };

  // scale: the image's scale (not owned); amplScale: millivolts per sample count.
  explicit TChartMeasureDist(const TScaleMan* scale, double amplScale = DeviceAmplScale());

  void OnMouseDown(Qt::MouseButton button, int x, int y);
  // True while a ruler is being drawn.
  bool OnMouseMove(int x, int y);
  void OnMouseUp(Qt::MouseButton button, int x, int y);
  // Draws every ruler (after the image is painted); pen and brush restored.
  void OnDraw(QPainter& canvas, TColor textColor) const;
  void Clear();
  // Height (millivolts) or time (seconds); switching removes the rulers.
  void SetHeightMeasuring(bool on);
  bool GetHeightMeasuring() const { return FHeight; }
  int GetActiveCount() const { return static_cast<int>(FRulers.size()); }
  bool IsCreating() const { return FCreating; }
  // "%0.2f мВ" or "%0.2f сек".
  std::string GetDist(int ruler) const;
  const TRuler& Ruler(int i) const { return FRulers.at(static_cast<size_t>(i)); }

 private:
  const TScaleMan* FScale;
  double FAmplScale;
  std::vector<TRuler> FRulers;
  bool FCreating = false;
  bool FHeight = true;
};

}  // namespace kv
