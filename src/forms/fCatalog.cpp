/*
 * Implements the catalog dialog. Its actions are shared by tool buttons, menus, keys and double
 * clicks. A single patient grid moves between five tab pages, exam and report grids sit over their
 * data modules, and the chosen examination's card is shown below. A patient selection drives
 * PacientChanged, which reloads that patient's examinations and reports and then calls ExamChanged
 * for the card and the enabled actions. PrepareGUI and UnprepareGUI bracket every refresh: they
 * remember the patient and examination ids, reopen the list and commit the default transaction.
 * User actions run under Guarded, and the card is flushed before anything replaces what it shows.
 */
#include "fCatalog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "fCatalogModels.h"
#include "fDateRange.h"
#include "frmCatalogFilter.h"
#include "frmPacientCard.h"
#include "kvDb.h"
#include "kv_ehandler.h"
#include "kv_guiclasses.h"
#include "kv_log.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"
#include "uBaseReportDM.h"
#include "uExamensReportDM.h"

namespace kv {
namespace {

// Function-local static: one opener for every catalog, written by SetExamOpener and read by
// ViewExam.
TCatalogF::TExamOpener& OpenerSlot() {
  static TCatalogF::TExamOpener opener;
  return opener;
}

// Read-only grid with whole-row single selection; each row is the font height plus 6 px, and the
// last column stretches.
QTableView* Grid(QWidget* parent, const char* name, const QString& accessible) {
  auto* g = Named(new QTableView(parent), name, accessible);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->hide();
  g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
  g->horizontalHeader()->setStretchLastSection(true);
  g->horizontalHeader()->setHighlightSections(false);
  g->setWordWrap(false);
  return g;
}

// Handed to each data module's Delete as its way of asking the user.
std::function<bool(const std::string&)> AskUser() {
  return [](const std::string& question) { return TMsgDlg::ShowYesNo(question); };
}

// The row's kind: ETYPE, 0 when it is not stored.
int Kind(const TDataSet& ds) {
  return ds.Value("ETYPE").IsNull() ? 0 : ds.Value("ETYPE").AsInteger();
}

}  // namespace

void TCatalogF::SetExamOpener(TExamOpener opener) {
  OpenerSlot() = std::move(opener);
}
const TCatalogF::TExamOpener& TCatalogF::ExamOpener() {
  return OpenerSlot();
}

// Without a parent the dialog is owned by DialogOwner().
TCatalogF::TCatalogF(QWidget* parent) : QDialog(parent ? parent : DialogOwner()) {
  setObjectName("CatalogF");
  setWindowTitle("Картотека");
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);

