/*
 * Builds a step-by-step dialog: pages stacked in one holder frame with only the current one shown,
 * a clickable picture of the steps on the left, and Back, Next, Done and Close buttons. Every move
 * goes through DeactivateCurrentPage, where the page writes its params and hides, and then
 * ActivateNewPage, where the page shows, takes the focus and reads its params. Pages that
 * ShouldBeOmit are skipped. Each change recomputes the step label, the button states and the step
 * picture. Ctrl+Left/Right and clicks on the picture act like the buttons, and closing the window
 * goes through Cancel.
 */
#include "uBaseWizard.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "kv_guiclasses.h"
#include "kv_log.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"
#include "uBicReportLogic.h"

namespace kv {

QPushButton* WizardButton(QWidget* parent, const QString& text, const char* name) {
  auto* b = Named(new QPushButton(text, parent), name, text);
  // With autoDefault off, Enter in a page field does not press a wizard button.
  b->setAutoDefault(false);
  return b;
}

// ---- page ----

TBaseWizardPage::TBaseWizardPage(TBaseWizard* wizard, const QString& header) : QFrame(wizard), FWizard(wizard), FHeader(header) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  lblHeader = new QLabel(header, this);
  lblHeader->setObjectName(QStringLiteral("lblHeader"));
  QFont f = lblHeader->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  lblHeader->setFont(f);
  layout->addWidget(lblHeader);
  FBody = new QVBoxLayout;
  layout->addLayout(FBody, 1);
  FWarningPanel = new QFrame(this);
  auto* wl = new QHBoxLayout(FWarningPanel);
  wl->setContentsMargins(0, 4, 0, 0);
  lblWarning = new QLabel(FWarningPanel);
  lblWarning->setObjectName(QStringLiteral("lblWarning"));
  lblWarning->setStyleSheet(QStringLiteral("color: red;"));
  lblWarning->setWordWrap(true);
  wl->addWidget(lblWarning);
  layout->addWidget(FWarningPanel);
  FWarningPanel->hide();
  // Pages start hidden; the wizard shows only the active one.
  hide();
}

void TBaseWizardPage::FUpdateWarningLabel(const QString& text) {
  lblWarning->setText(text);
  // An empty text hides the red panel, so it takes no room.
  FWarningPanel->setVisible(!text.isEmpty());
}

void TBaseWizardPage::PageActivate() {
  show();
  // Focus is set only once the wizard is on screen; the first control is used only if it is
  // enabled and can take focus, otherwise the next child gets it.
  if (FWizard->isVisible()) {
    if (FFirstControl != nullptr && FFirstControl->isEnabled() && FFirstControl->focusPolicy() != Qt::NoFocus)
      FFirstControl->setFocus();
    else
      focusNextChild();
  }
  // FromParams on activation pairs with ToParams on deactivation, so a page reloads its values
  // each time it is shown.
  FromParams();
}

void TBaseWizardPage::PageKillActivate() {
  ToParams();
  hide();
}

// ---- wizard ----

