/*
 * Four pages of TBicReportWizard on TBaseWizardPage: a table of stage results, a checklist of
 * finish reasons, a conclusion form and the report options. Each page fills its controls from the
 * wizard's TExamModel in FromParams. The reasons, conclusion and options pages write back in
 * ToParams, while the stage table applies each cell edit and print toggle to the report photos at
 * once and then refills itself. Finish reasons and the main conclusion are kept as named values
 * inside the examination's conclusion lines, so these two pages share one list. The reason list,
 * the conclusion metadata and the options are persisted through gKVConfig when it exists;
 * otherwise the TKVConfig defaults are used.
 */
#include "fBicReportPages.h"

#include <algorithm>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>

#include "fBicReportWizard.h"
#include "fChSSInfo.h"
#include "fSimpleMemo.h"
#include "kv_config.h"
#include "kv_guiclasses.h"
#include "kv_log.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"
#include "uBicReportLogic.h"
#include "uControlsBuilder.h"
#include "uExamModel.h"

namespace kv {

namespace {

QCheckBox* Check(QWidget* parent, const QString& text, const char* name) { return Named(new QCheckBox(text, parent), name, text); }

// A value of the examination's conclusion lines ("" when there is none).
std::string StoredConclusionValue(const TExamModel& model, const char* name) {
  return model.GetExam() != nullptr ? GetConclusionValue(model.GetExam()->Conclusion, name) : std::string();
}

void StoreConclusionValue(TExamModel& model, const char* name, const std::string& value) {
  // Copies the current lines, or starts from none when there is no examination, changes only the
  // named value and hands the whole list back, so the other named values in the conclusion are
  // kept.
  std::vector<std::string> lines = model.GetExam() != nullptr ? model.GetExam()->Conclusion : std::vector<std::string>{};
  SetConclusionValue(lines, name, value);
  model.SetConclusion(std::move(lines));
}

}  // namespace

// ---- stage results ----

TBicEcgExamResultsPageFrame::TBicEcgExamResultsPageFrame(TBicReportWizard* wizard)
    : TBaseWizardPage(wizard, QStringLiteral("Формирование заключения")) {
  setObjectName(QStringLiteral("TBicEcgExamResultsPageFrame"));
  auto* sub = new QLabel(QStringLiteral("Просмотр результатов обсчета выполненных ступеней"), this);
  Body()->addWidget(sub);
  grdResults = new QTableWidget(0, scColumnCount, this);
  grdResults->setObjectName(QStringLiteral("grdResults"));
  grdResults->setAccessibleName(QStringLiteral("Результаты ступеней"));
  grdResults->setToolTip(QStringLiteral("Мощность / ЧСС / АД можно отредактировать"));
  grdResults->setHorizontalHeaderLabels({QStringLiteral("№ п.п"), QStringLiteral("Печатать?"), QStringLiteral("Мощность"),
                                         QStringLiteral("Длительность"), QStringLiteral("ЧСС"), QStringLiteral("АД")});
  // Widened where the header's font needs more, so that no header is cut.
  const int widths[] = {42, 75, 75, 85, 75, 75};
  // Example: a header text 100 px wide in a column given 75 px gets max(75, 100 + 16) = 116 px.
  const QFontMetrics header = grdResults->horizontalHeader()->fontMetrics();
  for (int c = 0; c < scColumnCount; ++c)
    grdResults->setColumnWidth(
        c, std::max(widths[c], header.horizontalAdvance(grdResults->horizontalHeaderItem(c)->text()) + 16));
  grdResults->verticalHeader()->hide();
  grdResults->verticalHeader()->setDefaultSectionSize(20);
  grdResults->setSelectionMode(QAbstractItemView::SingleSelection);
  // AnyKeyPressed lets typing start editing a cell, but the event filter installed next catches
  // Enter and Space on the print column first.
  grdResults->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
  grdResults->installEventFilter(this);
  Body()->addWidget(grdResults, 1);
  auto* hint = new QLabel(QStringLiteral("Мощность / ЧСС / АД можно отредактировать"), this);
  Body()->addWidget(hint);
  SetFirstControl(grdResults);
  connect(grdResults, &QTableWidget::itemChanged, this, &TBicEcgExamResultsPageFrame::CellEdited);
  // A double-click on the print column toggles whether the stage is printed.
  connect(grdResults, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    if (column == scPrint) ToggleRow(row);
  });
}

