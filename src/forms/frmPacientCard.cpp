/*
 * Edits a patient card: name, birth date and sex, bound to FPac's dataset, and the examination
 * fields, bound to FExam's dataset, plus a threshold heart-rate panel. Prepare clears the card
 * and, in mode 1, loads a stored patient and examination by ID through ToGUI. FromGUI writes the
 * fields back, and ForceNewCard appends or edits both rows, posts the patient before the
 * examination and commits retaining. FFilling mutes the change handlers while code fills fields,
 * so FModified tracks only user edits. In mode 0 the name box searches stored names, and picking
 * one copies that patient and their last examination into a new card.
 */
#include "frmPacientCard.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "dmDoctors.h"
#include "fDoctorsVoc.h"
#include "kv_config.h"
#include "kv_format.h"
#include "kv_glyphs.h"
#include "kv_guiclasses.h"
#include "kv_log.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"
#include "kv_strutils.h"
#include "kvDb.h"
#include "uPacientCardLogic.h"
#include "uSubMaxChSSModel.h"

namespace kv {
namespace {

// Every age, birth and threshold helper here gets its current date from this one function.
TDateParts Today() { return DecodeDate(Now()); }

// Formats a stored date-time column as "dd.MM.yyyy hh:mm:ss" for the "created" label.
QString FormatDateTime(TDateTime v) {
  const TDateParts d = DecodeDate(v);
  const TTimeParts t = DecodeTime(v);
  return QDateTime(QDate(d.Year, d.Month, d.Day), QTime(t.Hour, t.Min, t.Sec)).toString("dd.MM.yyyy hh:mm:ss");
}

std::string Text(const QLineEdit* e) { return std::string(Trim(e->text().toStdString())); }

// Trimmed text, or NULL for an empty one.
TDbValue TextOrNull(const QLineEdit* e) {
  const std::string t = Text(e);
  return t.empty() ? TDbValue() : TDbValue(t);
}

// A row to read or fill: a stored one, or one being inserted.
bool HasRow(const TDataSet& ds) {
  return ds.Active() && (!ds.IsEmpty() || ds.State() == TDataSetState::Insert);
}

// A NULL column shows as an empty field.
QString ValueText(const TDbValue& v) { return v.IsNull() ? QString() : QString::fromStdString(v.AsString()); }

}  // namespace

// Emits before the list opens, so FillNameList can rebuild the items from the typed text first.
void TNameSearchBox::showPopup() {
  emit AboutToPopup();
  QComboBox::showPopup();
}

TPacientCardFrame::TPacientCardFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("PacientCardFrame");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setVerticalSpacing(4);
  // The buddy lets the label's shortcut focus its field.
  auto label = [this](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setBuddy(buddy);
    return l;
  };

  lblCreated = Named(new QLabel(" -", this), "lblCreated", "Дата создания карточки");
  lblLock = Named(new QLabel(this), "lblLock", "Обследование заблокировано");
  lblLock->setPixmap(LockPixmap(16));
  lblLock->setToolTip(QString::fromUtf8(kLockHint));
  lblLock->hide();
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Карточка создана:", this));
  top->addWidget(lblCreated, 1);
  top->addWidget(lblLock);
  grid->addLayout(top, 0, 0, 1, 4);

  cbName = Named(new TNameSearchBox(this), "cbName", " Ф.И.О.");
  cbName->setEditable(true);
  cbName->setInsertPolicy(QComboBox::NoInsert);
  cbName->setMaxVisibleItems(8);
  cbName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbName->setMinimumContentsLength(30);
  grid->addWidget(label(" Ф.И.О.", cbName), 1, 0);
  grid->addWidget(cbName, 1, 1, 1, 3);