TBaseWizard::TBaseWizard(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TBaseWizard"));
  resize(860, 560);
  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  imgSteps = new QLabel(this);
  imgSteps->setObjectName(QStringLiteral("imgSteps"));
  imgSteps->setAccessibleName(QStringLiteral("Шаги"));
  imgSteps->setFixedWidth(170);
  // The picture is drawn to the label's height: the label takes the height it is given, so that
  // the window can be made smaller again.
  imgSteps->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  imgSteps->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  imgSteps->installEventFilter(this);
  top->addWidget(imgSteps);
  FPageHolder = new QFrame(this);
  FPageHolder->setObjectName(QStringLiteral("pnlPage"));
  FPageHolder->setFrameShape(QFrame::StyledPanel);
  new QVBoxLayout(FPageHolder);
  FPageHolder->layout()->setContentsMargins(0, 0, 0, 0);
  top->addWidget(FPageHolder, 1);
  root->addLayout(top, 1);
  auto* bottom = new QHBoxLayout;
  lblSteps = new QLabel(this);
  lblSteps->setObjectName(QStringLiteral("lblSteps"));
  bottom->addWidget(lblSteps);
  bottom->addStretch(1);
  btnPrev = WizardButton(this, QStringLiteral("< Назад"), "btnPrev");
  btnNext = WizardButton(this, QStringLiteral("Далее >"), "btnNext");
  btnFinish = WizardButton(this, QStringLiteral("Готово"), "btnFinish");
  btnCancel = WizardButton(this, QStringLiteral("Закрыть"), "btnCancel");
  for (QPushButton* b : {btnPrev, btnNext, btnFinish, btnCancel}) bottom->addWidget(b);
  root->addLayout(bottom);
  connect(btnPrev, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnPrev);
    Previous();
  });
  connect(btnNext, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnNext);
    Next();
  });
  connect(btnFinish, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnFinish);
    Finish();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCancel);
    Cancel();
  });
  UpdateControlsEnabledState();
}

TBaseWizard::~TBaseWizard() = default;

// Linear search; gives -1 when there is no current page.
int TBaseWizard::CurrentIndex() const {
  for (size_t i = 0; i < FPages.size(); ++i)
    if (FPages[i] == FCurrent) return static_cast<int>(i);
  return -1;
}

void TBaseWizard::AddPage(TBaseWizardPage* page) {
  FPages.push_back(page);
  FPageHolder->layout()->addWidget(page);
  page->hide();
  // The first page added becomes current by itself, unless it should be omitted, in which case
  // ActivateNewPage leaves FCurrent unset.
  if (FCurrent == nullptr) ActivateNewPage(page);
  OnUpdateSteps();
  UpdateControlsEnabledState();
  DrawStepPicture();
}

void TBaseWizard::ActivateNewPage(TBaseWizardPage* page) {
  // A null or omitted page changes nothing: the current page stays as it was.
  if (page == nullptr || page->ShouldBeOmit()) return;
  TBaseWizardPage* previous = FCurrent;
  FCurrent = page;
  // If activation throws, the page is hidden, the error shown and the previous page restored as
  // current and activated again; a second failure is only logged.
  try {
    page->PageActivate();
  } catch (const std::exception& e) {
    page->hide();
    TMsgDlg::ShowE(e.what());
    FCurrent = previous;
    if (previous != nullptr && previous != page) {
      try {
        previous->PageActivate();
      } catch (const std::exception& again) {
        LogE(std::string("Ошибка страницы мастера: ") + again.what());
      }
    }
  }
  OnUpdateSteps();
  UpdateControlsEnabledState();
  DrawStepPicture();
}

void TBaseWizard::DeactivateCurrentPage() {
  if (FCurrent != nullptr) FCurrent->PageKillActivate();
}

void TBaseWizard::UpdateControlsEnabledState() {
  const int i = CurrentIndex();
  bool later = false;
  // Next and Done depend on whether any page after the current one is not omitted. With four pages
  // where the last is omitted, page index 2 has none later, so Done is enabled and Next is not.
  for (int k = i + 1; k < PageCount(); ++k)
    if (!Page(k)->ShouldBeOmit()) later = true;
  const bool can = FCurrent != nullptr && FCurrent->CanCantinue();
  btnCancel->setEnabled(true);
  btnNext->setEnabled(!FPages.empty() && later && can);
  // Back depends only on the index, even when every earlier page is omitted.
  btnPrev->setEnabled(!FPages.empty() && i > 0);
  btnFinish->setEnabled(!FPages.empty() && !later && can);
}

void TBaseWizard::OnUpdateSteps() {
  const QString text = QStringLiteral("Страница %1 из %2").arg(CurrentIndex() + 1).arg(PageCount());
  // The label is hidden unless FShowSteps is set, but its text is kept up to date either way.
  lblSteps->setVisible(FShowSteps);
  // The step goes to its label only: the window keeps its own name in the title bar and task list.
  lblSteps->setText(text);
}