TExamModel& TBicEcgExamResultsPageFrame::Model() const { return *static_cast<TBicReportWizard*>(Wizard())->Model(); }

void TBicEcgExamResultsPageFrame::FromParams() {
  TExamModel& model = Model();
  // Makes sure the report photos are loaded before the table is read from them.
  model.SureReportPhotosLoaded();
  const TPhotoList& photos = model.GetReportPhotos();
  // While FFilling is set, CellEdited ignores item changes, so the refill is not taken as operator
  // edits.
  FFilling = true;
  grdResults->setRowCount(photos.Count());
  for (int r = 0; r < photos.Count(); ++r) {
    const TStageRow row = StageRow(photos, r);
    const QString texts[] = {QString::fromStdString(row.Number), row.Active ? QStringLiteral("✔") : QStringLiteral("✘"),
                             QString::fromStdString(row.Load),   QString::fromStdString(row.Duration),
                             QString::fromStdString(row.Rate),   QString::fromStdString(row.Pressure)};
    for (int c = 0; c < scColumnCount; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (IsEditableStageColumn(c)) flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
      item->setTextAlignment((c == scNumber ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
      // Cells that cannot be edited get the button colour, which makes the editable columns stand
      // out.
      item->setBackground(IsEditableStageColumn(c) ? palette().base() : palette().button());
      QFont f = grdResults->font();
      f.setBold(row.Bold);
      if (c == scPrint) {
        f.setPointSize(13);
        // The print mark is green for an active stage and dark red for an inactive one.
        item->setForeground(row.Active ? QColor(0x00, 0x80, 0x00) : QColor(0x80, 0x00, 0x00));
      }
      item->setFont(f);
      grdResults->setItem(r, c, item);
    }
  }
  FFilling = false;
}

void TBicEcgExamResultsPageFrame::ToggleRow(int row) {
  TExamModel& model = Model();
  // Rows outside the photo list are ignored, which also covers currentRow() returning -1 when
  // there is no current cell.
  if (row < 0 || row >= model.GetReportPhotos().Count()) return;
  ToggleStageActive(model.GetReportPhotos(), row);
  const int column = grdResults->currentColumn();
  // The refill recreates every item and loses the current cell, so the column is saved before it
  // and the cell is restored after it.
  FromParams();
  grdResults->setCurrentCell(row, column);
}

void TBicEcgExamResultsPageFrame::CellEdited(QTableWidgetItem* item) {
  if (FFilling || item == nullptr) return;
  const int row = item->row(), column = item->column();
  TExamModel& model = Model();
  if (IsEditableStageColumn(column) &&
      ApplyStageEdit(model.GetReportPhotos(), model.GetAutoConclusion(), row, column, item->text().toStdString())) {
    // The finish reasons and the conclusion follow the new values, when the operator agrees to
    // lose what was written.
    const bool written = model.GetExam() != nullptr && !model.GetExam()->Conclusion.empty();
    if (!written || TMsgDlg::ShowYesNo("Значения ступени изменены. Сформировать причины прекращения пробы и "
                                       "заключение заново по новым значениям?")) {
      // Emptying the conclusion lines makes the conclusion page build its form afresh in its next
      // FromParams. The flag is also passed to ReasonsChecked on the finish reasons page.
      model.GetAutoConclusion().SetNoConclusionText(true);
      model.SetConclusion({});
    }
  }
  // The cell shows the value kept.
  QMetaObject::invokeMethod(this, [this, row, column] {
    FromParams();
    grdResults->setCurrentCell(row, column);
  }, Qt::QueuedConnection);
}

bool TBicEcgExamResultsPageFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grdResults && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // On the print column, Enter and Space toggle the row instead of starting an edit.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) &&
        grdResults->currentColumn() == scPrint) {
      ToggleRow(grdResults->currentRow());
      return true;
    }
  }
  return TBaseWizardPage::eventFilter(watched, event);
}

// ---- finish reasons ----

