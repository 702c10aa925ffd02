// The patient card's input helpers: the birth field with its calendar, and the list of returning
// patients that narrows as the name is typed.
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCompleter>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QValidator>

#include "frmPacientCard.h"
#include "kv_guiclasses.h"
#include "kv_log.h"
#include "kv_loghelper.h"
#include "uPacientCardLogic.h"

namespace kv {
namespace {

TDateParts Today() { return DecodeDate(Now()); }

// The birth field takes digits and separators in the shape of a date (or of a year alone).
class TBirthValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    return TPacientCardLogic::BirthTypable(input.toStdString()) ? Acceptable : Invalid;
  }
};

// A calendar leaf: a page with a coloured top and a grid of days.
QIcon CalendarIcon(const QPalette& pal) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(pal.color(QPalette::WindowText));
  p.setBrush(pal.color(QPalette::Base));
  p.drawRect(1, 2, 13, 12);
  p.fillRect(2, 3, 12, 3, QColor(200, 40, 40));
  for (int y = 8; y <= 12; y += 2)
    for (int x = 3; x <= 12; x += 3) p.fillRect(x, y, 2, 1, pal.color(QPalette::WindowText));
  return QIcon(pm);
}

constexpr int kNameIdRole = Qt::UserRole;
constexpr int kNameTextRole = Qt::UserRole + 1;

}  // namespace

void TPacientCardFrame::SetUpBirthField() {
  edBirth->setValidator(new TBirthValidator(edBirth));
  edBirth->setPlaceholderText("дд.мм.гггг");
  edBirth->setToolTip("Дата рождения: день, месяц и год (05.03.1984, 5.3.84 или 05031984)");
  edBirth->setFixedWidth(edBirth->fontMetrics().horizontalAdvance("00.00.00000") + 16);
  btnBirthCalendar->setIcon(CalendarIcon(palette()));
  btnBirthCalendar->setToolTip("Выбрать дату рождения в календаре");
  btnBirthCalendar->setFocusPolicy(Qt::NoFocus);
  connect(edBirth, &QLineEdit::editingFinished, this, &TPacientCardFrame::BirthEdited);
  connect(btnBirthCalendar, &QToolButton::clicked, this, &TPacientCardFrame::ShowCalendar);
}

void TPacientCardFrame::SetUpNameList() {
  // The returning patients narrow as the name is typed: the list is read once the typing pauses,
  // and again only when what is typed leaves what was read.
  FNameModel = new QStandardItemModel(this);
  FNameCompleter = new QCompleter(FNameModel, this);
  FNameCompleter->setObjectName("NameCompleter");
  FNameCompleter->setCaseSensitivity(Qt::CaseInsensitive);
  FNameCompleter->setCompletionMode(QCompleter::PopupCompletion);
  FNameCompleter->setCompletionRole(kNameTextRole);
  FNameCompleter->setMaxVisibleItems(8);
  Named(FNameCompleter->popup(), "lstNames", "Пациенты, найденные по Ф.И.О.");
  cbName->lineEdit()->setCompleter(FNameCompleter);
  FNameTimer = new QTimer(this);
  FNameTimer->setSingleShot(true);
  FNameTimer->setInterval(kNameListDelayMs);
  connect(FNameTimer, &QTimer::timeout, this, &TPacientCardFrame::ReadNameList);
  connect(cbName->lineEdit(), &QLineEdit::textEdited, this, &TPacientCardFrame::NameTyped);
  connect(FNameCompleter, qOverload<const QModelIndex&>(&QCompleter::activated), this,
          &TPacientCardFrame::NameChosen);
}

void TPacientCardFrame::BirthEdited() {
  // What the user typed is shown as it is stored: "1.2.56" becomes "01.02.1956".
  if (!edBirth->isModified()) return;
  const QString normal =
      QString::fromStdString(TPacientCardLogic::NormalizeBirth(edBirth->text().toStdString(), Today()));
  if (normal != edBirth->text()) edBirth->setText(normal);
}

void TPacientCardFrame::ShowCalendar() {
  TLogHelper::LogUA(btnBirthCalendar);
  if (FCalendar == nullptr) {
    FCalendar = Named(new QCalendarWidget(this), "calBirth", "Календарь даты рождения");
    FCalendar->setWindowFlags(Qt::Popup);
    FCalendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    FCalendar->setFirstDayOfWeek(Qt::Monday);
    FCalendar->setGridVisible(true);
    FCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    connect(FCalendar, &QCalendarWidget::activated, this, [this](QDate d) {
      FCalendar->hide();
      edBirth->setText(d.toString("dd.MM.yyyy"));
      TrySetFocus(edBirth);
    });
    connect(FCalendar, &QCalendarWidget::clicked, FCalendar, &QCalendarWidget::activated);
  }
  const TDateParts today = Today();
  const QDate max(today.Year, today.Month, today.Day);
  FCalendar->setDateRange(QDate(TPacientCardLogic::kMinBirthYear, 1, 1), max);
  TPacientCardLogic::TBirth b;
  QDate shown = max.addYears(-50);
  if (TPacientCardLogic::TryParseBirth(edBirth->text().toStdString(), today, b))
    shown = QDate(b.Year, b.Month > 0 ? b.Month : 1, b.Day > 0 ? b.Day : 1);
  FCalendar->setSelectedDate(shown);
  FCalendar->move(edBirth->mapToGlobal(QPoint(0, edBirth->height())));
  FCalendar->show();
  FCalendar->setFocus();
}

void TPacientCardFrame::NameTyped(const QString& text) {
  if (FMode != 0) return;
  const QString typed = text.trimmed();
  if (typed.size() < 2) {
    FNameTimer->stop();
    FNameModel->clear();
    FNamePrefix.clear();
    return;
  }
  // Within what was read the list narrows by itself; beyond it (or when the read was cut at the
  // limit) it is read again once the typing pauses.
  if (!FNamePrefix.isEmpty() && !FNameListFull && typed.startsWith(FNamePrefix, Qt::CaseInsensitive)) return;
  FNameTimer->start();
}

void TPacientCardFrame::ReadNameList() {
  if (FMode != 0) return;
  const QString typed = cbName->lineEdit()->text().trimmed();
  if (typed.size() < 2) return;
  const std::vector<TPacientHit> hits = TPacientsDM::FindNamesStarting(typed.toStdString(), kNameListLimit);
  FNameModel->clear();
  for (const TPacientHit& h : hits) {
    const QString name = QString::fromStdString(h.Name);
    const QString birth = QString::fromStdString(h.DateBirdth);
    auto* item = new QStandardItem(birth.isEmpty() ? name : name + "  (" + birth + ")");
    item->setData(h.Id, kNameIdRole);
    item->setData(name, kNameTextRole);
    item->setEditable(false);
    FNameModel->appendRow(item);
  }
  FNamePrefix = typed;
  FNameListFull = static_cast<int>(hits.size()) >= kNameListLimit;
  if (hits.empty() || !cbName->lineEdit()->hasFocus()) return;
  FNameCompleter->setCompletionPrefix(cbName->lineEdit()->text());
  FNameCompleter->complete();
}

void TPacientCardFrame::NameChosen(const QModelIndex& index) {
  if (FMode != 0 || !index.isValid()) return;
  const int32_t id = index.data(kNameIdRole).toInt();
  if (id <= 0) return;
  LogIF("Выбран пациент картотеки [%d] [%s]", id, index.data(kNameTextRole).toString().toStdString().c_str());
  LoadReturningPatient(id);
  cbName->lineEdit()->end(false);
}

}  // namespace kv
