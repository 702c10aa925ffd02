/*
 * Shows a prepared report's pages on a scrollable desk at a chosen zoom, in one or two columns,
 * and lets the user print or save them as PDF. A mode (fixed, or one of three fits) decides
 * whether a viewport resize recomputes the zoom. Refit turns the fit mode into a zoom through
 * PreviewFitZoom and passes it to ApplyZoom, which resizes the desk, drops cached page images when
 * the zoom changes and scrolls back to the page that was on top. PaintPages renders pages only
 * when they are first exposed, keeps them in FImages and trims that cache after each paint.
 * Printing goes through PrintReport and the FPrinted callback; saving goes through WritePdf, with
 * outcomes shown in message boxes.
 */
#include "fReportPreview.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "kv_dialogs.h"
#include "kv_log.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"
#include "uReportPrinting.h"

namespace kv {
namespace {

const char kDefaultTitle[] = "ПО \"Kalvo\" - съем ЭКГ, проведение велоэргометрических нагрузочных проб";
constexpr int kZoomPercents[] = {50, 75, 100, 125, 150, 200};
constexpr size_t kCachedPages = 8;  // page images kept beyond the visible ones

// The grey desk the pages lie on; the window paints it.
class TPagesDesk : public QWidget {
 public:
  // Every paint event of the desk calls the callback with the exposed rectangle. The callback
  // fills that whole rectangle before drawing, so the widget is marked opaque and Qt need not
  // clear it first.
  TPagesDesk(std::function<void(QPainter&, const QRect&)> paint, QWidget* parent)
      : QWidget(parent), FPaint(std::move(paint)) {
    setObjectName(QStringLiteral("wgPages"));
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    FPaint(p, e->rect());
  }

