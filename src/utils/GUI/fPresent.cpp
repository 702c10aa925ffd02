/*
 * Draws the splash window by hand: ECG millimetre paper, a trace, the product name and a subtitle,
 * with two labels for owner and version. showEvent fills the labels from the configuration and the
 * version resource and starts a single-shot timer. The timer, any key, a click on the window and a
 * click on the owner label all accept the dialog. Execute runs it modally from a fresh heap
 * instance marked to delete on close.
 */
#include "fPresent.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "kv_config.h"
#include "kv_version_info.h"

namespace kv {
namespace {

// The time on screen before the timer accepts the window.
constexpr int kShowMs = 3000;

// One beat of a paper-like ECG trace, x in [0, 1), y upward in millimetres.
double BeatShape(double x) {
  // Each wave is a Gaussian bump, and a minus sign in the sum turns one downward.
  auto bump = [x](double centre, double width, double height) {
    const double d = (x - centre) / width;
    return height * std::exp(-d * d);
  };
  // The sum gives a small first wave, a dip, a tall 11 mm spike, a dip after it and a broad last
  // wave. At x = 0.37 the spike supplies almost all of the roughly 11 mm.
  return bump(0.18, 0.035, 1.5) - bump(0.34, 0.012, 1.2) + bump(0.37, 0.014, 11.0) - bump(0.40, 0.013, 2.5) +
         bump(0.62, 0.06, 3.0);
}

}  // namespace

TPresentF::TPresentF(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FOwner(new QLabel(this)),
      FVersion(new QLabel(this)) {
  setObjectName(QStringLiteral("PresentF"));
  setWindowTitle(QStringLiteral("О программе"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(400, 300);
  FOwner->setObjectName(QStringLiteral("lbOwner"));
  FOwner->setGeometry(16, 220, 368, 40);
  FOwner->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  FOwner->setWordWrap(true);
  // The label covers part of the window and would swallow clicks; the filter lets a click on it
  // close the window too.
  FOwner->installEventFilter(this);
  FVersion->setObjectName(QStringLiteral("lbVersion"));
  FVersion->setGeometry(16, 268, 368, 20);
  FVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FVersion->setText(QStringLiteral("1.5"));
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, &QDialog::accept);
}

void TPresentF::Execute() {
  auto* f = new TPresentF();
  f->exec();
}

QString TPresentF::OwnerText() const { return FOwner->text(); }
QString TPresentF::VersionText() const { return FVersion->text(); }

void TPresentF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The timer restarts at each show, so the three seconds count from when the window appears.
  FTimer.start(kShowMs);
  // Without a configuration object the owner line stays empty.
  const std::string owner = gKVConfig ? gKVConfig->GetOwner() : std::string();
  // CR LF breaks become plain newlines for the word-wrapped label.
  FOwner->setText(QString::fromStdString(owner).replace("\r\n", "\n"));
  FVersion->setText(QString::fromStdString(TVersionInfo::GetValue("ProductVersion")));
}

void TPresentF::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  p.fillRect(r, Qt::white);
  // Millimetre paper: a 1 mm grid every 4 px, the 5 mm grid darker.
  constexpr double mm = 4.0;
  // At 400 px and 4 px per mm this draws lines i = 0..100. Every fifth line (x = 0, 20, 40 px and
  // so on) is the darker, thicker 5 mm line.
  for (int i = 0; i * mm <= r.width(); ++i) {
    p.setPen(QPen(i % 5 ? QColor(255, 193, 193) : QColor(240, 110, 110), i % 5 ? 0.5 : 1.0));
    p.drawLine(QPointF(i * mm, 0), QPointF(i * mm, r.height()));
  }
  for (int i = 0; i * mm <= r.height(); ++i) {
    p.setPen(QPen(i % 5 ? QColor(255, 193, 193) : QColor(240, 110, 110), i % 5 ? 0.5 : 1.0));
    p.drawLine(QPointF(0, i * mm), QPointF(r.width(), i * mm));
  }
  QPainterPath trace;
  const double baseline = 150, beatWidth = 130;
  for (int x = 0; x <= int(r.width()); ++x) {
    // The +40 shifts the beats. For example, x = 8 gives a phase of 48/130 ≈ 0.369, right on the
    // spike, so y ≈ 150 − 11 × 4 ≈ 106; the next spikes fall at x = 138 and 268.
    const double phase = std::fmod(x + 40.0, beatWidth) / beatWidth;
    const QPointF pt(x, baseline - BeatShape(phase) * mm);
    // The first point starts the path, and each later one joins it.
    if (x == 0) trace.moveTo(pt);
    else trace.lineTo(pt);
  }
  p.setPen(QPen(QColor(20, 20, 60), 2.0));
  p.drawPath(trace);
  QFont title = font();
  title.setPointSize(36);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(64, 0, 128));
  p.drawText(QRectF(0, 20, r.width(), 70), Qt::AlignCenter, QStringLiteral("Kalvo"));
  QFont sub = font();
  sub.setPointSize(11);
  p.setFont(sub);
  p.drawText(QRectF(0, 86, r.width(), 24), Qt::AlignCenter, QStringLiteral("Электрокардиографическая станция"));
  p.setPen(QPen(QColor(64, 0, 128), 2));
  // The border is inset by one pixel so that the 2 px pen is not half cut off at the window edge.
  p.drawRect(r.adjusted(1, 1, -1, -1));
}

// Any key closes the window, Escape and Enter included.
void TPresentF::keyPressEvent(QKeyEvent*) { accept(); }

void TPresentF::mousePressEvent(QMouseEvent*) { accept(); }

bool TPresentF::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FOwner && event->type() == QEvent::MouseButtonPress) {
    accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kv
