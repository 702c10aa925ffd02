/*
 * Edits a Firebird connection and keeps the frame's own TFbConnString (FConn) in step with its
 * fields. SetSerializedConnString loads FConn and then the fields, with FLoading set so the change
 * handlers neither write back nor emit Changed. FieldsToConnString copies the fields back, calling
 * a setter only where the value differs. The radio buttons and the protocol copy at once, while
 * text fields copy when editing finishes or when ConnString is read. Creating a database asks for
 * a file (local) or a name (remote), calls CreateNewDatabase with FConn, and restores the previous
 * file name if that throws.
 */
#include "frmFBConnection.h"

#include "fOneLineDlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "kv_guiclasses.h"
#include "kv_config.h"
#include "kv_ehandler.h"
#include "kv_format.h"
#include "kv_log.h"
#include "kv_loghelper.h"
#include "kv_msgdlg.h"
#include "uDbSetup.h"

namespace kv {
namespace {


// Shared by the browse and create dialogs, so both list only *.fdb files.
const QString kFdbFilter = QStringLiteral("База данных Firebird (*.fdb)");

}  // namespace

TFBConnectionFrame::TFBConnectionFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FBConnectionFrame"));
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);

  // Both radio buttons share one parent, so Qt keeps them mutually exclusive, and the form gets a
  // single "Подключение" row.
  auto* kind = new QWidget(this);
  auto* kindRow = new QHBoxLayout(kind);
  kindRow->setContentsMargins(0, 0, 0, 0);
  rbLocal = Named(new QRadioButton(QStringLiteral("Локальное"), kind), "rbLocal", QStringLiteral("Локальное подключение"));
  rbRemote = Named(new QRadioButton(QStringLiteral("Удаленное"), kind), "rbRemote", QStringLiteral("Удаленное подключение"));
  kindRow->addWidget(rbLocal);
  kindRow->addWidget(rbRemote);
  kindRow->addStretch();
  form->addRow(QStringLiteral("Подключение"), kind);

  edServer = Named(new QLineEdit(this), "edServer", QStringLiteral("Имя сервера"));
  edServer->setMaxLength(255);
  form->addRow(QStringLiteral("Имя сервера"), edServer);
  cbProtocol = Named(new QComboBox(this), "cbProtocol", QStringLiteral("Протокол"));
  // The combo's index is used directly as FConn's protocol value, both when loading and in
  // FieldsToConnString, and dbpTcpIp is used as an index. The item order must follow those values.
  cbProtocol->addItems({QStringLiteral("TCP/IP"), QStringLiteral("SPX"), QStringLiteral("NETBEUI")});
  form->addRow(QStringLiteral("Протокол"), cbProtocol);

  gbAuth = Named(new QGroupBox(QStringLiteral("Авторизация"), this), "gbAuth", QStringLiteral("Авторизация"));
  auto* auth = new QFormLayout(gbAuth);
  edUser = Named(new QLineEdit(gbAuth), "edUser", QStringLiteral("Пользователь"));
  edUser->setMaxLength(128);
  edPassword = Named(new QLineEdit(gbAuth), "edPassword", QStringLiteral("Пароль"));
  edPassword->setMaxLength(32);
  edPassword->setEchoMode(QLineEdit::Password);
  auth->addRow(QStringLiteral("Пользователь"), edUser);
  auth->addRow(QStringLiteral("Пароль"), edPassword);
  form->addRow(gbAuth);

  auto* fileRow = new QWidget(this);
  auto* fl = new QHBoxLayout(fileRow);
  fl->setContentsMargins(0, 0, 0, 0);
  edFile = Named(new QLineEdit(fileRow), "edFile", QStringLiteral("Файл базы данных или псевдоним"));
  btnBrowse = Named(new QToolButton(fileRow), "btnBrowse", QStringLiteral("Выбрать файл базы данных"));
  btnBrowse->setText(QStringLiteral("..."));
  btnCreateNew = Named(new QPushButton(QStringLiteral("Создать новую"), fileRow), "btnCreateNew",
                       QStringLiteral("Создать новую"));
  btnCreateNew->setToolTip(QStringLiteral("Создать новую базу данных"));
  fl->addWidget(edFile, 1);
  fl->addWidget(btnBrowse);
  fl->addWidget(btnCreateNew);
  form->addRow(QStringLiteral("Файл базы данных или псевдоним"), fileRow);

  // Replaceable; CreateNewClick treats an empty function the same as a cancelled dialog.
  AskRemoteName = [](std::string& name) {
    return TOneLineDlg::Execute("Создание новой БД", "Введите имя новой БД", name);
  };

  // The handler for the radio buttons and the protocol. It copies the fields into FConn at once
  // and reports the change, but does nothing while SetSerializedConnString is filling the fields.
  auto edited = [this] {
    if (FLoading) return;
    FieldsToConnString();
    emit Changed();
  };
  // toggled fires on rbLocal in both directions, because checking rbRemote unchecks it, so one
  // handler covers both buttons. When the user moves to remote, the protocol is reset to TCP/IP.
  // If that changes the index, it runs edited through the combo's own signal before the call
  // below.
  connect(rbLocal, &QRadioButton::toggled, this, [this, edited](bool) {
    if (!FLoading && rbRemote->isChecked()) cbProtocol->setCurrentIndex(dbpTcpIp);
    UpdateEnabling();
    edited();
  });
  connect(cbProtocol, &QComboBox::currentIndexChanged, this, edited);
  // Typing only reports Changed. The text reaches FConn on editingFinished, or earlier through
  // ConnString().
  for (QLineEdit* e : {edServer, edUser, edPassword, edFile}) {
    connect(e, &QLineEdit::textEdited, this, [this] {
      if (!FLoading) emit Changed();
    });
    connect(e, &QLineEdit::editingFinished, this, [this] { FieldsToConnString(); });
  }
  connect(btnBrowse, &QToolButton::clicked, this, &TFBConnectionFrame::BrowseClick);
  connect(btnCreateNew, &QPushButton::clicked, this, &TFBConnectionFrame::CreateNewClick);
  // Fires toggled with FLoading false, so edited already copies the empty fields into FConn and
  // emits Changed here in the constructor.
  rbLocal->setChecked(true);
  UpdateEnabling();
}