 private:
  std::function<void(QPainter&, const QRect&)> FPaint;
};

// A proposed file name made of the document's name.
QString PdfFileName(const QString& documentName) {
  // Whitespace is collapsed and characters not allowed in file names become underscores, so
  // "Отчет: 1/2" gives "Отчет_ 1_2.pdf". An empty or all-blank name gives "Отчет.pdf".
  QString base = documentName.simplified();
  for (QChar& c : base)
    if (QStringLiteral("/\\:*?\"<>|").contains(c)) c = QChar('_');
  return (base.isEmpty() ? QStringLiteral("Отчет") : base) + QStringLiteral(".pdf");
}

}  // namespace

double PreviewFitZoom(TPreviewFit fit, QSizeF viewportPx, QSizeF pageMm, double pxPerMm, double borderPx) {
  const double w = pageMm.width() * pxPerMm, h = pageMm.height() * pxPerMm;
  // A zero, negative or NaN page size yields zoom 1 instead of a division by zero.
  if (!(w > 0) || !(h > 0)) return 1;
  // The limiting side comes out in whole pixels, so that rounding never makes the pages wider or
  // taller than the room they were fitted to.
  const double oneWide = std::floor(viewportPx.width() - 2 * borderPx) / w;
  // Two pages side by side need three borders: left, between and right. Each page gets half of
  // what remains. Example: viewport 1000×700, border 12, A4 at 3.78 px/mm (793.7×1122.5 px):
  // oneWide 976/793.7≈1.23, twoWide 482/793.7≈0.607, high 676/1122.5≈0.602, so WholePage and
  // TwoPages both come out at about 0.602.
  const double twoWide = std::floor((viewportPx.width() - 3 * borderPx) / 2) / w;
  const double high = std::floor(viewportPx.height() - 2 * borderPx) / h;
  double zoom = 1;
  switch (fit) {
    case TPreviewFit::PageWidth: zoom = oneWide; break;
    case TPreviewFit::WholePage: zoom = std::min(oneWide, high); break;
    case TPreviewFit::TwoPages: zoom = std::min(twoWide, high); break;
  }
  // Fitted zooms are clamped only to 0.05..8. They may fall outside kMinZoom..kMaxZoom, which
  // bounds only fixed zooms set through SetZoom.
  return std::clamp(zoom, 0.05, 8.0);
}

TReportPreviewF::TReportPreviewF(const TPreparedReport& report, const TReportShowOptions& options, TPrinted printed,
                                 QWidget* parent)
    : QDialog(parent ? parent : DialogOwner()), FReport(report), FOptions(options), FPrinted(std::move(printed)) {
  setObjectName(QStringLiteral("ReportPreviewF"));
  setWindowTitle(options.Title.isEmpty() ? QString::fromUtf8(kDefaultTitle) : options.Title);
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  setModal(true);

  auto tool = [this](const char* name, const QString& text, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAccessibleName(text);
    b->setAutoRaise(true);
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);  // the texts are never cut
    return b;
  };
  btnZoomWidth = tool("btnZoomWidth", "По ширине страницы", "Масштаб по ширине страницы");
  btnZoomPage = tool("btnZoomPage", "Страница целиком", "Показать страницу целиком");
  btnZoomTwo = tool("btnZoomTwo", "Две страницы", "Показать две страницы рядом");
  cbZoom = new QComboBox(this);
  cbZoom->setObjectName(QStringLiteral("cbZoom"));
  cbZoom->setAccessibleName(QStringLiteral("Масштаб"));
  cbZoom->setToolTip(QStringLiteral("Масштаб"));
  cbZoom->setEditable(true);
  cbZoom->setInsertPolicy(QComboBox::NoInsert);
  // Accepts up to three digits with an optional percent sign and spaces, such as "125 %". An empty
  // or zero entry passes the validator, and ApplyTypedZoom then restores the current zoom.
  cbZoom->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(R"(\s*\d{0,3}\s*%?\s*)")), cbZoom));
  for (const int percent : kZoomPercents) cbZoom->addItem(QStringLiteral("%1%").arg(percent));
  cbZoom->setMinimumContentsLength(5);
  btnPrint = tool("btnPrint", "Печать", "Напечатать отчет");
  btnSavePdf = tool("btnSavePdf", "Сохранить в PDF", "Сохранить отчет в файл PDF");
  btnClose = tool("btnClose", "Закрыть", "Закрыть просмотр");
  lbPage = new QLabel(this);
  lbPage->setObjectName(QStringLiteral("lbPage"));
  lbPage->setAccessibleName(QStringLiteral("Номер страницы"));
  // Reserves room for four-digit page counts, so the toolbar does not shift while the counter
  // changes during scrolling.
  lbPage->setMinimumWidth(lbPage->fontMetrics().horizontalAdvance(QStringLiteral("Страница 9999 из 9999")));

  sbPages = new QScrollArea(this);
  sbPages->setObjectName(QStringLiteral("sbPages"));
  sbPages->setAccessibleName(QStringLiteral("Страницы отчета"));
  sbPages->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  sbPages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // fitting to the width never flips it
  sbPages->viewport()->setBackgroundRole(QPalette::Dark);
  sbPages->viewport()->setAutoFillBackground(true);
  FView = new TPagesDesk([this](QPainter& p, const QRect& r) { PaintPages(p, r); }, sbPages);
  sbPages->setWidget(FView);
  // The filter sends viewport resizes to Refit, so fitted zooms follow the window size.
  sbPages->viewport()->installEventFilter(this);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(4);
  for (QWidget* w : std::initializer_list<QWidget*>{btnZoomWidth, btnZoomPage, btnZoomTwo, cbZoom}) bar->addWidget(w);
  bar->addSpacing(16);
  bar->addWidget(btnPrint);
  bar->addWidget(btnSavePdf);
  bar->addStretch(1);
  bar->addWidget(lbPage);
  bar->addSpacing(16);
  bar->addWidget(btnClose);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 4, 4, 4);
  v->addLayout(bar);
  v->addWidget(sbPages, 1);

  // Each button click is logged through TLogHelper::LogUA before its action runs.
  auto logged = [this](QToolButton* b, auto action) {
    connect(b, &QToolButton::clicked, this, [this, b, action] {
      TLogHelper::LogUA(b);
      action();
    });
  };
  logged(btnZoomWidth, [this] { ZoomToFit(TPreviewFit::PageWidth); });
  logged(btnZoomPage, [this] { ZoomToFit(TPreviewFit::WholePage); });
  logged(btnZoomTwo, [this] { ZoomToFit(TPreviewFit::TwoPages); });
  logged(btnPrint, [this] { PrintClick(); });
  logged(btnSavePdf, [this] { SavePdfClick(); });
  logged(btnClose, [this] { accept(); });
  // activated covers picking a list entry; returnPressed covers a typed value.
  connect(cbZoom, &QComboBox::activated, this, [this] { ApplyTypedZoom(); });
  connect(cbZoom->lineEdit(), &QLineEdit::returnPressed, this, [this] { ApplyTypedZoom(); });
  connect(sbPages->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateCounter(); });
  // The keys move through the pages wherever the focus is (an open zoom edit keeps its own).
  const std::pair<int, QAbstractSlider::SliderAction> keys[] = {{Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
                                                                {Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
                                                                {Qt::Key_Home, QAbstractSlider::SliderToMinimum},
                                                                {Qt::Key_End, QAbstractSlider::SliderToMaximum}};
  for (const auto& [key, action] : keys) {
    auto* s = new QShortcut(QKeySequence(key), this);
    connect(s, &QShortcut::activated, this, [this, a = action] { sbPages->verticalScrollBar()->triggerAction(a); });
  }

  // Starts at 1024×768, capped at 90% of the screen's available area but never below the layout's
  // minimum size hint.
  QSize size(1024, 768);
  if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size() * 0.9);
  setMinimumHeight(360);
  resize(size.expandedTo(minimumSizeHint()));
  // The initial mode comes from the options: two pages side by side, or the page width in one
  // column.
  FMode = options.TwoPages ? TMode::TwoPages : TMode::PageWidth;
  FColumns = options.TwoPages ? 2 : 1;
  Refit();  // again when the viewport gets its size
  sbPages->setFocus();
}