  edBirth = Named(new QLineEdit(this), "edBirth", "Дата рождения");
  edBirth->setMaxLength(50);  // older cards may hold longer texts
  btnBirthCalendar = Named(new QToolButton(this), "btnBirthCalendar", "Выбрать дату рождения в календаре");
  SetUpBirthField();
  lblAge = Named(new QLabel(this), "lblAge", "Возраст");
  lblAge->setMinimumWidth(70);
  cbSex = Named(new QComboBox(this), "cbSex", "Пол");
  // The index is stored as IS_FEMAIL (1 = second item), and the threshold treats index 0 as male,
  // so the item order matters.
  cbSex->addItems({"МУЖ", "ЖЕН"});
  cbScheme = Named(new QComboBox(this), "cbScheme", "Схема наложения электродов");
  // The index is stored as NEHB_MODE and remembered in the config as the last selected scheme.
  cbScheme->addItems({"12 отв.", "По Небу"});
  auto* birth = new QHBoxLayout;
  birth->addWidget(edBirth);
  birth->addWidget(btnBirthCalendar);
  birth->addSpacing(6);
  birth->addWidget(lblAge);
  birth->addSpacing(12);
  birth->addWidget(label("Пол", cbSex));
  birth->addWidget(cbSex);
  birth->addSpacing(12);
  birth->addWidget(label("Отведения", cbScheme));
  birth->addWidget(cbScheme);
  birth->addStretch(1);
  grid->addWidget(label("Дата рождения", edBirth), 2, 0);
  grid->addLayout(birth, 2, 1, 1, 3);

  chkSecond = Named(new QCheckBox("Повторно", this), "chkSecond", "Повторно");
  chkUrgent = Named(new QCheckBox("Срочно !", this), "chkUrgent", "Срочно");
  edHeight = Named(new QLineEdit(this), "edHeight", "Рост");
  edWeight = Named(new QLineEdit(this), "edWeight", "Вес");
  edPressureA = Named(new QLineEdit(this), "edPressureA", "Систолическое давление");
  edPressureB = Named(new QLineEdit(this), "edPressureB", "Диастолическое давление");
  for (QLineEdit* e : {edHeight, edWeight, edPressureA, edPressureB}) {
    e->setMaxLength(4);
    e->setFixedWidth(48);
  }
  lblHeightUnit = Named(new QLabel("см", this), "lblHeightUnit", "сантиметров");
  lblWeightUnit = Named(new QLabel("кг", this), "lblWeightUnit", "килограммов");
  auto* body = new QHBoxLayout;
  body->addWidget(label("Рост", edHeight));
  body->addWidget(edHeight);
  body->addWidget(lblHeightUnit);
  body->addSpacing(8);
  body->addWidget(label("Вес", edWeight));
  body->addWidget(edWeight);
  body->addWidget(lblWeightUnit);
  body->addSpacing(12);
  body->addWidget(label("Давление", edPressureA));
  body->addWidget(edPressureA);
  body->addWidget(new QLabel("/", this));
  body->addWidget(edPressureB);
  body->addWidget(new QLabel("мм рт. ст.", this));
  body->addSpacing(12);
  body->addWidget(chkSecond);
  body->addWidget(chkUrgent);
  body->addStretch(1);
  grid->addLayout(body, 3, 1, 1, 3);

  edAddress = Named(new QLineEdit(this), "edAddress", "Адрес");
  edDiagnose = Named(new QLineEdit(this), "edDiagnose", "Диагноз");
  edComment = Named(new QLineEdit(this), "edComment", "Комментарий");
  edAddress->setMaxLength(250);
  edDiagnose->setMaxLength(250);
  edComment->setMaxLength(250);
  grid->addWidget(label("Адрес", edAddress), 4, 0);
  grid->addWidget(edAddress, 4, 1, 1, 3);
  grid->addWidget(label("Диагноз", edDiagnose), 5, 0);
  grid->addWidget(edDiagnose, 5, 1, 1, 3);
  grid->addWidget(label("Комментарий", edComment), 6, 0);
  grid->addWidget(edComment, 6, 1, 1, 3);

  cbDoctor = Named(new QComboBox(this), "cbDoctor", "Направивший врач");
  btnDoctors = Named(new QToolButton(this), "btnDoctors", "Список врачей");
  btnDoctors->setText("...");
  btnDoctors->setToolTip("Отобразить список врачей для редактирования");
  auto* doc = new QHBoxLayout;
  doc->addWidget(cbDoctor, 1);
  doc->addWidget(btnDoctors);
  grid->addWidget(label("Врач", cbDoctor), 7, 0);
  grid->addLayout(doc, 7, 1, 1, 3);