// Example: a stored remote TCP/IP connection to server "LocalHost" sets FLocalhostShownLocal. It
// then shows Local, an empty server field and TCP/IP. A remote server over another protocol is
// shown exactly as stored.
void TFBConnectionFrame::SetSerializedConnString(const std::string& text) {
  // setChecked and setCurrentIndex below fire their signals. FLoading makes those handlers skip
  // the write-back and Changed, though the toggled handler still updates enabling.
  FLoading = true;
  FConn.SetSerializedConnString(text);
  FLocalhostShownLocal = !FConn.GetIsLocal() && FConn.GetProtocol() == dbpTcpIp &&
                         QString::fromStdString(FConn.GetServerName()).compare("localhost", Qt::CaseInsensitive) == 0;
  const bool local = FConn.GetIsLocal() || FLocalhostShownLocal;
  rbLocal->setChecked(local);
  rbRemote->setChecked(!local);
  edServer->setText(FLocalhostShownLocal ? QString() : QString::fromStdString(FConn.GetServerName()));
  cbProtocol->setCurrentIndex(local ? dbpTcpIp : FConn.GetProtocol());
  edUser->setText(QString::fromStdString(FConn.GetUserName()));
  edPassword->setText(QString::fromStdString(FConn.GetPassword()));
  edFile->setText(QString::fromStdString(FConn.GetDbFileName()));
  FLoading = false;
  UpdateEnabling();
}

// Copies the current field text first, so text still being typed is included. The result is a
// reference to FConn itself, which later edits keep changing.
TFbConnString& TFBConnectionFrame::ConnString() {
  FieldsToConnString();
  return FConn;
}