  // Every action logs its trigger and runs its slot under Guarded, so a failing slot is reported
  // instead of escaping the signal.
  auto action = [this](const char* name, const QString& text, QStyle::StandardPixmap icon,
                       void (TCatalogF::*slot)()) {
    auto* a = new QAction(style()->standardIcon(icon), text, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(text);
    connect(a, &QAction::triggered, this, [this, a, slot] {
      TLogHelper::LogUA(a);
      Guarded([this, slot] { (this->*slot)(); });
    });
    return a;
  };
  // setDefaultAction keeps the button's text, icon and enabled state in step with the action.
  auto tool = [this](const char* name, QAction* a) {
    auto* b = Named(new QToolButton(this), name, a->text());
    b->setDefaultAction(a);
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    return b;
  };
  actDelPacient =
      action("actDelPacient", "Удалить пациента", QStyle::SP_DialogDiscardButton, &TCatalogF::DeletePacient);
  actExamsReport = action("actExamsReport", "Отчет по обследованиям за указанный период",
                          QStyle::SP_FileDialogDetailedView, &TCatalogF::ExamsReport);
  actDelExam = action("actDelExam", "Удалить обследование", QStyle::SP_TrashIcon, &TCatalogF::DeleteExam);
  actViewExam = action("actViewExam", "Просмотр обследования", QStyle::SP_MediaPlay, &TCatalogF::ViewExam);
  actDelReport =
      action("actDelReport", "Удалить отчет", QStyle::SP_DialogCancelButton, &TCatalogF::DeleteReport);
  actViewReport =
      action("actViewReport", "Просмотр отчета", QStyle::SP_FileDialogContentsView, &TCatalogF::ViewReport);
  actExport = action("actExport", "Экспорт обследования в файл", QStyle::SP_DialogSaveButton, &TCatalogF::ExportExam);
  actExport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  actImport =
      action("actImport", "Импорт обследований из файлов", QStyle::SP_DialogOpenButton, &TCatalogF::ImportExams);
  actImport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  btnDelPacient = tool("btnDelPacient", actDelPacient);
  btnExamsReport = tool("btnExamsReport", actExamsReport);
  btnDelExam = tool("btnDelExam", actDelExam);
  btnViewExam = tool("btnViewExam", actViewExam);
  btnDelReport = tool("btnDelReport", actDelReport);
  btnViewReport = tool("btnViewReport", actViewReport);
  btnExport = tool("btnExport", actExport);
  btnImport = tool("btnImport", actImport);
  auto* tools = new QHBoxLayout;
  tools->setSpacing(2);
  // Four groups 16 px apart: patient, examination, report, exchange.
  for (QToolButton* b : {btnDelPacient, btnExamsReport}) tools->addWidget(b);
  tools->addSpacing(16);
  for (QToolButton* b : {btnDelExam, btnViewExam}) tools->addWidget(b);
  tools->addSpacing(16);
  for (QToolButton* b : {btnDelReport, btnViewReport}) tools->addWidget(b);
  tools->addSpacing(16);
  for (QToolButton* b : {btnExport, btnImport}) tools->addWidget(b);
  tools->addStretch(1);

  // The menu: the same actions by what they act on.
  mnuMain = Named(new QMenuBar(this), "mnuMain", "Меню картотеки");
  // A null entry in the list becomes a separator.
  auto menu = [this](const char* name, const QString& title, std::initializer_list<QAction*> actions) {
    QMenu* m = mnuMain->addMenu(title);
    m->setObjectName(QString::fromLatin1(name));
    for (QAction* a : actions) {
      if (a == nullptr)
        m->addSeparator();
      else
        m->addAction(a);
    }
    return m;
  };
  menu("mnuPacient", "&Пациент", {actDelPacient, nullptr, actExamsReport});
  menu("mnuExam", "&Обследование", {actViewExam, actDelExam, nullptr, actExport, actImport});
  menu("mnuReport", "О&тчет", {actViewReport, actDelReport});

  // Left: the tabs share one patient grid, moved onto the page shown.
  pcPacients = Named(new QTabWidget(this), "pcPacients", "Списки пациентов");
  pcPacients->setTabPosition(QTabWidget::South);
  gridPacients = Grid(this, "gridPacients", "Пациенты");
  FPacModel = new TCatalogPatientModel(this);
  gridPacients->setModel(FPacModel);
  gridPacients->horizontalHeader()->resizeSection(0, 60);
  gridPacients->horizontalHeader()->resizeSection(1, 260);
  frFilter = new TCatalogFilterFrame(this);
  // Added in TTab order, so tabAll..tabFilter index these pages; every page gets a QVBoxLayout,
  // which TabChanged relies on.
  for (const char* title :
       {"Весь каталог", "Карточки за год", "Карточки за месяц", "Карточки за сегодня", "Фильтр"}) {
    auto* page = new QWidget(pcPacients);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    pcPacients->addTab(page, QString::fromUtf8(title));
  }
  // The grid starts on the first tab; TabChanged moves it onto whichever page is shown.
  pcPacients->widget(tabAll)->layout()->addWidget(gridPacients);
  pcPacients->widget(tabFilter)->layout()->addWidget(frFilter);

  // Right: the examinations over the reports.
  auto titled = [this](QLabel*& label, const char* name, const QString& text, QTableView* grid) {
    auto* w = new QWidget(this);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    label = Named(new QLabel(text, w), name, text);
    label->setStyleSheet("QLabel { background: palette(mid); color: palette(bright-text); padding: 2px; }");
    l->addWidget(label);
    l->addWidget(grid, 1);
    return w;
  };
  gridExams = Grid(this, "gridExams", "Обследования");
  // LOCKED shows as "1" or nothing in a fixed 22 px column; both date columns format DATE_CREATE
  // through the row's kind.
  FExamModel = new TCatalogExamModel(
      FExamDM.DS(),
      {{"", "LOCKED", [](TDataSet& ds) { return QString(ds.Value("LOCKED").AsBoolean() ? "1" : ""); }},
       {"Дата", "DATE_CREATE",
        [](TDataSet& ds) {
          return QString::fromStdString(CatalogDateText(Kind(ds), ds.Value("DATE_CREATE").AsDouble()));
        }}},
      this);
  FExamModel->Bind(gridExams);
  gridExams->horizontalHeader()->hide();
  gridExams->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  gridExams->horizontalHeader()->resizeSection(0, 22);
  gridExams->setContextMenuPolicy(Qt::ActionsContextMenu);
  gridExams->addAction(actExport);
  gridExams->addAction(actImport);
  gridReports = Grid(this, "gridReports", "Отчеты");
  FReportModel = new TDataSetModel(
      FReportDM.DS(),
      {{"Дата", "DATE_CREATE",
        [](TDataSet& ds) {
          return QString::fromStdString(CatalogDateText(Kind(ds), ds.Value("DATE_CREATE").AsDouble()));
        }}},
      this);
  FReportModel->Bind(gridReports);
  gridReports->horizontalHeader()->hide();
  spRight = new QSplitter(Qt::Vertical, this);
  spRight->setObjectName("spRight");
  spRight->addWidget(titled(lbExams, "lbExams", " Обследования", gridExams));
  spRight->addWidget(titled(lbReports, "lbReports", " Отчеты", gridReports));
  spMain = new QSplitter(Qt::Horizontal, this);
  spMain->setObjectName("spMain");
  spMain->addWidget(pcPacients);
  spMain->addWidget(spRight);
  spMain->setStretchFactor(0, 3);
  spMain->setStretchFactor(1, 1);

  // Bottom: the card of the chosen examination and the exit.
  frCard = new TPacientCardFrame(this);
  btnExit = Named(new QPushButton("Выход", this), "btnExit", "Выход");
  // Keeps Return in the dialog from pressing "Выход" and closing it.
  btnExit->setAutoDefault(false);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(frCard, 1);
  auto* exitCol = new QVBoxLayout;
  exitCol->addStretch(1);
  exitCol->addWidget(btnExit);
  bottom->addLayout(exitCol);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);
  main->setMenuBar(mnuMain);
  main->addLayout(tools);
  main->addWidget(spMain, 1);
  main->addLayout(bottom);
  resize(1000, 720);
  // The export and import keys work wherever the focus is in the window.
  addAction(actExport);
  addAction(actImport);