  pnlSubMax = new QWidget(this);
  pnlSubMax->setObjectName("pnlSubMax");
  edSubMax = Named(new QLineEdit(pnlSubMax), "edSubMax", "Пороговая ЧСС");
  edSubMax->setMaxLength(3);
  edSubMax->setFixedWidth(40);
  cbLevel = Named(new QComboBox(pnlSubMax), "cbLevel", "Уровень от максимальной ЧСС");
  // Items run "40 %" to "95 %" in steps of 5, then "100%" with no space. The text itself goes to
  // the threshold model and the config, so stored levels must match these texts exactly.
  for (int l = 40; l <= 95; l += 5) cbLevel->addItem(QString("%1 %").arg(l));
  cbLevel->addItem("100%");
  auto* sub = new QHBoxLayout(pnlSubMax);
  sub->setContentsMargins(0, 0, 0, 0);
  sub->addWidget(new QLabel("Пороговая ЧСС:", pnlSubMax));
  sub->addWidget(edSubMax);
  sub->addWidget(new QLabel("по уровню", pnlSubMax));
  sub->addWidget(cbLevel);
  sub->addWidget(new QLabel("от максимальной (с учетом пола и возраста)", pnlSubMax));
  sub->addStretch(1);
  grid->addWidget(pnlSubMax, 8, 0, 1, 4);
  grid->setColumnStretch(1, 1);

  // A level from the config that matches no item falls back to "75 %".
  const std::string level = gKVConfig ? gKVConfig->GetSubMaxChSSLevel() : "75 %";
  const int li = cbLevel->findText(QString::fromStdString(level));
  cbLevel->setCurrentIndex(li >= 0 ? li : cbLevel->findText("75 %"));

  // The tab order follows the card's field order. The Enter/Down/Up handling in eventFilter walks
  // the same focus chain.
  setTabOrder(cbName, edBirth);
  setTabOrder(edBirth, cbSex);
  setTabOrder(cbSex, cbScheme);
  setTabOrder(cbScheme, edHeight);
  setTabOrder(edHeight, edWeight);
  setTabOrder(edWeight, edPressureA);
  setTabOrder(edPressureA, edPressureB);
  setTabOrder(edPressureB, chkSecond);
  setTabOrder(chkSecond, chkUrgent);
  setTabOrder(chkUrgent, edAddress);
  setTabOrder(edAddress, edDiagnose);
  setTabOrder(edDiagnose, edComment);
  setTabOrder(edComment, cbDoctor);
  setTabOrder(cbDoctor, btnDoctors);
  setTabOrder(btnDoctors, edSubMax);
  setTabOrder(edSubMax, cbLevel);

  // These fields use textEdited, which fires only on user typing. edBirth uses textChanged
  // instead, so the age label also follows values that code fills in, and BirthOrSexChanged checks
  // FFilling itself.
  for (QLineEdit* e : {edHeight, edWeight, edPressureA, edPressureB, edAddress, edDiagnose, edComment, edSubMax})
    connect(e, &QLineEdit::textEdited, this, &TPacientCardFrame::Changed);
  connect(cbName, &QComboBox::editTextChanged, this, &TPacientCardFrame::Changed);
  connect(edBirth, &QLineEdit::textChanged, this, &TPacientCardFrame::BirthOrSexChanged);
  connect(cbSex, &QComboBox::currentIndexChanged, this, &TPacientCardFrame::BirthOrSexChanged);
  // Only a user's level change recomputes the threshold, so ToGUI's stored threshold survives
  // filling.
  connect(cbLevel, &QComboBox::currentIndexChanged, this, [this] {
    if (FFilling) return;
    Changed();
    RecomputeThreshold();
  });
  for (QComboBox* c : {cbScheme, cbDoctor}) connect(c, &QComboBox::currentIndexChanged, this, &TPacientCardFrame::Changed);
  for (QCheckBox* c : {chkSecond, chkUrgent}) connect(c, &QCheckBox::toggled, this, &TPacientCardFrame::Changed);
  connect(cbName, &TNameSearchBox::AboutToPopup, this, &TPacientCardFrame::FillNameList);
  SetUpNameList();
  connect(cbName, &QComboBox::activated, this, &TPacientCardFrame::NameActivated);
  connect(btnDoctors, &QToolButton::clicked, this, &TPacientCardFrame::ShowDoctors);

