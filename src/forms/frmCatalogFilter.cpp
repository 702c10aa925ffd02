/*
 * Builds the catalog filter panel and keeps a TCatalogFilter in step with it. Every tick, radio
 * choice, date or text edit goes through Changed, which rebuilds the filter at once and restarts a
 * single-shot timer whose timeout emits RefreshRequested; readers may take Filter() at any moment,
 * and RefreshPending tells whether a refresh is still due. The radio choices and the text are
 * loaded from the global configuration when the frame is built and written back by its destructor,
 * when a configuration exists.
 */
#include "frmCatalogFilter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>

#include "kv_config.h"
#include "kv_guiclasses.h"
#include "kv_strutils.h"

namespace kv {
namespace {

// TDateTime counts days; the encoded date is the start of the picked day.
TDateTime ToDateTime(const QDate& d) {
  return EncodeDate(d.year(), d.month(), d.day());
}

// A picker or text box: the window colour while it can be used, the button face otherwise.
void ShowUsable(QWidget* w, bool usable) {
  w->setEnabled(usable);
  QPalette p = w->palette();
  const QPalette app = w->style()->standardPalette();
  // Only the Base role changes, and both colours come from the style's standard palette rather
  // than the widget's own.
  p.setColor(QPalette::All, QPalette::Base, usable ? app.color(QPalette::Base) : app.color(QPalette::Button));
  w->setPalette(p);
}

}  // namespace

TCatalogFilterFrame::TCatalogFilterFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("CatalogFilterFrame");
  auto check = [this](const char* name, const QString& text) {
    return Named(new QCheckBox(text, this), name, text);
  };
  auto radio = [this](const char* name, const QString& text) {
    return Named(new QRadioButton(text, this), name, text);
  };
  // Each pair is a group of its own (radio buttons of one parent would otherwise exclude each other).
  auto pair = [this](QRadioButton* a, QRadioButton* b) {
    auto* g = new QButtonGroup(this);
    g->addButton(a, 0);
    g->addButton(b, 1);
    return g;
  };
  auto date = [this](const char* name, const QString& accessible) {
    // Each picker starts at today's date and reports any date change through Changed.
    auto* e = Named(new QDateEdit(QDate::currentDate(), this), name, accessible);
    e->setCalendarPopup(true);
    e->setDisplayFormat("dd.MM.yyyy");
    connect(e, &QDateEdit::dateChanged, this, &TCatalogFilterFrame::Changed);
    return e;
  };

  chkPeriod = check("chkPeriod", "Период");
  dtFrom = date("dtFrom", "Начало периода");
  dtTo = date("dtTo", "Конец периода");
  chkSex = check("chkSex", "Пол");
  rbMale = radio("rbMale", "МУЖ");
  rbFemale = radio("rbFemale", "ЖЕН");
  chkText = check("chkText", "Произвольный текст (ФИО, диагноз, ...)");
  edText = Named(new QLineEdit(this), "edText", "Произвольный текст");
  edText->setMaxLength(250);
  chkExamType = check("chkExamType", "Обследования");
  rbEcg = radio("rbEcg", "ЭКГ");
  rbBic = radio("rbBic", "Велоэргометрия");
  chkLeads = check("chkLeads", "Схема наложения");
  rb12 = radio("rb12", "12 отв.");
  rbNehb = radio("rbNehb", "По Небу");