void TBaseWizard::Next() {
  // Checking the button's state makes calls from code and keys follow the same rules as a click.
  if (FCurrent == nullptr || !btnNext->isEnabled()) return;
  DeactivateCurrentPage();
  int i = CurrentIndex() + 1;
  while (i < PageCount() - 1 && Page(i)->ShouldBeOmit()) ++i;
  ActivateNewPage(Page(std::min(i, PageCount() - 1)));
}

void TBaseWizard::Previous() {
  if (FCurrent == nullptr || !btnPrev->isEnabled()) return;
  DeactivateCurrentPage();
  int i = CurrentIndex() - 1;
  while (i > 0 && Page(i)->ShouldBeOmit()) --i;
  ActivateNewPage(Page(std::max(i, 0)));
}

void TBaseWizard::Finish() {
  if (!btnFinish->isEnabled()) return;
  DeactivateCurrentPage();
  // The current page writes its params before the dialog is accepted.
  accept();
}

void TBaseWizard::Cancel() {
  DeactivateCurrentPage();
  QDialog::reject();
}

// Esc and closing the window end in reject, so routing it through Cancel lets the current page
// write its params too.
void TBaseWizard::reject() { Cancel(); }

void TBaseWizard::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    if (event->key() == Qt::Key_Right) {
      // Clicking the button, rather than calling Next directly, also logs the action.
      if (btnNext->isEnabled()) btnNext->click();
      return;
    }
    if (event->key() == Qt::Key_Left) {
      if (btnPrev->isEnabled()) btnPrev->click();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

// StepPageAtY turns a y position into a page index from the picture's height and the page count; a
// negative result means no page.
int TBaseWizard::PageAtPictureY(int y) const { return StepPageAtY(y, imgSteps->height(), PageCount()); }

bool TBaseWizard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgSteps && event->type() == QEvent::MouseButtonPress) {
    const int page = PageAtPictureY(static_cast<QMouseEvent*>(event)->position().toPoint().y());
    // A click on the current page or on an omitted one does nothing, but the event is consumed
    // either way.
    if (page >= 0 && Page(page) != FCurrent && !Page(page)->ShouldBeOmit()) {
      DeactivateCurrentPage();
      ActivateNewPage(Page(page));
    }
    return true;
  }
  // The picture is redrawn at the new size, since it is drawn to the label's height.
  if (watched == imgSteps && event->type() == QEvent::Resize) DrawStepPicture();
  return QDialog::eventFilter(watched, event);
}

void TBaseWizard::DrawStepPicture() {
  const int w = std::max(1, imgSteps->width()), h = std::max(1, imgSteps->height());
  QPixmap pm(w, h);
  pm.fill(QColor(0x2f, 0x55, 0x7f));
  QPainter p(&pm);
  const int n = PageCount();
  // Each page gets an equal band: a 500 px label with four pages gives bands of 125, with boxes
  // 113 high starting at y 6, 131, 256 and 381.
  const int band = n > 0 ? h / n : h;
  for (int i = 0; i < n; ++i) {
    const QRect r(6, i * band + 6, w - 12, std::max(1, band - 12));
    const bool current = Page(i) == FCurrent;
    p.setPen(Qt::NoPen);
    p.setBrush(current ? QColor(255, 255, 255) : QColor(0x4a, 0x74, 0xa0));
    p.drawRoundedRect(r, 6, 6);
    p.setPen(current ? QColor(0x2f, 0x55, 0x7f) : QColor(230, 230, 230));
    QFont f = p.font();
    f.setBold(current);
    p.setFont(f);
    p.drawText(r.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               QStringLiteral("%1. %2").arg(i + 1).arg(Page(i)->Header()));
  }
  p.end();
  imgSteps->setPixmap(pm);
}

}  // namespace kv