  // Key presses in the editable name box reach its inner line edit, so that widget is filtered
  // too.
  for (QWidget* w : std::initializer_list<QWidget*>{cbName, edBirth, cbSex, cbScheme, edHeight, edWeight, edPressureA,
                                                    edPressureB, chkSecond, chkUrgent, edAddress, edDiagnose,
                                                    edComment, cbDoctor, edSubMax, cbLevel})
    w->installEventFilter(this);
  cbName->lineEdit()->installEventFilter(this);
  ClearGUI();
}

void TPacientCardFrame::Changed() {
  if (!FFilling) FModified = true;
}

// The age label follows every change, including fills. Only a user change marks the card modified
// and recomputes the threshold.
void TPacientCardFrame::BirthOrSexChanged() {
  UpdateAgeLabel();
  if (FFilling) return;
  FModified = true;
  RecomputeThreshold();
}

void TPacientCardFrame::UpdateAgeLabel() {
  lblAge->setText(QString::fromStdString(TPacientCardLogic::AgeText(edBirth->text().toStdString(), Today())));
}

// The value comes from the age in edBirth, the sex (index 0 passed as male) and the level text.
void TPacientCardFrame::RecomputeThreshold() {
  edSubMax->setText(QString::number(GetSubmaxChSS(cbLevel->currentText().toStdString())));
}

int TPacientCardFrame::GetPacientAge() const {
  return TPacientCardLogic::GetAge(edBirth->text().toStdString(), Today());
}

int TPacientCardFrame::GetSubmaxChSS(const std::string& level) const {
  return TSubMaxChSSModel::Threshold(GetPacientAge(), cbSex->currentIndex() == 0, level);
}

// FFilling keeps the clearing from marking the card modified, and FModified is reset last. The
// scheme defaults to the one last saved in the config.
void TPacientCardFrame::ClearGUI() {
  FFilling = true;
  lblCreated->setText(" -");
  chkSecond->setChecked(false);
  chkUrgent->setChecked(false);
  cbSex->setCurrentIndex(0);
  cbName->clear();
  cbName->setEditText({});
  for (QLineEdit* e : {edBirth, edHeight, edWeight, edPressureA, edPressureB, edAddress, edDiagnose, edComment, edSubMax})
    e->clear();
  cbDoctor->setCurrentIndex(-1);
  cbScheme->setCurrentIndex(gKVConfig && gKVConfig->GetLastSelNature() ? 1 : 0);
  UpdateAgeLabel();
  FFilling = false;
  FModified = false;
}

// Keeps the selected doctor by name across the reload. With none selected, it uses the config's
// last doctor name, then the first item, and -1 for an empty list. Item data is the doctor ID,
// later matched by findData and stored as REF_DOCTOR. The caller's FFilling is saved and restored,
// so this also works in the middle of a fill.
void TPacientCardFrame::RefreshDoctorsList() {
  const QString keep = cbDoctor->currentIndex() >= 0 ? cbDoctor->currentText() : QString();
  const bool filling = FFilling;
  FFilling = true;
  cbDoctor->clear();
  TIdList list;
  TDoctorDM::GetDoctorsList(list);
  for (const auto& [name, id] : list) cbDoctor->addItem(QString::fromStdString(name), id);
  QString wanted = keep;
  if (wanted.isEmpty() && gKVConfig) wanted = QString::fromStdString(gKVConfig->GetLastDoctorName());
  const int i = cbDoctor->findText(wanted);
  cbDoctor->setCurrentIndex(i >= 0 ? i : (cbDoctor->count() > 0 ? 0 : -1));
  FFilling = filling;
}

void TPacientCardFrame::EnablePatientFields(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{cbName, edBirth, cbSex}) w->setEnabled(enabled);
}

void TPacientCardFrame::EnableExamFields(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{cbScheme, chkSecond, chkUrgent, edHeight, edWeight, edPressureA,
                                                    edPressureB, edAddress, edDiagnose, edComment, cbDoctor,
                                                    btnDoctors, edSubMax, cbLevel})
    w->setEnabled(enabled);
}

