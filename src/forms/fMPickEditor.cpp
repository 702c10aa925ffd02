/*
 * A tool window for choosing which complexes take part in averaging. Execute binds a photo, a lead
 * and a change callback, reads the current choice from the photo under its lock, lays out the
 * picture and places the window near the given point. The inner picture widget paints through the
 * editor's image and passes clicks to ToggleBeat. Every change of the choice goes through Apply:
 * it writes the choice into the photo, refreshes the info line, repaints and calls the callback.
 * The window hides as soon as the pointer leaves it.
 */
#include "fMPickEditor.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "kv_config.h"
#include "kv_gtypes.h"
#include "kv_guiclasses.h"
#include "uBeatChoice.h"

namespace kv {

namespace {

class TMPickPicture : public QWidget {
 public:
  // The owner is both the parent and the source of the image and the choice.
  explicit TMPickPicture(TMPickEditor* owner) : QWidget(owner), FOwner(owner) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    FOwner->Image().Paint(p, FOwner->Chosen());
  }
  void mousePressEvent(QMouseEvent* e) override {
    // BoxAt gives a negative index when the click misses every complex box; such clicks are
    // ignored.
    const int box = FOwner->Image().BoxAt(e->position().toPoint());
    if (box >= 0) FOwner->ToggleBeat(box);
  }

 private:
  TMPickEditor* FOwner;
};

}  // namespace

TMPickEditor::TMPickEditor(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("MPickEditor"));
  setWindowTitle(QStringLiteral("Комплексы участвующие в усреднении"));
  setAccessibleName(windowTitle());
  pbImage = Named(new TMPickPicture(this), "pbImage", QStringLiteral("Комплексы ЭКГ"));
  btnSelectAll = Named(new QPushButton(QStringLiteral("Выбрать все"), this), "btnSelectAll", QStringLiteral("Выбрать все"));
  btnClearAll = Named(new QPushButton(QStringLiteral("Снять все выделение"), this), "btnClearAll",
                      QStringLiteral("Снять все выделение"));
  lbInfo = new QLabel(this);
  lbInfo->setObjectName(QStringLiteral("lbInfo"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnSelectAll);
  buttons->addWidget(btnClearAll);
  buttons->addStretch();
  buttons->addWidget(lbInfo);
  auto* box = new QVBoxLayout(this);
  box->addWidget(pbImage, 1);
  box->addLayout(buttons);
  connect(btnSelectAll, &QPushButton::clicked, this, [this] { SetAll(true); });
  connect(btnClearAll, &QPushButton::clicked, this, [this] { SetAll(false); });
}

void TMPickEditor::Execute(IPhoto photo, int lead, std::function<void()> changed, QPoint screenPoint) {
  FPhoto = std::move(photo);
  FLead = lead;
  FChanged = std::move(changed);
  {
    // The lock is held only while the heart-rate data is read.
    TPhotoLock lock(*FPhoto);
    FChosen = ChosenBeats(FPhoto->GetChSS());
  }
  Relayout();
  // Left edge of the screen at the button's height, then centred and kept on the screen.
  QScreen* screen = QGuiApplication::screenAt(screenPoint);
  if (!screen) screen = QGuiApplication::primaryScreen();
  // Falls back to a 1024 x 768 area when no screen can be found.
  const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  adjustSize();
  // The width is the available width less 16. The height is the natural height, capped to the
  // available height.
  resize(avail.width() - 16, std::min(sizeHint().height(), avail.height()));
  QPoint at(avail.left() + (avail.width() - width()) / 2, screenPoint.y());
  // Keeps the window inside the area vertically. std::max keeps clamp's upper bound at or above
  // the lower one. Example: top 0, bottom 767, height 900 gives an upper bound of max(0, -133) =
  // 0, so y = 0.
  at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - height())));
  move(at);
  show();
  raise();
}

void TMPickEditor::Relayout() {
  const TSharedSmintM ecg = FPhoto->GetData();
  TSmintV samples;
  TIntV complexes;
  if (static_cast<size_t>(FLead) < ecg->size()) {
    const TSmintV& lead = (*ecg)[static_cast<size_t>(FLead)];
    // Takes at most the first kSeconds * 500 samples of the lead; the 500 is the same rate Xs
    // divides by. A lead index out of range leaves the samples empty.
    samples.assign(lead.begin(), lead.begin() + std::min<ptrdiff_t>(static_cast<ptrdiff_t>(lead.size()), kSeconds * 500));
  }
  {
    TPhotoLock lock(*FPhoto);
    complexes = FPhoto->GetChSS().ComplexPos;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  TMPickImage::TParams params;
  // The picture width is the window width set in Execute, less 24 more.
  params.Width = (screen ? screen->availableGeometry().width() : 1024) - 16 - 24;
  // Pixels per millimetre: at 96 dpi that is 96 / 25.4 ≈ 3.78.
  params.Ppm = (screen ? screen->logicalDotsPerInchX() : 96.0) / 25.4;
  // Pixels per sample: at 25 mm/s and 3.78 px/mm this is 25 × 3.78 / 500 ≈ 0.19.
  params.Xs = (gKVConfig ? gKVConfig->GetBEcgSpeed() : 25) * params.Ppm / 500.0;
  params.AmplitudeMm = gKVConfig ? gKVConfig->GetBEcgAmpl() : 10;
  params.AmplScale = DeviceAmplScale();
  FImage.Layout(samples, complexes, params);
  // The minimum size keeps the whole laid-out picture from being squeezed by the layout.
  pbImage->setMinimumSize(params.Width, FImage.Height());
  {
    TPhotoLock lock(*FPhoto);
    lbInfo->setText(QString::fromStdString(BeatChoiceInfo(FPhoto->GetChSS(), kSeconds)));
  }
  pbImage->update();
}

void TMPickEditor::ToggleBeat(int i) {
  // Ignores indexes outside the choice, e.g. a box beyond the beats read in Execute.
  if (i < 0 || static_cast<size_t>(i) >= FChosen.size()) return;
  FChosen[static_cast<size_t>(i)] = !FChosen[static_cast<size_t>(i)];
  Apply();
}

void TMPickEditor::SetAll(bool chosen) {
  std::fill(FChosen.begin(), FChosen.end(), chosen);
  Apply();
}

void TMPickEditor::Apply() {
  // Before the first Execute there is no photo, so nothing is applied.
  if (!FPhoto) return;
  ApplyChosenBeats(*FPhoto, FChosen);
  {
    TPhotoLock lock(*FPhoto);
    lbInfo->setText(QString::fromStdString(BeatChoiceInfo(FPhoto->GetChSS(), kSeconds)));
  }
  pbImage->update();
  if (FChanged) FChanged();
}

// Hiding keeps the editor and its state; the next Execute reloads them from a photo.
void TMPickEditor::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  hide();
}

}  // namespace kv
