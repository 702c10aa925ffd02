#pragma once
// The preview of a prepared report: its pages at true size times the zoom on a grey desk, one under
// the other or two side by side, with the zoom, print, save-as-PDF and close buttons.
#include <QDialog>
#include <QSizeF>
#include <functional>
#include <map>

#include "kv_report_output.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace kv {

enum class TPreviewFit { PageWidth, WholePage, TwoPages };

// The zoom (1 = true size) at which the pages fill a viewport of `viewportPx` pixels: one page's
// width, one whole page, or two whole pages side by side; `borderPx` pixels are kept around the
// pages and between them. `pxPerMm` is the screen's pixels a millimetre at true size.
double PreviewFitZoom(TPreviewFit fit, QSizeF viewportPx, QSizeF pageMm, double pxPerMm, double borderPx);

class TReportPreviewF : public QDialog {
  Q_OBJECT
 public:
  using TPrinted = std::function<void(const TReportPrintResult&)>;

  // The report must outlive the window.
  TReportPreviewF(const TPreparedReport& report, const TReportShowOptions& options, TPrinted printed,
                  QWidget* parent = nullptr);
  // Shows the report modally until the user closes the window.
  static void Execute(const TPreparedReport& report, const TReportShowOptions& options, TPrinted printed,
                      QWidget* parent = nullptr);

  static constexpr double kMinZoom = 0.5, kMaxZoom = 2.0;  // the zoom list and typed zooms
  static constexpr int kBorderPx = 12;                      // desk around and between the pages

  double Zoom() const { return FZoom; }
  // A fixed zoom (clamped to kMinZoom..kMaxZoom); the pages keep their columns.
  void SetZoom(double zoom);
  void ZoomToFit(TPreviewFit fit);
  int PageColumns() const { return FColumns; }
  // The page's place in the scroll area's viewport (pixels).
  QRect PageRect(int page) const;
  // The page at the top of the view, from 0.
  int CurrentPage() const;
  // Screen pixels a millimetre at zoom 1.
  double ScreenPxPerMm() const;

  QToolButton* btnZoomWidth;
  QToolButton* btnZoomPage;
  QToolButton* btnZoomTwo;
  QComboBox* cbZoom;
  QToolButton* btnPrint;
  QToolButton* btnSavePdf;
  QToolButton* btnClose;
  QLabel* lbPage;
  QScrollArea* sbPages;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class TMode { Fixed, PageWidth, WholePage, TwoPages };

  void ApplyZoom(double zoom, int columns);
  void Refit();
  void ApplyTypedZoom();
  void PaintPages(QPainter& p, const QRect& exposed);
  QSize PageSizePx() const;
  QRect PageRectInView(int page) const;
  void UpdateCounter();
  void PrintClick();
  void SavePdfClick();

  const TPreparedReport& FReport;
  TReportShowOptions FOptions;
  TPrinted FPrinted;
  TMode FMode = TMode::TwoPages;
  double FZoom = 1;
  int FColumns = 2;
  QWidget* FView;                // the desk inside the scroll area
  std::map<int, QImage> FImages;  // pages drawn at the current zoom
};

}  // namespace kv