// Outside mode 1, both datasets stay closed and the card stays empty, for ForceNewCard to create.
// In mode 1, each field group is enabled only if its row was found. ApplyLock runs last, so a lock
// overrides that.
void TPacientCardFrame::Prepare(int mode, int32_t pacientId, int32_t examId) {
  EnablePatientFields(true);
  EnableExamFields(true);
  FMode = mode;
  FLocked = false;
  ClearGUI();
  RefreshDoctorsList();
  FPac.DS().Close();
  FExam.DS().Close();
  if (mode == 1) {
    const bool pacFound = FPac.InitByID(pacientId);
    const bool examFound = FExam.InitByID(examId);
    EnablePatientFields(pacFound);
    EnableExamFields(examFound);
    ToGUI();
  }
  ApplyLock();
}

// A locked examination disables every field. Nothing is re-enabled here; Prepare does that before
// calling it.
void TPacientCardFrame::ApplyLock() {
  FLocked = FExam.DS().Active() && !FExam.DS().IsEmpty() && FExam.DS().Value("LOCKED").AsBoolean();
  lblLock->setVisible(FLocked);
  if (FLocked) {
    EnablePatientFields(false);
    EnableExamFields(false);
  }
}

void TPacientCardFrame::ToGUI() {
  FFilling = true;
  const bool hasPac = FPac.DS().Active() && !FPac.DS().IsEmpty();
  const bool hasExam = FExam.DS().Active() && !FExam.DS().IsEmpty();
  if (hasPac) {
    const TDataSet& p = FPac.DS();
    lblCreated->setText(" " + FormatDateTime(p.Value("DATE_CREATE").AsDouble()));
    cbName->setEditText(ValueText(p.Value("PACIENT_NAME")));
    edBirth->setText(ValueText(p.Value("DATE_BIRDTH")));
    cbSex->setCurrentIndex(p.Value("IS_FEMAIL").AsBoolean() ? 1 : 0);
  }
  bool storedThreshold = false;
  if (hasExam) {
    const TDataSet& e = FExam.DS();
    chkSecond->setChecked(e.Value("IS_SECOND").AsBoolean());
    chkUrgent->setChecked(e.Value("IS_URGENT").AsBoolean());
    edHeight->setText(ValueText(e.Value("HEIGHT")));
    edWeight->setText(ValueText(e.Value("WEIGHT")));
    // NULL pressures leave the fields as ClearGUI left them.
    if (!e.Value("PRESSURE_A").IsNull()) edPressureA->setText(ValueText(e.Value("PRESSURE_A")));
    if (!e.Value("PRESSURE_B").IsNull()) edPressureB->setText(ValueText(e.Value("PRESSURE_B")));
    edAddress->setText(ValueText(e.Value("ADDRESS")));
    edDiagnose->setText(ValueText(e.Value("DIAGNOSE")));
    edComment->setText(ValueText(e.Value("COMMENT")));
    cbScheme->setCurrentIndex(e.Value("NEHB_MODE").AsBoolean() ? 1 : 0);
    if (!e.Value("REF_DOCTOR").IsNull()) {
      const int i = cbDoctor->findData(e.Value("REF_DOCTOR").AsInteger());
      if (i >= 0) cbDoctor->setCurrentIndex(i);
    }
    // A stored examination keeps the threshold it was examined with; only a new examination
    // (a returning patient's new card) gets one computed for today.
    if (FMode == 1 && !e.Value("SUB_MAX_CHSS").IsNull()) {
      edSubMax->setText(ValueText(e.Value("SUB_MAX_CHSS")));
      storedThreshold = true;
    }
  }
  if (!storedThreshold) RecomputeThreshold();
  UpdateAgeLabel();
  FFilling = false;
  FModified = false;
}