void TReportPreviewF::Execute(const TPreparedReport& report, const TReportShowOptions& options, TPrinted printed,
                              QWidget* parent) {
  TReportPreviewF f(report, options, std::move(printed), parent);
  f.exec();
}

double TReportPreviewF::ScreenPxPerMm() const { return logicalDpiX() / 25.4; }

void TReportPreviewF::SetZoom(double zoom) {
  // A fixed mode makes Refit ignore later viewport resizes. The current column count is kept, so
  // two columns stay side by side at the new zoom.
  FMode = TMode::Fixed;
  ApplyZoom(std::clamp(zoom, kMinZoom, kMaxZoom), FColumns);
}

void TReportPreviewF::ZoomToFit(TPreviewFit fit) {
  FMode = fit == TPreviewFit::PageWidth ? TMode::PageWidth
          : fit == TPreviewFit::WholePage ? TMode::WholePage
                                          : TMode::TwoPages;
  Refit();
  sbPages->setFocus();
}

void TReportPreviewF::Refit() {
  // A fixed zoom does not depend on the viewport size.
  if (FMode == TMode::Fixed) return;
  const TPreviewFit fit = FMode == TMode::PageWidth ? TPreviewFit::PageWidth
                          : FMode == TMode::WholePage ? TPreviewFit::WholePage
                                                      : TPreviewFit::TwoPages;
  ApplyZoom(PreviewFitZoom(fit, sbPages->viewport()->size(), FReport.PageSizeMm, ScreenPxPerMm(), kBorderPx),
            FMode == TMode::TwoPages ? 2 : 1);
}

