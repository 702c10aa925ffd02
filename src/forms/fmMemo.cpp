#include "fmMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "kvDb.h"
#include "kv_dialogs.h"
#include "kv_ehandler.h"
#include "kv_guiclasses.h"
#include "kv_log.h"
#include "kv_loghelper.h"
#include "uDbSetup.h"

namespace kv {
namespace {

std::string CurrentLocation() { return TKvDb::GetThreadConn().ConnString().GetConnString(); }

const char* kBackupFilter = "Database backup (*.fbkp)";

}  // namespace

TMemoForm::TMemoForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MemoForm"));
  setWindowTitle(QStringLiteral("Backup Database"));
  resize(640, 420);
  auto* v = new QVBoxLayout(this);
  lbLog = new QListWidget(this);
  lbLog->setObjectName(QStringLiteral("lbLog"));
  lbLog->setAccessibleName(QStringLiteral("Сообщения"));
  v->addWidget(lbLog, 1);
  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setVisible(false);
  v->addWidget(pbProgress);
  auto* bar = new QHBoxLayout;
  btnCopy = new QPushButton(QStringLiteral("Копировать в память"), this);
  btnCopy->setObjectName(QStringLiteral("btnCopy"));
  btnCopy->setAccessibleName(btnCopy->text());
  btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setAccessibleName(btnClose->text());
  bar->addStretch();
  bar->addWidget(btnCopy);
  bar->addWidget(btnClose);
  v->addLayout(bar);
  connect(btnCopy, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCopy);
    QApplication::clipboard()->setText(Lines().join('\n'));
  });
  connect(btnClose, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnClose);
    accept();
  });
  ClearLog();
}

void TMemoForm::ClearLog() {
  lbLog->clear();
  FStart.start();
}

QString TMemoForm::ElapsedPrefix(qint64 ms) {
  const qint64 s = ms / 1000;
  if (s < 3600)
    return QStringLiteral("[%1:%2] ").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
  return QStringLiteral("[%1:%2:%3] ")
      .arg(s / 3600, 2, 10, QChar('0'))
      .arg(s / 60 % 60, 2, 10, QChar('0'))
      .arg(s % 60, 2, 10, QChar('0'));
}

void TMemoForm::WriteMsg(const std::string& text) {
  LogI(text, TLogCategory::DB);
  QString t = QString::fromStdString(text);
  t.remove('\t');
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
  const QString prefix = ElapsedPrefix(FStart.elapsed());
  for (const QString& line : t.split('\n')) lbLog->addItem(prefix + line);
  lbLog->setCurrentRow(lbLog->count() - 1);
  QApplication::processEvents();
}

QStringList TMemoForm::Lines() const {
  QStringList out;
  for (int i = 0; i < lbLog->count(); ++i) out << lbLog->item(i)->text();
  return out;
}

void TMemoForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!FStarted && FAction) {
    FStarted = true;
    QTimer::singleShot(0, this, &TMemoForm::RunAction);
  }
}

void TMemoForm::reject() {
  if (!FRunning) QDialog::reject();  // no closing in the middle of the work
}

void TMemoForm::RunAction() {
  FRunning = true;
  btnCopy->setEnabled(false);
  btnClose->setEnabled(false);
  FAction();
  FRunning = false;
  btnCopy->setEnabled(true);
  btnClose->setEnabled(true);
}

TBackupDatabaseForm::TBackupDatabaseForm(QWidget* parent) : TMemoForm(parent) {
  setObjectName(QStringLiteral("BackupDatabaseForm"));
  setWindowTitle(QStringLiteral("Архивирование базы данных"));
  FAction = [this] {
    std::string file;
    {
      TWaitCursor wait;
      if (!TKVDialog::ExecuteSaveDlg("Укажите файл для архива", kBackupFilter, file, "fbkp")) {
        WriteMsg("Операция прервана пользователем.");
        return;
      }
    }
    try {
      TWaitCursor wait;
      WriteMsg("Архивирование базы данных запущено на выполнение");
      TKvDb::BackupDatabase(CurrentLocation(), file, [this](const std::string& l) { WriteMsg(l); });
      WriteMsg("Архивирование успешно завершено");
    } catch (const std::exception& e) {
      TEHandler::Perform(e, "Ошибка! Архивирование прервана из-за некоторой ошибки.");
    }
  };
}

void TBackupDatabaseForm::Execute(QWidget* parent) {
  TBackupDatabaseForm f(parent);
  f.exec();
  QApplication::processEvents();
}

TRestoreDatabaseForm::TRestoreDatabaseForm(QWidget* parent) : TMemoForm(parent) {
  setObjectName(QStringLiteral("RestoreDatabaseForm"));
  setWindowTitle(QStringLiteral("Восстановление базы данных из архива"));
  FAction = [this] {
    std::string archive, target;
    if (!TKVDialog::ExecuteOpenDlg("Шаг 1: Укажите архив который следует восстановить", kBackupFilter, archive) ||
        !TKVDialog::ExecuteSaveDlg("Шаг 2: Укажите файл в который следует сохранить восстановленный файл",
                                   "Firebird database (*.fdb)", target, "fdb")) {
      WriteMsg("Операция прервана пользователем.");
      return;
    }
    try {
      TWaitCursor wait;
      RestoreToFile(archive, target, [this](const std::string& l) { WriteMsg(l); });
    } catch (const std::exception& e) {
      TEHandler::Perform(e, "Ошибка! Восстановление прервано из-за некоторой ошибки.");
    }
  };
}

void TRestoreDatabaseForm::Execute(QWidget* parent) {
  TRestoreDatabaseForm f(parent);
  f.exec();
  QApplication::processEvents();
}

TCompressDatabaseForm::TCompressDatabaseForm(QWidget* parent) : TMemoForm(parent) {
  setObjectName(QStringLiteral("CompressDatabaseForm"));
  setWindowTitle(QStringLiteral("Оптимизация базы данных"));
  FAction = [this] {
    try {
      TWaitCursor wait;
      FOptStarted = true;
      auto write = [this](const std::string& l) { WriteMsg(l); };
      TKvDb::CompressDatabase(CurrentLocation(), write, write);
    } catch (const std::exception& e) {
      TEHandler::Perform(e, "Ошибка! Оптимизация прервана из-за некоторой ошибки.");
    }
  };
}

bool TCompressDatabaseForm::ExecuteWithClose(QWidget* parent) {
  TCompressDatabaseForm f(parent);
  f.exec();
  QApplication::processEvents();
  return f.Started();
}

}  // namespace kv