// Without force, an unmodified card writes nothing. A row in Browse state is edited and posted
// here. A row already being inserted or edited, as ForceNewCard leaves it, is left for the caller
// to post.
void TPacientCardFrame::FromGUI(bool force) {
  if (!FModified && !force) return;
  if (HasRow(FPac.DS())) {
    TDataSet& p = FPac.DS();
    const bool editHere = p.State() == TDataSetState::Browse;
    if (editHere) p.Edit();
    p.SetValue("PACIENT_NAME", std::string(Trim(cbName->currentText().toStdString())));
    // The birth text goes through NormalizeBirth, and an empty result is stored as NULL.
    const std::string birth = TPacientCardLogic::NormalizeBirth(edBirth->text().toStdString(), Today());
    p.SetValue("DATE_BIRDTH", birth.empty() ? TDbValue() : TDbValue(birth));
    p.SetValue("IS_FEMAIL", cbSex->currentIndex());
    if (editHere) p.Post();
  }
  if (HasRow(FExam.DS())) {
    TDataSet& e = FExam.DS();
    const bool editHere = e.State() == TDataSetState::Browse;
    if (editHere) e.Edit();
    e.SetValue("IS_SECOND", chkSecond->isChecked() ? 1 : 0);
    e.SetValue("IS_URGENT", chkUrgent->isChecked() ? 1 : 0);
    bool given = false;
    int v = 0;
    // A value outside the range leaves the column as it was. A value not given stores NULL.
    if (TPacientCardLogic::TryOptionalWhole(edHeight->text().toStdString(), TPacientCardLogic::kMinHeight,
                                            TPacientCardLogic::kMaxHeight, given, v))
      e.SetValue("HEIGHT", given ? TDbValue(v) : TDbValue());
    if (TPacientCardLogic::TryOptionalWhole(edWeight->text().toStdString(), TPacientCardLogic::kMinWeight,
                                            TPacientCardLogic::kMaxWeight, given, v))
      e.SetValue("WEIGHT", given ? TDbValue(v) : TDbValue());
    e.SetValue("ADDRESS", TextOrNull(edAddress));
    e.SetValue("DIAGNOSE", TextOrNull(edDiagnose));
    e.SetValue("COMMENT", TextOrNull(edComment));
    // A pressure that TryInt rejects leaves the stored value unchanged rather than clearing it.
    if (TPacientCardLogic::TryInt(edPressureA->text().toStdString(), v)) e.SetValue("PRESSURE_A", v);
    if (TPacientCardLogic::TryInt(edPressureB->text().toStdString(), v)) e.SetValue("PRESSURE_B", v);
    if (cbDoctor->currentIndex() >= 0) {
      // The doctor's name is remembered in the config, and RefreshDoctorsList uses it for the next
      // empty card.
      e.SetValue("REF_DOCTOR", cbDoctor->currentData().toInt());
      if (gKVConfig) gKVConfig->SetLastDoctorName(cbDoctor->currentText().toStdString());
    } else {
      e.SetValue("REF_DOCTOR", TDbValue());
    }
    e.SetValue("NEHB_MODE", cbScheme->currentIndex());
    if (TPacientCardLogic::TryInt(edSubMax->text().toStdString(), v)) e.SetValue("SUB_MAX_CHSS", v);
    if (editHere) e.Post();
  }
  // Saved even when there is no row, so the next card starts with the same level and scheme.
  if (gKVConfig) {
    gKVConfig->SetSubMaxChSSLevel(cbLevel->currentText().toStdString());
    gKVConfig->SetLastSelNature(cbScheme->currentIndex() == 1);
  }
  FModified = false;
}