void TFBConnectionFrame::FieldsToConnString() {
  const bool local = rbLocal->isChecked();
  // Compares trimmed field text, but the file name is stored as typed. The password is compared
  // and stored untrimmed.
  auto changed = [](const std::string& a, const QString& b) { return a != b.trimmed().toStdString(); };
  // While a localhost connection is shown as local, nothing is written as long as Local stays
  // checked and the file text matches. Either change clears the flag for good.
  if (FLocalhostShownLocal) {
    if (local && !changed(FConn.GetDbFileName(), edFile->text())) return;
    FLocalhostShownLocal = false;  // edited: from now on what the fields say
  }
  if (changed(FConn.GetDbFileName(), edFile->text())) FConn.SetDbFileName(edFile->text().toStdString());
  if (FConn.GetIsLocal() != local) FConn.SetIsLocal(local);
  // Local: the server is cleared, and user and password go back to a fresh TFbConnString's
  // defaults if either differs. The disabled auth fields keep their text, and the protocol is not
  // copied.
  if (local) {
    if (!FConn.GetServerName().empty()) FConn.SetServerName({});
    TFbConnString defaults;
    if (FConn.GetUserName() != defaults.GetUserName() || FConn.GetPassword() != defaults.GetPassword())
      FConn.SetupDefaultUserSettings();
  } else {
    if (changed(FConn.GetServerName(), edServer->text())) FConn.SetServerName(edServer->text().toStdString());
    if (changed(FConn.GetUserName(), edUser->text())) FConn.SetUserName(edUser->text().toStdString());
    if (FConn.GetPassword() != edPassword->text().toStdString()) FConn.SetPassword(edPassword->text().toStdString());
    if (FConn.GetProtocol() != cbProtocol->currentIndex()) FConn.SetProtocol(cbProtocol->currentIndex());
  }
}

void TFBConnectionFrame::UpdateEnabling() {
  const bool remote = rbRemote->isChecked();
  edServer->setEnabled(remote);
  cbProtocol->setEnabled(remote);
  gbAuth->setEnabled(remote);
  btnBrowse->setEnabled(!remote);
}

// setText fires neither textEdited nor editingFinished, so this method copies to FConn and emits
// Changed itself. The dialog starts at the current file only if its folder exists.
void TFBConnectionFrame::BrowseClick() {
  TLogHelper::LogUA(btnBrowse);
  const QFileInfo current(edFile->text());
  const QString start = current.dir().exists() ? current.absoluteFilePath() : QString();
  const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Открытие файла базы данных"), start, kFdbFilter);
  if (name.isEmpty()) return;
  edFile->setText(name);
  FieldsToConnString();
  LogIF(TLogCategory::DB, "Выбрана БД %s", name.toStdString().c_str());
  emit Changed();
}

void TFBConnectionFrame::CreateNewClick() {
  TLogHelper::LogUA(btnCreateNew);
  // FConn must hold the current server and user before CreateNewDatabase uses it. The file name
  // read next is what a failure restores.
  FieldsToConnString();
  const std::string previous = FConn.GetDbFileName();
  std::string name;
  if (rbLocal->isChecked()) {
    const QFileInfo current(edFile->text());
    const QString start = current.dir().exists() ? current.absolutePath() : QString();
    // The replacement of an existing file is asked below, once.
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Новый файл базы данных"), start,
                                                        kFdbFilter, nullptr, QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return;
    name = chosen.toStdString();
    // Example: "D:/db/new" becomes "D:/db/new.fdb". The target check then runs on that final name,
    // which the dialog's own overwrite prompt would not have seen.
    if (QFileInfo(chosen).suffix().isEmpty()) name += ".fdb";
    switch (CheckNewDatabaseTarget(name)) {
      case TNewDbTarget::OpenDatabase:
        TMsgDlg::ShowW(Format("Файл %s - это открытая сейчас база данных программы.\rЕе нельзя заменить новой базой.",
                              name.c_str()));
        return;
      case TNewDbTarget::Exists:
        if (!TMsgDlg::ShowYesNo(Format("Файл %s уже существует.\rЗаменить его новой пустой базой данных? "
                                       "Все данные этого файла будут потеряны.",
                                       name.c_str())))
          return;
        break;
      case TNewDbTarget::Free: break;
    }
  } else {
    // Remote mode needs a server name before the name prompt is shown.
    if (edServer->text().trimmed().isEmpty()) {
      TMsgDlg::ShowW("Пожалуйста укажите имя сервера");
      return;
    }
    if (!AskRemoteName || !AskRemoteName(name)) return;
  }
  try {
    CreateNewDatabase(FConn, name);
  } catch (const std::exception& e) {
    // Both FConn and the field go back to the file name read before the attempt.
    FConn.SetDbFileName(previous);
    edFile->setText(QString::fromStdString(previous));
    TEHandler::Perform(e, "К сожалению, созание базы данных не выполнено.");
    return;
  }
  // On success the field gets the new name and FieldsToConnString copies it. Changed is emitted
  // here because setText does not report user edits.
  edFile->setText(QString::fromStdString(name));
  FieldsToConnString();
  const std::string done = Format("База данных %s успешно создана", name.c_str());
  LogI(done, TLogCategory::DB);
  TMsgDlg::ShowI(done);
  emit Changed();
}

}  // namespace kv
