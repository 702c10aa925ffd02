#include "fSimpleCaption.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace kv {
namespace {

constexpr int kTickMs = 200;
constexpr int kOpacityStep = 50;

}  // namespace

QString TSimpleCaptionF::CaptionForKind(int kind) {
  switch (kind) {
    case 1: return QStringLiteral("Информация");
    case 2: return QStringLiteral("Замечание");
    case 3: return QStringLiteral("Ошибка!");
    default: return QStringLiteral("Kalvo");
  }
}

TSimpleCaptionF::TSimpleCaptionF(const QString& text, int kind, int durationMs)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      FLabel(new QLabel(text, this)),
      FDurationMs(durationMs) {
  setObjectName(QStringLiteral("SimpleCaptionF"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(CaptionForKind(kind));
  setFixedSize(436, 67);
  setCursor(Qt::WaitCursor);
  FLabel->setAlignment(Qt::AlignCenter);
  FLabel->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FLabel);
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
  f->move(area.center() - QPoint(f->width() / 2, f->height() / 2));
  f->show();
  f->FTimer.start(kTickMs);
  // Paint at once even when the caller keeps the event loop busy afterwards.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return f;
}

void TSimpleCaptionF::OnTick() {
  QApplication::alert(this);  // flash the caption
  FOpacity = std::min(255, FOpacity + kOpacityStep);
  setWindowOpacity(FOpacity / 255.0);
  if (FCreated.elapsed() > FDurationMs) {
    FCanClose = true;
    FTimer.stop();
    close();
  }
}

void TSimpleCaptionF::closeEvent(QCloseEvent* event) {
  if (FCanClose) event->accept();
  else event->ignore();
}

void TSimpleCaptionF::keyPressEvent(QKeyEvent* event) {
  event->accept();  // keys never close the notice
}

}  // namespace kv