  QButtonGroup* groups[] = {pair(rbMale, rbFemale), pair(rbEcg, rbBic), pair(rb12, rbNehb)};
  // A stored value of 0 means male, resting ECG and 12 leads; anything else picks the other
  // button, and with no configuration the first button of each pair is chosen.
  const TKVConfig* cfg = gKVConfig;
  (cfg && cfg->GetCatalogFilterSex() != 0 ? rbFemale : rbMale)->setChecked(true);
  (cfg && cfg->GetCatalogFilterExamType() != 0 ? rbBic : rbEcg)->setChecked(true);
  (cfg && cfg->GetCatalogFilterLeads() != 0 ? rbNehb : rb12)->setChecked(true);
  if (cfg) edText->setText(QString::fromStdString(cfg->GetCatalogFilterText()));
  chkText->setChecked(true);
  // Connected only after the stored choices are set, so loading them does not start the timer;
  // only the button that becomes checked reports, so switching within a pair calls Changed once.
  for (QButtonGroup* g : groups)
    connect(g, &QButtonGroup::idToggled, this, [this](int, bool on) {
      if (on) Changed();
    });

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setVerticalSpacing(2);
  auto row = [this](std::initializer_list<QWidget*> ws) {
    auto* h = new QHBoxLayout;
    for (QWidget* w : ws) h->addWidget(w);
    h->addStretch(1);
    return h;
  };
  grid->addWidget(chkPeriod, 0, 0);
  grid->addLayout(row({dtFrom, dtTo}), 0, 1);
  grid->addWidget(chkSex, 1, 0);
  grid->addLayout(row({rbMale, rbFemale}), 1, 1);
  grid->addWidget(chkExamType, 2, 0);
  grid->addLayout(row({rbEcg, rbBic}), 2, 1);
  grid->addWidget(chkLeads, 3, 0);
  grid->addLayout(row({rb12, rbNehb}), 3, 1);
  grid->addWidget(chkText, 4, 0, 1, 2);
  grid->addWidget(edText, 5, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  for (QCheckBox* c : {chkPeriod, chkSex, chkText, chkExamType, chkLeads})
    connect(c, &QCheckBox::toggled, this, &TCatalogFilterFrame::Changed);
  connect(edText, &QLineEdit::textChanged, this, &TCatalogFilterFrame::Changed);

  // QTimer::start on a running timer restarts it, so changes less than a second apart keep
  // postponing the refresh until the input pauses.
  FTimer.setSingleShot(true);
  FTimer.setInterval(kDelayMs);
  connect(&FTimer, &QTimer::timeout, this, [this] {
    FTimer.stop();
    emit RefreshRequested();
  });
  // Fills FFilter and the enabled look of the controls before any change arrives.
  RebuildFilter();
}

TCatalogFilterFrame::~TCatalogFilterFrame() {
  if (gKVConfig == nullptr) return;
  // Only the radio choices and the text are stored; the ticks and dates are not, and chkText is
  // ticked anew at each construction.
  gKVConfig->SetCatalogFilterExamType(rbEcg->isChecked() ? 0 : 1);
  gKVConfig->SetCatalogFilterSex(rbMale->isChecked() ? 0 : 1);
  gKVConfig->SetCatalogFilterLeads(rb12->isChecked() ? 0 : 1);
  gKVConfig->SetCatalogFilterText(edText->text().toStdString());
}

void TCatalogFilterFrame::Changed() {
  RebuildFilter();
  FTimer.start();
}

void TCatalogFilterFrame::RebuildFilter() {
  TCatalogFilter f;
  f.UsePeriod = chkPeriod->isChecked();
  f.DateFrom = ToDateTime(dtFrom->date());
  // Adding just under a day makes the end date inclusive: a To date of day N passes examinations
  // up to the last instant before day N+1.
  f.DateTo = ToDateTime(dtTo->date()) + 0.999999999;
  f.UseSex = chkSex->isChecked();
  f.IsFemale = rbFemale->isChecked();
  f.Text = edText->text().toStdString();
  // Ticked but blank or whitespace-only text does not filter, though the text box stays usable.
  f.UseText = chkText->isChecked() && !Trim(f.Text).empty();
  f.UseExamType = chkExamType->isChecked();
  f.IsRestingEcg = rbEcg->isChecked();
  f.UseLeads = chkLeads->isChecked();
  f.IsNehb = rbNehb->isChecked();
  FFilter = f;

  ShowUsable(dtFrom, f.UsePeriod);
  ShowUsable(dtTo, f.UsePeriod);
  ShowUsable(edText, chkText->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{rbMale, rbFemale}) w->setEnabled(f.UseSex);
  for (QWidget* w : std::initializer_list<QWidget*>{rbEcg, rbBic}) w->setEnabled(f.UseExamType);
  for (QWidget* w : std::initializer_list<QWidget*>{rb12, rbNehb}) w->setEnabled(f.UseLeads);
}

}  // namespace kv