TBicFinishReasonPageFrame::TBicFinishReasonPageFrame(TBicReportWizard* wizard)
    : TBaseWizardPage(wizard, QStringLiteral("Причины прекращения пробы:")), FWizard(wizard) {
  setObjectName(QStringLiteral("TBicFinishReasonPageFrame"));
  lbReasons = new QListWidget(this);
  lbReasons->setObjectName(QStringLiteral("lbReasons"));
  lbReasons->setAccessibleName(QStringLiteral("Причины прекращения пробы"));
  Body()->addWidget(lbReasons, 1);
  auto* row = new QHBoxLayout;
  btnSetup = WizardButton(this, QStringLiteral("Настройка"), "btnSetup");
  row->addStretch(1);
  row->addWidget(btnSetup);
  Body()->addLayout(row);
  SetFirstControl(lbReasons);
  // Every item starts unchecked; the checks come from the stored conclusion in FromParams.
  LoadItems(gKVConfig != nullptr ? gKVConfig->GetBicFinishReasons() : TKVConfig::GetDefaultBicFinishReasons());
  connect(btnSetup, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnSetup);
    std::string list = gKVConfig != nullptr ? gKVConfig->GetBicFinishReasons() : TKVConfig::GetDefaultBicFinishReasons();
    if (!TSimpleMemo::Execute(QStringLiteral("Редактирование списка причин прекращения пробы"),
                              TKVConfig::GetDefaultBicFinishReasons(), list, this))
      return;
    if (gKVConfig != nullptr) gKVConfig->SetBicFinishReasons(list);
    LoadItems(list);
  });
}

TBicFinishReasonPageFrame::~TBicFinishReasonPageFrame() {
  // Writes the items now in the list back to the config, joined by CR LF. When LoadItems fell back
  // to the defaults because the stored list was empty, the defaults are what is stored.
  if (gKVConfig == nullptr) return;
  std::string list;
  for (const std::string& item : Items()) list += (list.empty() ? "" : "\r\n") + item;
  gKVConfig->SetBicFinishReasons(list);
}

void TBicFinishReasonPageFrame::LoadItems(const std::string& list) {
  std::vector<std::string> items = SplitReasonList(list);
  // An empty list, whether stored or edited, shows the default reasons instead.
  if (items.empty()) items = SplitReasonList(TKVConfig::GetDefaultBicFinishReasons());
  lbReasons->clear();
  for (const std::string& text : items) {
    auto* item = new QListWidgetItem(QString::fromStdString(text), lbReasons);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

std::vector<std::string> TBicFinishReasonPageFrame::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < lbReasons->count(); ++i) items.push_back(lbReasons->item(i)->text().toStdString());
  return items;
}

void TBicFinishReasonPageFrame::FromParams() {
  TExamModel& model = *FWizard->Model();
  const std::string stored = StoredConclusionValue(model, kFinishReasonName);
  const TAutoConclusionModel& ac = model.GetAutoConclusion();
  // The loop below indexes the result by list row, so ReasonsChecked must return one flag for each
  // item.
  const std::vector<bool> checked = ReasonsChecked(Items(), stored, ac.GetNoConclusionText(), ac.GetThresholdReached());
  for (int i = 0; i < lbReasons->count(); ++i)
    lbReasons->item(i)->setCheckState(checked[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
}

void TBicFinishReasonPageFrame::ToParams() {
  std::vector<bool> checked;
  for (int i = 0; i < lbReasons->count(); ++i) checked.push_back(lbReasons->item(i)->checkState() == Qt::Checked);
  // Only the checked items go into the text that ReasonsText builds for the finish-reason value.
  StoreConclusionValue(*FWizard->Model(), kFinishReasonName, ReasonsText(Items(), checked));
}

// ---- conclusion ----

TBicMainConclusionsRepPage::TBicMainConclusionsRepPage(TBicReportWizard* wizard)
    : TBaseWizardPage(wizard, QStringLiteral("Диагностические заключения:")), FWizard(wizard) {
  setObjectName(QStringLiteral("TBicMainConclusionsRepPage"));
  auto* row = new QHBoxLayout;
  btnNavigator = WizardButton(this, QStringLiteral("Навигатор"), "btnNavigator");
  btnRecogn = WizardButton(this, QStringLiteral("Распознавание"), "btnRecogn");
  btnSetup = WizardButton(this, QStringLiteral("Настройка"), "btnSetup");
  row->addWidget(btnNavigator);
  row->addWidget(btnRecogn);
  row->addStretch(1);
  row->addWidget(btnSetup);
  Body()->addLayout(row);
  sbForm = new QScrollArea(this);
  sbForm->setObjectName(QStringLiteral("sbForm"));
  sbForm->setAccessibleName(QStringLiteral("Заключение"));
  sbForm->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Body()->addWidget(sbForm, 1);
  // Must run before the builder is created, because the builder is given a pointer to FVocabulary.
  // Later calls refill that same member, which the builder reaches through the pointer.
  PrepareVocabulary();
  FBuilder = std::make_unique<TControlsBuilder>(sbForm, &FVocabulary);
  // The button is enabled only when a recognition handler is registered; the click checks the
  // handler again before calling it.
  btnRecogn->setEnabled(static_cast<bool>(TBicReportWizard::RecognHandler()));
  connect(btnNavigator, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnNavigator);
    FWizard->ChSSInfoForm()->Execute();
  });
  connect(btnRecogn, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnRecogn);
    if (const auto& handler = TBicReportWizard::RecognHandler()) handler(FWizard->Model()->GetReportPhotos(), this);
  });
  connect(btnSetup, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnSetup);
    std::string meta = Metadata();
    if (!TSimpleMemo::Execute(QStringLiteral("Редактирование списка типовых заключений"),
                              TKVConfig::GetDefaultBicConclusionMetadata(), meta, this))
      return;
    // After an accepted edit, the no-conclusion flag is set and the vocabulary prepared again
    // before the form is rebuilt from the new metadata.
    FWizard->Model()->GetAutoConclusion().SetNoConclusionText(true);
    PrepareVocabulary();
    if (gKVConfig != nullptr) gKVConfig->SetBicConclusionMetadata(meta);
    FBuilder->SetMetaData(meta);
  });
}