  connect(btnExit, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnExit);
    accept();
  });
  connect(pcPacients, &QTabWidget::currentChanged, this, &TCatalogF::TabChanged);
  // They read (and store the card) from inside the views' signals: an error is reported here.
  connect(gridPacients->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { Guarded([this] { PacientChanged(); }); });
  connect(FExamModel, &TDataSetModel::CurrentRowChanged, this, [this] { Guarded([this] { ExamChanged(); }); });
  connect(FReportModel, &TDataSetModel::CurrentRowChanged, this, [this] { Guarded([this] { UpdateEnabled(); }); });
  // Keys and double clicks go through the actions: logged, and nothing while disabled.
  connect(gridPacients, &QTableView::doubleClicked, actViewExam, &QAction::trigger);
  connect(gridExams, &QTableView::doubleClicked, actViewExam, &QAction::trigger);
  connect(gridReports, &QTableView::doubleClicked, actViewReport, &QAction::trigger);
  // Acts only while the filter tab is shown, with the same unprepare and prepare cycle as a tab
  // change.
  connect(frFilter, &TCatalogFilterFrame::RefreshRequested, this, [this] {
    if (pcPacients->currentIndex() != tabFilter) return;
    Guarded([this] {
      UnprepareGUI();
      PrepareGUI();
    });
  });
  connect(qApp, &QApplication::focusChanged, this, &TCatalogF::FocusChanged);
  for (QTableView* g : {gridPacients, gridExams, gridReports}) g->installEventFilter(this);
  // Paired with the call under the same key in the destructor.
  SaveRestoreForm(this, "CatalogF", true);
  UpdateEnabled();
}