void TReportPreviewF::ApplyZoom(double zoom, int columns) {
  // Taken before the desk is resized, because CurrentPage reads the scroll position against the
  // old layout.
  const int keep = CurrentPage();  // stays at the top
  FColumns = columns;
  if (zoom != FZoom) {
    FZoom = zoom;
    // The images are rendered for a pixel density tied to the zoom. A change of columns alone
    // keeps them, since the page size in pixels is unchanged.
    FImages.clear();
  }
  const QSize page = PageSizePx();
  // Rows round up: 5 pages in 2 columns give 3 rows. With 0 pages the desk is just the two outer
  // borders, 24 px high.
  const int rows = (FReport.PageCount() + FColumns - 1) / FColumns;
  FView->resize(2 * kBorderPx + FColumns * page.width() + (FColumns - 1) * kBorderPx,
                2 * kBorderPx + rows * page.height() + std::max(rows - 1, 0) * kBorderPx);
  FView->update();
  // The remembered page's row is put at the top with half a border of desk above it. The first row
  // scrolls to 0 so its full top border shows. The remembered page may fall mid-row after a change
  // of columns; its row is still used.
  sbPages->verticalScrollBar()->setValue(keep < FColumns ? 0 : PageRectInView(keep).top() - kBorderPx / 2);
  // Shows the zoom actually in force, so a fitted zoom of 0.602 appears as "60%".
  cbZoom->setEditText(QStringLiteral("%1%").arg(qRound(FZoom * 100)));
  UpdateCounter();
}

void TReportPreviewF::ApplyTypedZoom() {
  QString text = cbZoom->currentText();
  bool ok = false;
  // remove('%') edits the copy in place, so "125 %" parses as 125. SetZoom clamps the value, so
  // "300%" becomes 2.0. Non-numbers and values of 0 or less put the current zoom back into the
  // edit.
  const int percent = text.remove('%').trimmed().toInt(&ok);
  if (ok && percent > 0) {
    SetZoom(percent / 100.0);
  } else {
    cbZoom->setEditText(QStringLiteral("%1%").arg(qRound(FZoom * 100)));
  }
  sbPages->setFocus();
}

QSize TReportPreviewF::PageSizePx() const {
  const double px = ScreenPxPerMm() * FZoom;  // the rounding of TPreparedReport::PageImage
  // At 96 dpi and zoom 1, an A4 page of 210 mm becomes qRound(793.7) = 794 px wide.
  return {qRound(FReport.PageSizeMm.width() * px), qRound(FReport.PageSizeMm.height() * px)};
}

QRect TReportPreviewF::PageRectInView(int page) const {
  const QSize size = PageSizePx();
  // Pages fill the rows left to right: with 2 columns, page 5 is in row 2, column 1.
  const int row = page / FColumns, col = page % FColumns;
  return {kBorderPx + col * (size.width() + kBorderPx), kBorderPx + row * (size.height() + kBorderPx), size.width(),
          size.height()};
}

// Shifted by the desk's position inside the viewport, which changes with scrolling and with
// horizontal centring.
QRect TReportPreviewF::PageRect(int page) const { return PageRectInView(page).translated(FView->pos()); }

int TReportPreviewF::CurrentPage() const {
  const int count = FReport.PageCount();
  if (count == 0) return 0;
  // The first row of which more than the gap above the next one shows.
  const int top = sbPages->verticalScrollBar()->value();
  for (int page = 0; page < count; page += FColumns)
    if (PageRectInView(page).bottom() + 1 > top + kBorderPx) return page;
  // Reached only when no row ends below the scroll position. It returns the first page of the last
  // row: 4 for 5 pages in 2 columns.
  return (count - 1) / FColumns * FColumns;
}

void TReportPreviewF::UpdateCounter() {
  const int count = FReport.PageCount();
  // Pages are counted from 1 for the user. An empty report reads "Страница 0 из 0".
  lbPage->setText(QStringLiteral("Страница %1 из %2").arg(count == 0 ? 0 : CurrentPage() + 1).arg(count));
}