TBicMainConclusionsRepPage::~TBicMainConclusionsRepPage() = default;

std::string TBicMainConclusionsRepPage::Metadata() const {
  std::string meta = gKVConfig != nullptr ? gKVConfig->GetBicConclusionMetadata() : std::string();
  // Missing or empty metadata in the config falls back to the default metadata.
  return meta.empty() ? TKVConfig::GetDefaultBicConclusionMetadata() : meta;
}

void TBicMainConclusionsRepPage::PrepareVocabulary() {
  TExamModel* model = FWizard->Model();
  if (model == nullptr) return;
  // The second argument is true when the model has no rhythms.
  FVocabulary = kv::PrepareVocabulary(model->GetAutoConclusion(), model->GetRhythms().empty());
}

void TBicMainConclusionsRepPage::FromParams() {
  TExamModel& model = *FWizard->Model();
  PrepareVocabulary();
  const std::string main = StoredConclusionValue(model, kMainConclusionName);
  // Without a stored conclusion the form is built afresh with the new vocabulary; a stored one is
  // read into the form built before (the first time, into a new one).
  if (main.empty() || !FMetaSet) FBuilder->SetMetaData(Metadata());
  // After the first pass, a stored conclusion is read into the existing form without rebuilding
  // it.
  FMetaSet = true;
  if (!main.empty()) FBuilder->SetResultText(main);
  // The flag is cleared once the form has been filled; a stage edit or the setup button sets it
  // again.
  model.GetAutoConclusion().SetNoConclusionText(false);
}

void TBicMainConclusionsRepPage::ToParams() {
  StoreConclusionValue(*FWizard->Model(), kMainConclusionName, FBuilder->GetResultText());
}

// ---- options ----