TCatalogF::~TCatalogF() {
  // qApp outlives the dialog; cut first so that focus moving while children are destroyed never
  // reaches FocusChanged and FlushCard.
  disconnect(qApp, &QApplication::focusChanged, this, &TCatalogF::FocusChanged);
  SaveRestoreForm(this, "CatalogF", false);
  // The grids' models read the data modules, which go before the child widgets do; nothing they
  // signal while going reaches this window.
  QObject::disconnect(gridPacients->selectionModel(), nullptr, this, nullptr);
  QObject::disconnect(FExamModel, nullptr, this, nullptr);
  QObject::disconnect(FReportModel, nullptr, this, nullptr);
  // Deleting them in the body runs before the member data modules are destroyed; as children they
  // would go only in the QDialog base, after the modules.
  delete FExamModel;
  delete FReportModel;
  delete FPacModel;
}

void TCatalogF::Execute(QWidget* parent) {
  TCatalogF f(parent);
  // The window hides itself while an examination or a report is looked at, which would end a
  // dialog's own modal loop: this loop ends only when the window is closed.
  f.setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  connect(&f, &QDialog::finished, &loop, &QEventLoop::quit);
  // On any failure the catalog still flushes the card and commits before the exception goes on.
  try {
    f.PrepareGUI();
    f.show();
    loop.exec(QEventLoop::DialogExec);
  } catch (...) {
    f.UnprepareGUI();
    throw;
  }
  f.UnprepareGUI();
}

void TCatalogF::PrepareGUI() {
  TWaitCursor wait;
  // The lists read inside the default transaction; UnprepareGUI commits it.
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().SureStarted();
  if (pcPacients->currentIndex() == tabFilter) {
    frFilter->RebuildFilter();
    // The text field gets the focus only when its filter is ticked and the window is active.
    if (frFilter->chkText->isChecked() && isActiveWindow()) TrySetFocus(frFilter->edText);
  }
  // FRememberedPacient -1 (the first opening) lands on the first row.
  ReopenPacients(FRememberedPacient);
}

void TCatalogF::UnprepareGUI() {
  FlushCard();
  // Read before the model closes, because CurrentPacientID reads the model.
  FRememberedPacient = CurrentPacientID();
  FRememberedExam = CurrentExamID();
  FPacModel->Close();
  TFbTransaction& tr = TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction();
  // Commits only when a transaction is open.
  if (tr.InTransaction()) tr.Commit();
}

void TCatalogF::SelectPacientRow(int row) {
  QItemSelectionModel* sel = gridPacients->selectionModel();
  // An out-of-range row, such as -1 for an empty list, clears the selection and the current index,
  // so CurrentPacientID then gives -1.
  if (row >= 0 && row < FPacModel->rowCount()) {
    const QModelIndex index = FPacModel->index(row, 1);
    sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    gridPacients->scrollTo(index);
  } else {
    sel->clearSelection();
    sel->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
  }
  // Called directly because setCurrentIndex on an unchanged row emits no currentRowChanged;
  // PacientChanged skips a patient already shown.
  PacientChanged();
}

int32_t TCatalogF::CurrentPacientID() const {
  const QModelIndex current = gridPacients->selectionModel()->currentIndex();
  return current.isValid() ? FPacModel->IdAt(current.row()) : -1;
}

int32_t TCatalogF::CurrentExamID() {
  const TDataSet& ds = FExamDM.DS();
  return ds.Active() && !ds.IsEmpty() ? ds.Value("ID").AsInteger() : -1;
}