// Checks run in field order and stop at the first failure, which shows a message and focuses that
// field. Height and weight may be left empty. The threshold is checked only when ForceView showed
// its panel (kind 1).
bool TPacientCardFrame::CheckContext() {
  auto refuse = [](QWidget* w, const std::string& text) {
    TMsgDlg::ShowW(text);
    TrySetFocus(w);
    return false;
  };
  if (Trim(cbName->currentText().toStdString()).empty())
    return refuse(cbName, Format("Поле [%s] должно быть обязательно заполнено!", " Ф.И.О."));
  // In the order of the card's fields, each message names its field.
  if (Trim(edBirth->text().toStdString()).empty()) return refuse(edBirth, "Укажите дату рождения пациента.");
  TPacientCardLogic::TBirth birth;
  if (!TPacientCardLogic::TryParseBirth(edBirth->text().toStdString(), Today(), birth))
    return refuse(edBirth,
                  "Дата рождения указана неверно!\rУкажите дату рождения в виде дд.мм.гггг (например, 05.03.1984).");
  bool given = false;
  int v = 0;
  if (!TPacientCardLogic::TryOptionalWhole(edHeight->text().toStdString(), TPacientCardLogic::kMinHeight,
                                           TPacientCardLogic::kMaxHeight, given, v))
    return refuse(edHeight, Format("Поле [%s] заполнено неверно!\rУкажите целое число от %d до %d.", "Рост",
                                   TPacientCardLogic::kMinHeight, TPacientCardLogic::kMaxHeight));
  if (!TPacientCardLogic::TryOptionalWhole(edWeight->text().toStdString(), TPacientCardLogic::kMinWeight,
                                           TPacientCardLogic::kMaxWeight, given, v))
    return refuse(edWeight, Format("Поле [%s] заполнено неверно!\rУкажите целое число от %d до %d.", "Вес",
                                   TPacientCardLogic::kMinWeight, TPacientCardLogic::kMaxWeight));
  if (FViewKind == 1 && !TPacientCardLogic::TryThreshold(edSubMax->text().toStdString(), v))
    return refuse(edSubMax, Format("Пороговая ЧСС указана неверно!\rДопустимы целые значения от %d до %d.",
                                   TPacientCardLogic::kMinThreshold, TPacientCardLogic::kMaxThreshold));
  return true;
}

void TPacientCardFrame::ForceView(int kind) {
  FViewKind = kind;
  pnlSubMax->setVisible(kind == 1);
  adjustSize();
}

// -1 when no row is open or being inserted.
int32_t TPacientCardFrame::GetExamID() {
  return HasRow(FExam.DS()) ? FExam.DS().Value("ID").AsInteger() : -1;
}

int32_t TPacientCardFrame::GetPacientID() {
  return HasRow(FPac.DS()) ? FPac.DS().Value("ID").AsInteger() : -1;
}

void TPacientCardFrame::ForceNewCard(int kind) {
  LogI(Format("Создание новой карточки [%s][%s],[%s]", cbName->currentText().toStdString().c_str(),
              cbSex->currentText().toStdString().c_str(), edBirth->text().toStdString().c_str()));
  FKind = kind;
  // Rows just created are always filled; rows shown unchanged are left alone, so that showing a
  // stored card and going on writes nothing.
  bool fill = FModified;
  // Adding the new rows below marks them for filling. The later FromGUI(true) then also opens and
  // posts an unchanged existing patient row, because that row is in Browse state.
  TDataSet& p = FPac.DS();
  TDataSet& e = FExam.DS();
  // With no open dataset, -1 is passed. If that leaves the dataset empty, a new patient row is
  // appended, and FPacientCreated records this.
  if (!p.Active()) FPac.InitByID(-1);
  FPacientCreated = p.IsEmpty();
  if (FPacientCreated) {
    p.Append();
    fill = true;
  } else if (FModified) {
    p.Edit();
  }
  if (!e.Active()) FExam.InitByID(-1);
  if (e.IsEmpty()) {
    // The new examination is added under the patient row's ID, with the examination kind and
    // unlocked.
    FExam.AddNew(p.Value("ID").AsInteger());
    e.SetValue("ETYPE", kind);
    e.SetValue("LOCKED", 0);
    fill = true;
  } else if (FModified) {
    e.Edit();
  }
  if (fill) FromGUI(true);
  // The patient first: the examination refers to it.
  if (p.State() != TDataSetState::Browse) p.Post();
  if (e.State() != TDataSetState::Browse) e.Post();
  // CommitRetaining commits and keeps the transaction open for the datasets that are still in use.
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().CommitRetaining();
}

