/*
 * Shows the live rhythm strips. TRhythmRows keeps the strips newest first and paints each as a
 * polyline centred in its own 100-pixel row, scaled for the screen's DPI. TRTRhythmsF puts the
 * rows in a scroll area and lies across the bottom of the primary screen unless a stored placement
 * overrides that.
 */
#include "fRTRhythms.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "kv_guiclasses.h"

namespace kv {
namespace {

const char* const kSection = "RTRhythmsF";

}  // namespace

TRhythmRows::TRhythmRows(QWidget* parent) : QWidget(parent), FColors(TEcgColors::FromConfig()) {
  setObjectName(QStringLiteral("pbRows"));
  setAccessibleName(QStringLiteral("Аритмии"));
  FScale.InitByCanvas(logicalDpiY() > 0 ? logicalDpiY() : TScaleMan::kDefaultScreenDpi);
  FScale.InitScaleCoeff(25, 10);
}

void TRhythmRows::Append(TSmintV samples) {
  FStrips.push_front(std::move(samples));
  // The height grows by one row per strip so the scroll area can scroll. Example: 7 strips make it
  // 700 px.
  setMinimumHeight(Count() * kRowHeight);
  update();
}

void TRhythmRows::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), BgrToColor(FColors.EcgBack));
  p.setPen(BgrToColor(FColors.CurrMediane));
  const double pps = FScale.GetPixelsPerSample(), ppc = FScale.GetPixelsPerCount();
  const int right = width() - kRightMargin;
  for (int row = 0; row < Count(); ++row) {
    const TSmintV& s = Strip(row);
    const int middle = row * kRowHeight + kRowHeight / 2;
    QPoint prev;
    for (size_t k = 0; k < s.size(); ++k) {
      // x is the sample index times pixels per sample. y is the row's middle plus the scaled
      // sample. The first point past the right margin ends the strip.
      const QPoint pt(static_cast<int>(k * pps), middle + static_cast<int>(std::lround(s[k] * ppc)));
      if (pt.x() >= right) break;
      // A point that rounds to the same pixel as the previous one draws nothing.
      if (k > 0 && pt != prev) p.drawLine(prev, pt);
      prev = pt;
    }
  }
}

TRTRhythmsF::TRTRhythmsF(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("RTRhythmsF"));
  setWindowTitle(QStringLiteral(
      "Корзина аритмий - только для справки (по окончании съема ЭКГ будет произведен более точный пересчет)"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  FScroll = new QScrollArea(this);
  FScroll->setObjectName(QStringLiteral("sbRows"));
  FScroll->setWidgetResizable(true);
  FRows = new TRhythmRows(FScroll);
  FScroll->setWidget(FRows);
  v->addWidget(FScroll);
  // Across the bottom of the screen unless a placement is stored.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    setGeometry(r.left(), r.bottom() - kHeight + 1, r.width(), kHeight);
  }
  // Restored after the default geometry is set, so a stored placement wins. The destructor saves
  // it.
  SaveRestoreForm(this, kSection, true);
}

TRTRhythmsF::~TRTRhythmsF() { SaveRestoreForm(this, kSection, false); }

void TRTRhythmsF::Append(TSmintV samples) { FRows->Append(std::move(samples)); }

}  // namespace kv