int32_t TCatalogF::CurrentReportID() {
  const TDataSet& ds = FReportDM.DS();
  return ds.Active() && !ds.IsEmpty() ? ds.Value("ID").AsInteger() : -1;
}

// Only std::exception is caught; anything else still propagates.
void TCatalogF::Guarded(const std::function<void()>& what) {
  try {
    what();
  } catch (const std::exception& e) {
    TEHandler::Perform(e);
  }
}

void TCatalogF::TabChanged(int index) {
  auto* page = pcPacients->widget(index);
  auto* l = static_cast<QVBoxLayout*>(page->layout());
  // Reparents the grid off its previous page, at the top with stretch 1, above the filter frame on
  // the filter tab.
  l->insertWidget(0, gridPacients, 1);
  // A reparented widget is hidden until shown again.
  gridPacients->show();
  Guarded([this] {
    UnprepareGUI();
    PrepareGUI();
  });
}

void TCatalogF::PacientChanged() {
  const int32_t id = CurrentPacientID();
  if (id == FShownPacient) return;
  FlushCard();
  FShownPacient = id;
  FExamDM.InitForPacient(id);
  // Back from the viewer, the examination just looked at stays chosen.
  if (!FExamDM.DS().IsEmpty() && (FRememberedExam < 0 || !FExamDM.DS().Locate("ID", FRememberedExam)))
    FExamDM.DS().First();
  // Cleared after one use, so only the first reload after UnprepareGUI goes back to that
  // examination.
  FRememberedExam = -1;
  FExamModel->Reload();
  FReportDM.InitForPacient(id);
  FReportModel->Reload();
  ExamChanged();
}

void TCatalogF::ExamChanged() {
  FlushCard();
  const int32_t examId = CurrentExamID();
  // The card is forced to view 1 only for an existing examination of kind 1, else 0.
  frCard->ForceView(examId >= 0 && Kind(FExamDM.DS()) == 1 ? 1 : 0);
  frCard->Prepare(1, CurrentPacientID(), examId);
  UpdateEnabled();
}

void TCatalogF::UpdateEnabled() {
  const bool anyPacient = FPacModel->rowCount() > 0;
  const bool anyExam = FExamDM.DS().Active() && !FExamDM.DS().IsEmpty();
  const bool anyReport = FReportDM.DS().Active() && !FReportDM.DS().IsEmpty();
  actDelPacient->setEnabled(anyPacient);
  actDelExam->setEnabled(anyExam);
  actViewExam->setEnabled(anyExam);
  // Import stays enabled; exporting needs an examination.
  actExport->setEnabled(anyExam);
  actDelReport->setEnabled(anyReport);
  actViewReport->setEnabled(anyReport);
}

void TCatalogF::FlushCard() {
  // Only what the user typed or chose is written; a card that was only looked at stays as stored.
  if (frCard->Modified()) frCard->FromGUI();
}

void TCatalogF::FocusChanged(QWidget* old, QWidget* now) {
  // Flushes only when the focus leaves the card: old inside it, new outside it or null.
  if (old == nullptr || !frCard->isAncestorOf(old)) return;
  if (now != nullptr && frCard->isAncestorOf(now)) return;
  Guarded([this] { FlushCard(); });
}

void TCatalogF::ReopenPacients(int32_t landOn) {
  static constexpr TCatalogSelection kSelections[] = {TCatalogSelection::All, TCatalogSelection::Year,
                                                      TCatalogSelection::Month, TCatalogSelection::Today,
                                                      TCatalogSelection::Filter};
  FRememberedPacient = landOn;
  // The current index is clamped to 0..4 into kSelections, so an index of -1 opens All.
  FPacModel->Open(kSelections[std::clamp(pcPacients->currentIndex(), 0, 4)], frFilter->Filter());
  // An id not found, or -1, falls back to the first row; an empty list leaves -1.
  int row = landOn >= 0 ? FPacModel->Find(landOn) : -1;
  if (row < 0 && FPacModel->rowCount() > 0) row = 0;
  // -2 differs from the -1 of no selection and from any found id, so SelectPacientRow always
  // reloads, even when the same patient lands again.
  FShownPacient = -2;
  SelectPacientRow(row);
}

