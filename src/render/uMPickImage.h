#pragma once
// The picture of the beat chooser: one lead of a snapshot in rows across the given width, a box
// around every found complex (green when it takes part in the average, silver otherwise).
#include <QPainter>
#include <QRect>
#include <vector>

#include "kv_types.h"

namespace kv {

struct TMPickRow {
  int From = 0, To = 0;  // samples [From, To)
  int Top = 0;           // px
};

struct TMPickBox {
  int Beat = 0;  // index in the complex list
  QRect Rect;
};

class TMPickImage {
 public:
  struct TParams {
    int Width = 800;           // px available for a row
    double Xs = 1.0;           // px per sample
    double Ppm = 4.0;          // px per millimetre
    double AmplitudeMm = 10;   // mm per millivolt
    double AmplScale = 0.00499;  // millivolts per count
  };

  // Lays out samples and the complexes: rows of at most Width px, 2 x amplitude mm high, 8 px
  // apart, a row broken before a box that would not fit; a box from 4 mm before to 4 mm after
  // its complex.
  void Layout(const TSmintV& samples, const TIntV& complexes, const TParams& params);
  int Height() const { return FHeight; }
  const std::vector<TMPickRow>& Rows() const { return FRows; }
  const std::vector<TMPickBox>& Boxes() const { return FBoxes; }
  // chosen: per complex.
  void Paint(QPainter& p, const std::vector<bool>& chosen) const;
  // The complex whose box holds the point, or -1.
  int BoxAt(QPoint pt) const;

 private:
  QPoint PointOf(size_t row, int sample) const;
  TSmintV FSamples;
  TParams FP;
  std::vector<TMPickRow> FRows;
  std::vector<TMPickBox> FBoxes;
  int FRowHeight = 0;
  int FHeight = 0;
};

}  // namespace kv