void TReportPreviewF::PaintPages(QPainter& p, const QRect& exposed) {
  p.fillRect(exposed, palette().color(QPalette::Dark));
  const double dpr = FView->devicePixelRatioF();
  // Pages are rendered in device pixels and tagged with the device pixel ratio, so they stay sharp
  // on high-DPI screens.
  const double pxPerMm = ScreenPxPerMm() * FZoom * dpr;
  const QRect visible = FView->visibleRegion().boundingRect();
  std::set<int> shown;
  for (int page = 0; page < FReport.PageCount(); ++page) {
    const QRect r = PageRectInView(page);
    // Pages in the visible region are collected so the cache trim below never drops them.
    if (r.intersects(visible)) shown.insert(page);
    // The margin takes in the 1 px frame and the 3 px shadow, so a page is redrawn when only its
    // edge is exposed.
    if (!r.adjusted(-1, -1, 4, 4).intersects(exposed)) continue;
    auto it = FImages.find(page);
    if (it == FImages.end()) {
      // Pages are rendered only on first need and then reused until the zoom changes.
      QImage image = FReport.PageImage(page, pxPerMm);
      image.setDevicePixelRatio(dpr);
      it = FImages.emplace(page, std::move(image)).first;
    }
    p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 80));
    p.drawImage(r, it->second);
    p.setPen(QColor(96, 96, 96));
    p.drawRect(r.adjusted(-1, -1, 0, 0));
  }
  // Hidden pages are erased in ascending page order until at most kCachedPages more than the shown
  // ones remain. With 2 pages shown, up to 10 images stay.
  for (auto it = FImages.begin(); FImages.size() > kCachedPages + shown.size() && it != FImages.end();)
    it = shown.count(it->first) ? std::next(it) : FImages.erase(it);
}

bool TReportPreviewF::eventFilter(QObject* watched, QEvent* event) {
  // Refit does nothing in fixed mode, so only fitted zooms react to a resize.
  if (watched == sbPages->viewport() && event->type() == QEvent::Resize) Refit();
  return QDialog::eventFilter(watched, event);
}

void TReportPreviewF::PrintClick() {
  const TReportPrintResult result = PrintReport(FReport, FOptions, this);
  // The callback runs only after a successful print. Its exception is shown rather than
  // propagated, so the preview stays open.
  if (result.Printed && FPrinted) {
    // What follows a print (storing the report) may fail; the user is told and may print again.
    try {
      FPrinted(result);
    } catch (const std::exception& e) {
      TMsgDlg::ShowE(e.what());
    }
  }
  // A print result that carries a PDF path was written to a file instead of a printer, and the
  // user is told where. A failure with an empty error text shows nothing.
  if (result.Printed && !result.PdfPath.isEmpty()) {
    TMsgDlg::ShowI("Принтер не установлен. Отчет сохранен в файл:\n" + QDir::toNativeSeparators(result.PdfPath).toStdString());
  } else if (!result.Printed && !result.Error.isEmpty()) {
    TMsgDlg::ShowW(result.Error.toStdString());
  }
}

void TReportPreviewF::SavePdfClick() {
  QString folder = ReportPdfFolder();
  // A missing report folder falls back to the user's home folder.
  if (!QDir(folder).exists()) folder = QDir::homePath();
  std::string file = QDir(folder).filePath(PdfFileName(FOptions.DocumentName)).toStdString();
  if (!TKVDialog::ExecuteSaveDlg("Сохранить отчет в PDF", "PDF (*.pdf)", file, "pdf")) return;
  // The outcome is logged either way, and a failed write is also shown to the user. The preview
  // stays open in both cases.
  try {
    FReport.WritePdf(QString::fromStdString(file));
    LogI("Отчет сохранен в файл [" + file + "]");
  } catch (const std::exception& e) {
    LogException("Отчет не сохранен в файл [" + file + "]", e);
    TMsgDlg::ShowE(e.what());
  }
}

}  // namespace kv