void TCatalogF::DeletePacient() {
  if (!actDelPacient->isEnabled()) return;
  const int32_t id = CurrentPacientID();
  // Nothing happens when nothing is selected or the patient cannot be loaded.
  if (id < 0 || !FPacDM.InitByID(id)) return;
  // The neighbour below (or above) takes the deleted patient's place in the list.
  const int row = gridPacients->selectionModel()->currentIndex().row();
  // The next id is read before deleting: for the last of 5 rows (row 4) IdAt(5) gives -1, so row 3
  // is used; with both -1 the list lands on its first row.
  int32_t next = FPacModel->IdAt(row + 1);
  if (next < 0) next = FPacModel->IdAt(row - 1);
  FlushCard();
  // A declined or failed delete leaves the list as it was.
  if (!FPacDM.Delete(FSilentPacient, AskUser())) return;
  ReopenPacients(next);
}

void TCatalogF::DeleteExam() {
  if (!actDelExam->isEnabled()) return;
  FlushCard();
  if (!FExamDM.Delete(FSilentExam, AskUser())) return;
  FExamModel->Reload();
  ExamChanged();
}

void TCatalogF::DeleteReport() {
  if (!actDelReport->isEnabled()) return;
  // No card flush is needed: the card belongs to the examination, not the report.
  if (!FReportDM.Delete(FSilentReport, AskUser())) return;
  FReportModel->Reload();
  UpdateEnabled();
}

void TCatalogF::RunAway(const std::function<void()>& what) {
  // The wait cursor covers only UnprepareGUI and is gone before the viewer or dialog runs.
  auto wait = std::make_unique<TWaitCursor>();
  auto hider = TFormHider::Create(this);
  UnprepareGUI();
  wait.reset();
  try {
    what();
  } catch (...) {
    PrepareGUI();
    throw;
  }
  PrepareGUI();
}

void TCatalogF::ViewExam() {
  if (!actViewExam->isEnabled()) return;
  const int32_t examId = CurrentExamID();
  if (examId < 0) return;
  const TExamOpener& opener = ExamOpener();
  if (!opener) {
    TMsgDlg::ShowW("Просмотр обследований недоступен");
    return;
  }
  RunAway([&] { opener(examId, this); });
}

void TCatalogF::ViewReport() {
  if (!actViewReport->isEnabled()) return;
  const int32_t reportId = CurrentReportID();
  if (reportId < 0) return;
  RunAway([&] { TBaseReportDM::ShowReportFromDB(reportId); });
}

void TCatalogF::ExamsReport() {
  QDate from, to;
  // A cancelled range dialog does nothing.
  if (!TDateRangeF::Execute(this, from, to)) return;
  TExamensReportDM::Execute(from, to);
}

bool TCatalogF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
    if (ke->key() == Qt::Key_Delete) {
      // With Ctrl held the one-shot silent flag skips the question.
      const bool silent = (ke->modifiers() & Qt::ControlModifier) != 0;
      // The filter is installed only on the three grids, so anything other than the first two is
      // gridReports.
      bool* flag = watched == gridPacients ? &FSilentPacient
                   : watched == gridExams  ? &FSilentExam
                                           : &FSilentReport;
      QAction* act = watched == gridPacients ? actDelPacient
                     : watched == gridExams  ? actDelExam
                                             : actDelReport;
      *flag = silent;
      // trigger runs the slot synchronously, so the flag holds for exactly this delete and is
      // cleared right after.
      act->trigger();
      *flag = false;
      // Delete is consumed even when its action is disabled and trigger does nothing.
      return true;
    }
    // Return on the patient grid is not handled here and goes on to the default handling.
    if (enter && watched == gridExams) {
      actViewExam->trigger();
      return true;
    }
    if (enter && watched == gridReports) {
      actViewReport->trigger();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kv