// Only in mode 0. Item 0 is always the typed text with ID -1. Stored names are searched only from
// three characters on, so "ab" lists nothing more, while "abc" searches. The signal blocker keeps
// the rebuild from counting as an edit or an activation, and the typed text is put back
// afterwards.
void TPacientCardFrame::FillNameList() {
  if (FMode != 0) return;
  const QString typed = cbName->lineEdit()->text();
  const bool filling = FFilling;
  FFilling = true;
  {
    const QSignalBlocker block(cbName);
    cbName->clear();
    cbName->addItem(typed, -1);
    if (typed.size() > 2) {
      TIdList list;
      TPacientsDM::GetNamesWithinText(typed.toStdString(), list);
      for (const auto& [name, id] : list) cbName->addItem(QString::fromStdString(name), id);
    }
    cbName->setCurrentIndex(0);
    cbName->setEditText(typed);
  }
  FFilling = filling;
}

void TPacientCardFrame::NameActivated(int index) {
  cbName->lineEdit()->deselect();
  cbName->lineEdit()->end(false);
  // Index 0, the typed text itself, loads nothing, nor does any ID that is not positive.
  if (FMode != 0 || index <= 0) return;
  const int32_t id = cbName->itemData(index).toInt();
  if (id > 0) LoadReturningPatient(id);
}

void TPacientCardFrame::LoadReturningPatient(int32_t pacientId) {
  // An unknown ID changes nothing. Otherwise the patient row stays open, so ForceNewCard edits
  // that patient instead of creating one.
  if (!FPac.InitByID(pacientId)) return;
  FExam.InitForPacient(pacientId);
  // The last row of the patient's examinations supplies the copied values. With FMode 0, ToGUI
  // computes a fresh threshold instead of keeping the stored one.
  if (!FExam.DS().IsEmpty()) FExam.DS().Last();
  ToGUI();
  // The new examination copies the last one's data but is a row of its own.
  FExam.DS().Close();
}

void TPacientCardFrame::ShowDoctors() {
  TLogHelper::LogUA(btnDoctors);
  // The doctors list may change in this dialog. The selection is kept by name, and the card counts
  // as modified only if it already was or the selected doctor changed.
  TDoctorsVocF::Execute();
  const bool modified = FModified;
  const QString keep = cbDoctor->currentText();
  RefreshDoctorsList();
  const int i = cbDoctor->findText(keep);
  if (i >= 0) cbDoctor->setCurrentIndex(i);
  FModified = modified || cbDoctor->currentText() != keep;
}

// Moves focus through the card by keyboard. Enter, Return and unmodified Down go to the next
// field, and unmodified Up goes to the previous one. Disabled, hidden, unfocusable and proxied
// widgets are skipped, and the search stops when it comes back round to the starting widget. These
// keys are consumed, so Up and Down no longer step through a closed combo's items.
bool TPacientCardFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* ke = static_cast<QKeyEvent*>(event);
  // A drop-down list that is open keeps its keys.
  for (QComboBox* c : {static_cast<QComboBox*>(cbName), cbSex, cbScheme, cbDoctor, cbLevel})
    if (c->view() && c->view()->isVisible()) return QWidget::eventFilter(watched, event);
  // The name completer's list keeps its keys too, so arrows and Enter still pick a suggested name.
  if (FNameCompleter->popup()->isVisible()) return QWidget::eventFilter(watched, event);
  const auto mods = ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter || (ke->key() == Qt::Key_Down && mods == 0)) {
    // Enter or Return with Shift, Ctrl or Alt passes through to the widget.
    if (ke->key() != Qt::Key_Down && mods != 0) return QWidget::eventFilter(watched, event);
    if (auto* w = qobject_cast<QWidget*>(watched)) {
      QWidget* next = w->nextInFocusChain();
      while (next && next != w && (!next->isEnabled() || !next->isVisible() || next->focusPolicy() == Qt::NoFocus ||
                                   next->focusProxy() != nullptr))
        next = next->nextInFocusChain();
      if (next) next->setFocus(Qt::TabFocusReason);
    }
    return true;
  }
  if (ke->key() == Qt::Key_Up && mods == 0) {
    if (auto* w = qobject_cast<QWidget*>(watched)) {
      QWidget* prev = w->previousInFocusChain();
      while (prev && prev != w && (!prev->isEnabled() || !prev->isVisible() || prev->focusPolicy() == Qt::NoFocus ||
                                   prev->focusProxy() != nullptr))
        prev = prev->previousInFocusChain();
      if (prev) prev->setFocus(Qt::BacktabFocusReason);
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kv
