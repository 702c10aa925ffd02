/*
 * The doctors directory. TDoctorsVocF shows the TDoctorDM dataset in a read-only grid through a
 * TDataSetModel. Adding and editing go through the modal TEditDoctorsF, which hands back a trimmed
 * name and title. Each change is posted to the dataset, committed on this thread's connection with
 * CommitRetaining, and then reloaded into the grid. UpdateEnabled ties Edit and Delete to an
 * active, non-empty dataset. Enter, Space and Delete on the grid are caught by an event filter and
 * routed to the same handlers as the buttons.
 */
#include "fDoctorsVoc.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "kv_format.h"
#include "kv_guiclasses.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"
#include "kv_strutils.h"
#include "uDataSetModel.h"

namespace kv {
namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAccessibleName(text);
  // No button is auto-default, so Enter reaches only the one explicitly made default.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TEditDoctorsF::TEditDoctorsF(QWidget* parent) : QDialog(parent ? parent : DialogOwner()) {
  setObjectName("EditDoctorsF");
  setWindowTitle("Редактирование данных врача");
  edName = new QLineEdit(this);
  edName->setObjectName("edName");
  edName->setAccessibleName("Ф.И.О. врача");
  // Both texts are limited to 250 characters in the edit.
  edName->setMaxLength(250);
  edTitle = new QLineEdit(this);
  edTitle->setObjectName("edTitle");
  edTitle->setAccessibleName("Должность");
  edTitle->setMaxLength(250);
  btnOk = Button(this, "btnOk", "OK");
  btnOk->setDefault(true);
  btnCancel = Button(this, "btnCancel", "Отмена");
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel("Ф.И.О. врача", this));
  l->addWidget(edName);
  l->addWidget(new QLabel("Должность", this));
  l->addWidget(edTitle);
  auto* b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(btnOk);
  b->addWidget(btnCancel);
  l->addLayout(b);
  // The width is fixed at 420, and the height is taken from the layout.
  resize(420, sizeHint().height());
  connect(btnOk, &QPushButton::clicked, this, &TEditDoctorsF::OkClick);
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCancel);
    reject();
  });
}

void TEditDoctorsF::OkClick() {
  TLogHelper::LogUA(btnOk);
  // A name of only spaces counts as empty and is refused. The title may be empty.
  if (Trim(edName->text().toStdString()).empty()) {
    TMsgDlg::ShowW(Format("Пожалуйста, заполните поле \"%s\"", "Ф.И.О. врача"));
    TrySetFocus(edName);
    return;
  }
  accept();
}

bool TEditDoctorsF::Execute(std::string& name, std::string& title) {
  // The dialog has no parent here, so the constructor gives it DialogOwner().
  TEditDoctorsF f;
  f.edName->setText(QString::fromStdString(name));
  f.edTitle->setText(QString::fromStdString(title));
  if (f.exec() != QDialog::Accepted) return false;
  // The texts are trimmed again on return, so leading and trailing spaces never reach the caller.
  name = std::string(Trim(f.edName->text().toStdString()));
  title = std::string(Trim(f.edTitle->text().toStdString()));
  return true;
}