TBicOptsRepPage::TBicOptsRepPage(TBicReportWizard* wizard)
    : TBaseWizardPage(wizard, QStringLiteral("Дополнительные настройки")), FWizard(wizard) {
  setObjectName(QStringLiteral("TBicOptsRepPage"));
  cbLocked = Check(this, QStringLiteral("Запретить редактирование данных обследования"), "cbLocked");
  Body()->addWidget(cbLocked);
  auto* scales = new QHBoxLayout;
  auto* gbAmpl = new QGroupBox(QStringLiteral("Усиление"), this);
  gbAmpl->setObjectName(QStringLiteral("gbAmpl"));
  auto* gbSpeed = new QGroupBox(QStringLiteral("Скорость"), this);
  gbSpeed->setObjectName(QStringLiteral("gbSpeed"));
  auto* al = new QVBoxLayout(gbAmpl);
  auto* sl = new QVBoxLayout(gbSpeed);
  // A stored amplification or speed other than the listed values leaves no radio button checked.
  // ToParams then keeps the stored value, since neither loop assigns it.
  const TBicReportOptions o = TBicReportOptions::FromConfig();
  for (const int a : {10, 20}) {
    auto* rb = new QRadioButton(QStringLiteral("%1мм/мВ").arg(a), gbAmpl);
    rb->setObjectName(QStringLiteral("rbAmpl%1").arg(a));
    rb->setAccessibleName(rb->text());
    // The number kept in this property is what ToParams reads back.
    rb->setProperty("value", a);
    rb->setChecked(o.Ampl == a);
    al->addWidget(rb);
    rbAmpl.push_back(rb);
  }
  for (const int s : {25, 50}) {
    auto* rb = new QRadioButton(QStringLiteral("%1мм/сек").arg(s), gbSpeed);
    rb->setObjectName(QStringLiteral("rbSpeed%1").arg(s));
    rb->setAccessibleName(rb->text());
    rb->setProperty("value", s);
    rb->setChecked(o.Speed == s);
    sl->addWidget(rb);
    rbSpeed.push_back(rb);
  }
  scales->addWidget(gbAmpl);
  scales->addWidget(gbSpeed);
  scales->addStretch(1);
  Body()->addLayout(scales);
  cbTrends = Check(this, QStringLiteral("Включить в отчет Тренды (ЧСС, АД, Мощность)"), "cbTrends");
  cbTrendMarkers = Check(this, QStringLiteral("Показывать маркеры на графике трендов"), "cbTrendMarkers");
  cbComplexes = Check(this, QStringLiteral("Включить в отчет усредненные ЭКГ комплексы"), "cbComplexes");
  cbTable = Check(this, QStringLiteral("Включить таблицу \"Смещения точки ишемии по ступеням обследования\""), "cbTable");
  cbTableColoring = Check(this, QStringLiteral("Разрешить авто. яркость смещений (в зависимости от значимости)"), "cbTableColoring");
  for (QCheckBox* c : {cbTrends, cbTrendMarkers, cbComplexes, cbTable, cbTableColoring}) Body()->addWidget(c);
  Body()->addStretch(1);
  SetFirstControl(cbLocked);
  // clicked fires only on operator clicks, not on setChecked in FromParams, so only the operator's
  // own changes are logged.
  for (QCheckBox* c : {cbLocked, cbTrends, cbTrendMarkers, cbComplexes, cbTable, cbTableColoring})
    connect(c, &QCheckBox::clicked, this, [this, c] {
      LogUserAction("Выбрано - [" + c->text().toStdString() + (c->isChecked() ? " вкл." : " выкл.") + " (" +
                    c->objectName().toStdString() + ")]");
      UpdateChecks();
    });
}

void TBicOptsRepPage::UpdateChecks() {
  // The lock warning is shown while the lock is checked, and an empty string clears it. The two
  // dependent options can be changed only while the option they belong to is on.
  FUpdateWarningLabel(cbLocked->isChecked() ? QString::fromStdString(LockWarningText()).trimmed() : QString());
  cbTrendMarkers->setEnabled(cbTrends->isChecked());
  cbTableColoring->setEnabled(cbTable->isChecked());
}

void TBicOptsRepPage::FromParams() {
  const TExamModel* model = FWizard->Model();
  // Checked when the wizard was already asked to lock the examination or when it is stored as
  // locked.
  cbLocked->setChecked(FWizard->LockRequested() || (model->GetExam() != nullptr && model->GetExam()->Locked));
  const TBicReportOptions o = TBicReportOptions::FromConfig();
  cbTrends->setChecked(o.Trends);
  cbTrendMarkers->setChecked(o.TrendMarkers);
  cbComplexes->setChecked(o.Complexes);
  cbTable->setChecked(o.Table);
  cbTableColoring->setChecked(o.TableColoring);
  UpdateChecks();
}

void TBicOptsRepPage::ToParams() {
  // The lock is stored with the printed report only (see RunBicReportFlow).
  FWizard->SetLockRequested(cbLocked->isChecked());
  // Starts from the stored options, so any option that this page does not show keeps its value.
  TBicReportOptions o = TBicReportOptions::FromConfig();
  for (QRadioButton* rb : rbAmpl)
    if (rb->isChecked()) o.Ampl = rb->property("value").toInt();
  for (QRadioButton* rb : rbSpeed)
    if (rb->isChecked()) o.Speed = rb->property("value").toInt();
  o.Trends = cbTrends->isChecked();
  o.TrendMarkers = cbTrendMarkers->isChecked();
  o.Complexes = cbComplexes->isChecked();
  o.Table = cbTable->isChecked();
  o.TableColoring = cbTableColoring->isChecked();
  o.ToConfig();
}

}  // namespace kv
