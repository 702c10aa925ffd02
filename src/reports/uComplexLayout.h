#pragma once
// Where the parts of a picture of averaged complexes go: per stage column a block of its header
// lines; per lead a line of its ST values over a cell that holds the lead's complex; under the rows
// the calibration pulse and the scale text. Nothing of one part lies on another: the cells are as
// high as the tallest complex at the printed gain needs, and the gain is halved only when the
// picture would not fit a page at the wanted one. Lengths in millimetres from the picture's corner.
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

namespace kv {

struct TComplexLayoutInput {
  int Leads = 12;
  int Ampl = 10;   // mm/mV wanted
  int Speed = 25;  // mm/s
  double MaxHeightMm = 230;  // the highest picture a page holds below its heading
  int FirstSample = 160, LastSample = 420;  // of the averaged complexes drawn
  double UpMv = 0, DownMv = 0;  // the farthest the complexes reach above and below their zero line
  std::vector<QString> HeaderLines;  // the header lines of every column: the widest one counts
  std::vector<QString> LeadNames;
  bool ShowJ = false;  // two values a lead (at J and at I) instead of one
  double PxPerMm = 7;
};

struct TComplexLayout {
  double Gain = 10;  // mm/mV drawn
  bool GainReduced = false;
  int Leads = 12, Rows = 6;
  int FirstSample = 160, LastSample = 420;
  double ComplexW = 0, ColumnW = 0;
  int HeaderFontPx = 23, TextFontPx = 23, ScaleFontPx = 28;
  double HeaderTop = 1, HeaderLineH = 4;
  int HeaderLines = 4;
  double TextLineH = 4;
  int TextLines = 1;
  double CellUp = 12, CellDown = 8;  // the cell above and below the complex's zero line
  double RowsTop = 18;
  double FooterH = 12;
  double HeightMm = 0;

  double RowH() const { return TextLines * TextLineH + CellUp + CellDown; }
  // The left edge of a lead's complex in the column that starts at x (12 leads: two sub-columns).
  double LeadX(double x, int lead) const { return x + (lead > 5 ? ComplexW + 1 : 0); }
  QRectF Header(double x) const { return {x, HeaderTop, ColumnW - 1, HeaderLines * HeaderLineH}; }
  QRectF Text(double x, int lead) const;
  QRectF Cell(double x, int lead) const;
  double Baseline(int lead) const;
  QRectF Footer(double widthMm) const { return {0, HeightMm - FooterH, widthMm, FooterH}; }
};

// Arial of px pixels, as the pictures write their texts.
QFont ComplexFont(int px, bool bold = false);
TComplexLayout LayoutComplexes(const TComplexLayoutInput& in);

}  // namespace kv
