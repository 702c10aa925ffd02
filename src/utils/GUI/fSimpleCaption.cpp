/*
 * Shows short notices either in a window's visible notice status bar or in a frameless,
 * always-on-top banner that takes no focus. Execute builds the banner, sizes it and stacks it
 * above other visible banners at the bottom of the active window or screen. It then shows the
 * banner and starts the fade timer, whose OnTick raises opacity and calls Finish once the duration
 * has passed. closeEvent refuses every close until Finish sets FCanClose, so a banner with a
 * negative duration stays until Finish is called; timed banners also finish on a click.
 */
#include "fSimpleCaption.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {
namespace {

// Fade and expiry are checked every 200 ms.
constexpr int kTickMs = 200;
// Opacity climbs from 100 by 50 per tick, capped at 255: 100, 150, 200, 250, 255, so it is full
// after four ticks (800 ms).
constexpr int kOpacityStep = 50;
constexpr int kMinWidth = 436;
constexpr int kMargin = 16;  // from the edges of the window it belongs to

// Only a visible status bar named "sbNotices" in the owner's top-level window counts; a hidden one
// sends the notice to a banner.
QStatusBar* NoticeLine(QWidget* owner) {
  if (owner == nullptr) return nullptr;
  QWidget* window = owner->window();
  auto* line = window->findChild<QStatusBar*>(QStringLiteral("sbNotices"));
  return line != nullptr && line->isVisible() ? line : nullptr;
}

}  // namespace

QString TSimpleCaptionF::CaptionForKind(int kind) {
  switch (kind) {
    case 1: return QStringLiteral("Информация");
    case 2: return QStringLiteral("Замечание");
    case 3: return QStringLiteral("Ошибка!");
    // Any kind other than 1 to 3 gets the program name.
    default: return QStringLiteral("Kalvo");
  }
}

TSimpleCaptionF::TSimpleCaptionF(const QString& text, int kind, int durationMs)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      FLabel(new QLabel(text, this)),
      FDurationMs(durationMs) {
  setObjectName(QStringLiteral("SimpleCaptionF"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(CaptionForKind(kind));
  setAccessibleName(CaptionForKind(kind));
  // A negative duration marks a progress notice, which gets the hourglass over the banner.
  if (durationMs < 0) setCursor(Qt::WaitCursor);
  setStyleSheet(QStringLiteral("TSimpleCaptionF { background: #fff6c8; border: 1px solid #8a7a2a; }"
                               "QLabel { color: black; font-weight: bold; }"));
  FLabel->setObjectName(QStringLiteral("lbNotice"));
  FLabel->setAlignment(Qt::AlignCenter);
  FLabel->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->addWidget(FLabel);
  // The banner starts faint at 100/255; Execute sets a progress banner fully opaque instead.
  setWindowOpacity(FOpacity / 255.0);
  FCreated.start();
  connect(&FTimer, &QTimer::timeout, this, &TSimpleCaptionF::OnTick);
}

TSimpleCaptionF* TSimpleCaptionF::Execute(const std::string& text, int kind, int durationMs) {
  auto* f = new TSimpleCaptionF(QString::fromStdString(text), kind, durationMs);
  const QWidget* anchor = QApplication::activeWindow();
  const QRect area = anchor ? anchor->frameGeometry()
                            : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                : QRect(0, 0, 800, 600));
  // As wide as the text wants, within the window; as tall as its lines need.
  const int width = std::clamp(f->sizeHint().width(), kMinWidth, std::max(kMinWidth, area.width() - 2 * kMargin));
  // With word wrap the layout reports a height for the chosen width; otherwise the size hint's
  // height is used.
  f->resize(width, f->heightForWidth(width) > 0 ? f->heightForWidth(width) : f->sizeHint().height());
  // At the bottom of the window, above the notices still shown there.
  int bottom = area.bottom() - kMargin;
  // Each other visible banner whose centre lies in the same area lifts the bottom to 4 px above
  // its top, so banners stack instead of overlapping.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* other = qobject_cast<TSimpleCaptionF*>(w); other != nullptr && other != f && other->isVisible() &&
                                                          area.contains(other->geometry().center()))
      bottom = std::min(bottom, other->geometry().top() - 4);
  f->move(area.center().x() - width / 2, bottom - f->height());
  f->show();
  // Timed banners fade in and expire through OnTick. A progress banner has no timer and closes
  // only through Finish.
  if (durationMs >= 0) f->FTimer.start(kTickMs);
  else f->setWindowOpacity(1.0);
  // Paint at once even when the caller keeps the event loop busy afterwards.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return f;
}

TSimpleCaptionF* TSimpleCaptionF::Notify(const std::string& text, int durationMs, QWidget* owner) {
  if (QStatusBar* line = NoticeLine(owner != nullptr ? owner : QApplication::activeWindow())) {
    // A CR would break the single status line, so each becomes a space.
    line->showMessage(QString::fromStdString(text).replace('\r', ' '), durationMs);
    return nullptr;
  }
  // The fallback banner uses kind 0, titled with the program name.
  return Execute(text, 0, durationMs);
}

void TSimpleCaptionF::Finish() {
  // This must be set before close(), or closeEvent refuses the close.
  FCanClose = true;
  FTimer.stop();
  close();
}

void TSimpleCaptionF::OnTick() {
  FOpacity = std::min(255, FOpacity + kOpacityStep);
  setWindowOpacity(FOpacity / 255.0);
  // A duration of 0 still shows the banner until the first tick, about 200 ms.
  if (FCreated.elapsed() > FDurationMs) Finish();
}

void TSimpleCaptionF::closeEvent(QCloseEvent* event) {
  // Closes requested by the window system are refused as well; only Finish gets through.
  if (FCanClose) event->accept();
  else event->ignore();
}

void TSimpleCaptionF::keyPressEvent(QKeyEvent* event) {
  event->accept();  // keys never close the notice
}

void TSimpleCaptionF::mousePressEvent(QMouseEvent* event) {
  // A click puts a timed notice away early; a progress notice stays until its work ends.
  event->accept();
  if (FDurationMs >= 0) Finish();
}

}  // namespace kv