TDoctorsVocF::TDoctorsVocF(QWidget* parent) : QDialog(parent ? parent : DialogOwner()) {
  setObjectName("DoctorsVocF");
  setWindowTitle("Редактирование списка врачей");
  grid = new QTableView(this);
  grid->setObjectName("grid");
  grid->setAccessibleName("Список врачей");
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // The grid never edits in place: every change goes through the doctor dialog.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setStretchLastSection(true);
  // The filter sees the grid's key presses before the grid handles them.
  grid->installEventFilter(this);
  // Each column is given as its header and its dataset field name.
  FModel = new TDataSetModel(FDM.DS(),
                             {{"№", "ID", {}}, {"Ф.И.О. врача", "NAME", {}}, {"Титул", "TITLE", {}}}, this);
  FModel->Bind(grid);
  btnAdd = Button(this, "btnAdd", "Добавить");
  btnDelete = Button(this, "btnDelete", "Удалить");
  btnEdit = Button(this, "btnEdit", "Редактировать");
  btnExit = Button(this, "btnExit", "Выход");
  auto* l = new QHBoxLayout(this);
  l->addWidget(grid, 1);
  auto* b = new QVBoxLayout;
  for (QPushButton* p : {btnAdd, btnDelete, btnEdit}) b->addWidget(p);
  b->addStretch(1);
  b->addWidget(btnExit);
  l->addLayout(b);
  resize(560, 340);
  connect(btnAdd, &QPushButton::clicked, this, &TDoctorsVocF::AddClick);
  connect(btnEdit, &QPushButton::clicked, this, &TDoctorsVocF::EditClick);
  connect(btnDelete, &QPushButton::clicked, this, &TDoctorsVocF::DeleteClick);
  connect(btnExit, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnExit);
    accept();
  });
  connect(grid, &QTableView::doubleClicked, this, [this] { EditClick(); });
  // The dataset is opened with all records before the first Reload, so the buttons' states match
  // its contents from the start.
  FDM.InitByAll();
  Reload();
  grid->resizeColumnToContents(0);
  grid->setColumnWidth(1, 260);
}

TDoctorsVocF::~TDoctorsVocF() = default;

void TDoctorsVocF::Execute() {
  TDoctorsVocF f;
  f.exec();
}

void TDoctorsVocF::Reload() {
  FModel->Reload();
  UpdateEnabled();
}

void TDoctorsVocF::UpdateEnabled() {
  // Edit and Delete need an open dataset with at least one record.
  const bool any = FDM.DS().Active() && !FDM.DS().IsEmpty();
  btnDelete->setEnabled(any);
  btnEdit->setEnabled(any);
}

void TDoctorsVocF::AddClick() {
  TLogHelper::LogUA(btnAdd);
  std::string name, title;
  if (!TEditDoctorsF::Execute(name, title)) return;
  TDataSet& ds = FDM.DS();
  // The dataset is reopened if needed, because Append needs it open.
  if (!ds.Active()) FDM.InitByAll();
  ds.Append();
  ds.SetValue("NAME", name);
  // An empty title is stored as a default TDbValue rather than as an empty string.
  ds.SetValue("TITLE", title.empty() ? TDbValue() : TDbValue(title));
  ds.Post();
  // The posted record is committed on this thread's connection before the grid reloads.
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().CommitRetaining();
  Reload();
}

void TDoctorsVocF::EditClick() {
  // Double-click and the filtered keys also reach this method, so the disabled state of the button
  // is checked here as well.
  if (!btnEdit->isEnabled()) return;
  TLogHelper::LogUA(btnEdit);
  TDataSet& ds = FDM.DS();
  // The dialog starts from the dataset's current record.
  std::string name = ds.Value("NAME").AsString();
  std::string title = ds.Value("TITLE").AsString();
  if (!TEditDoctorsF::Execute(name, title)) return;
  ds.Edit();
  ds.SetValue("NAME", name);
  ds.SetValue("TITLE", title.empty() ? TDbValue() : TDbValue(title));
  ds.Post();
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().CommitRetaining();
  Reload();
}

void TDoctorsVocF::DeleteClick() {
  if (!btnDelete->isEnabled()) return;
  TLogHelper::LogUA(btnDelete);
  // A doctor referenced by examinations is refused before the user is even asked.
  if (!FDM.CanDelete()) {
    TMsgDlg::ShowW("Запись нельзя удалить т.к. на нее имеются ссылки в обследованиях");
    return;
  }
  if (!TMsgDlg::ShowYesNo("Удалить выбранную запись?")) return;
  FDM.DS().Delete();
  Reload();
}

void TDoctorsVocF::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape rejects while Exit accepts. Execute ignores the result, so both simply close the
    // list.
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TDoctorsVocF::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      EditClick();
      // Returning true keeps the grid from also acting on Enter, Space or Delete.
      return true;
    }
    if (key == Qt::Key_Delete) {
      DeleteClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kv
