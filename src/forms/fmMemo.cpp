/*
 * Builds the database maintenance progress window and its three variants: backup, restore and
 * optimisation. The constructor lays out the message list, a hidden running bar and the buttons,
 * and routes the job's news to a queued PollJob call, with a 100 ms timer as a fallback. On the
 * first show, RunAction disables the buttons and calls the variant's FAction, which asks for files
 * and hands the service work to RunAside. RunAside marks the window busy and starts FJob. PollJob
 * writes the job's lines and, once the job has finished, joins it, runs the end callback, frees
 * the window and reports any failure. FRunning is shared by all of these: it blocks closing and
 * makes stray polls do nothing.
 */
#include "fmMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "kvDb.h"
#include "kv_dialogs.h"
#include "kv_ehandler.h"
#include "kv_guiclasses.h"
#include "kv_log.h"
#include "kv_loghelper.h"
#include "uDbSetup.h"

namespace kv {
namespace {

// The connection string of this thread's connection; the backup and optimisation works get it as
// the database to work on.
std::string CurrentLocation() { return TKvDb::GetThreadConn().ConnString().GetConnString(); }

const char* kBackupFilter = "Архив базы данных (*.fbkp)";

}  // namespace

TMemoForm::TMemoForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MemoForm"));
  setWindowTitle(QStringLiteral("Архивирование базы данных"));
  resize(640, 420);
  auto* v = new QVBoxLayout(this);
  lbLog = new QListWidget(this);
  lbLog->setObjectName(QStringLiteral("lbLog"));
  lbLog->setAccessibleName(QStringLiteral("Сообщения"));
  lbLog->setProperty("shownData", true);  // the database tool's own lines, as it wrote them
  v->addWidget(lbLog, 1);
  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setAccessibleName(QStringLiteral("Ход выполнения"));
  pbProgress->setRange(0, 0);  // the services tell no share done: a running bar
  pbProgress->setVisible(false);
  v->addWidget(pbProgress);
  auto* bar = new QHBoxLayout;
  btnCopy = new QPushButton(QStringLiteral("Копировать в память"), this);
  btnCopy->setObjectName(QStringLiteral("btnCopy"));
  btnCopy->setAccessibleName(btnCopy->text());
  btnCancel = new QPushButton(QStringLiteral("Прервать"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAccessibleName(btnCancel->text());
  btnCancel->setVisible(false);
  btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setAccessibleName(btnClose->text());
  bar->addStretch();
  bar->addWidget(btnCopy);
  bar->addWidget(btnCancel);
  bar->addWidget(btnClose);
  v->addLayout(bar);
  // The copied text keeps each row's elapsed-time prefix, one row per line.
  connect(btnCopy, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCopy);
    QApplication::clipboard()->setText(Lines().join('\n'));
  });
  connect(btnClose, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnClose);
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    TLogHelper::LogUA(btnCancel);
    // Once a cancel has been asked for, the early return keeps repeated clicks from writing the
    // notice again.
    if (!FRunning || FJob.CancelRequested()) return;
    FJob.Cancel();
    btnCancel->setEnabled(false);
    WriteMsg("Операция будет прервана после текущего шага..");
  });
  // Each line of the work wakes the window through a posted call; the timer is the safety net.
  FJob.SetOnNews([this] { QMetaObject::invokeMethod(this, &TMemoForm::PollJob, Qt::QueuedConnection); });
  // PollJob returns at once when no work runs, so ticks that arrive after the end do no harm.
  FPoll.setInterval(100);
  connect(&FPoll, &QTimer::timeout, this, &TMemoForm::PollJob);
  // ClearLog also restarts FStart, so the prefixes count from construction or from the last clear.
  ClearLog();
}

void TMemoForm::ClearLog() {
  lbLog->clear();
  FStart.start();
}

// For example, 75000 ms gives s = 75 and "[01:15] ", while 3725000 ms gives s = 3725 and
// "[01:02:05] " (3725/3600 = 1, 3725/60 % 60 = 2, 3725 % 60 = 5).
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
  // CR LF and lone CR both become LF, so "a\r\nb\rc" turns into three rows with the same prefix; a
  // trailing line break adds a row that holds only the prefix.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
  const QString prefix = ElapsedPrefix(FStart.elapsed());
  for (const QString& line : t.split('\n')) lbLog->addItem(prefix + line);
  lbLog->setCurrentRow(lbLog->count() - 1);
}

QStringList TMemoForm::Lines() const {
  QStringList out;
  for (int i = 0; i < lbLog->count(); ++i) out << lbLog->item(i)->text();
  return out;
}

void TMemoForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FStarted keeps a later re-show from starting the work again. The zero-delay call lets the show
  // event finish before FAction opens its modal file dialogs.
  if (!FStarted && FAction) {
    FStarted = true;
    QTimer::singleShot(0, this, &TMemoForm::RunAction);
  }
}

void TMemoForm::reject() {
  if (!FRunning) QDialog::reject();  // no closing in the middle of the work
}

// The title-bar close is refused while the work runs, just as reject refuses Esc.
void TMemoForm::closeEvent(QCloseEvent* event) {
  if (FRunning) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TMemoForm::RunAction() {
  // The file dialogs come first, on this thread; the buttons wait for the work that follows.
  btnCopy->setEnabled(false);
  btnClose->setEnabled(false);
  try {
    FAction();
  } catch (const std::exception& e) {
    TEHandler::Perform(e);
  }
  // FAction may return without calling RunAside (a file dialog was cancelled) or may throw. In
  // both cases FRunning is still false, so the buttons are enabled again here; otherwise they stay
  // disabled until PollJob sees the end.
  if (!FRunning) SetBusy(false, false);
}

void TMemoForm::SetBusy(bool busy, bool cancellable) {
  FRunning = busy;
  btnCopy->setEnabled(!busy);
  btnClose->setEnabled(!busy);
  btnCancel->setEnabled(busy && cancellable);
  // "Прервать" is visible only for a cancellable work and only while it runs.
  btnCancel->setVisible(busy && cancellable);
  pbProgress->setVisible(busy);
}

void TMemoForm::RunAside(TMaintJob::TWork work, const std::string& errorText, bool cancellable,
                         std::function<void()> onEnd) {
  // The error text and the end callback are stored before the job starts, so PollJob finds them
  // when the end arrives.
  FErrorText = errorText;
  FOnEnd = std::move(onEnd);
  SetBusy(true, cancellable);
  FJob.Start(std::move(work));
  FPoll.start();
}

void TMemoForm::PollJob() {
  if (!FRunning) return;  // a wake-up left over from the work that has ended
  const bool finished = FJob.Finished();  // read before the lines: none can follow the end
  for (const std::string& line : FJob.TakeLines()) WriteMsg(line);
  if (!finished) return;
  FPoll.stop();
  // Join hands back the work's exception, or an empty pointer on success.
  const std::exception_ptr error = FJob.Join();
  // std::exchange clears FOnEnd, so the callback runs once. It runs before the busy state is
  // dropped and before any error is shown.
  if (auto onEnd = std::exchange(FOnEnd, nullptr)) onEnd();
  SetBusy(false, false);
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    WriteMsg("Операция прервана пользователем.");
  } catch (const std::exception& e) {
    TEHandler::Perform(e, FErrorText);
  }
}

TBackupDatabaseForm::TBackupDatabaseForm(QWidget* parent) : TMemoForm(parent) {
  setObjectName(QStringLiteral("BackupDatabaseForm"));
  setWindowTitle(QStringLiteral("Архивирование базы данных"));
  FAction = [this] {
    std::string file;
    {
      // The wait cursor is scoped to the save dialog and is gone before the work starts.
      TWaitCursor wait;
      if (!TKVDialog::ExecuteSaveDlg("Укажите файл для архива", kBackupFilter, file, "fbkp")) {
        WriteMsg("Операция прервана пользователем.");
        return;
      }
    }
    RunAside(BackupWork(CurrentLocation(), file), "Ошибка! Архивирование прервана из-за некоторой ошибки.", false);
  };
}

void TBackupDatabaseForm::Execute(QWidget* parent) {
  TBackupDatabaseForm f(parent);
  f.exec();
  // Pending events are handled before the dialog object goes out of scope.
  QApplication::processEvents();
}

TRestoreDatabaseForm::TRestoreDatabaseForm(QWidget* parent) : TMemoForm(parent) {
  setObjectName(QStringLiteral("RestoreDatabaseForm"));
  setWindowTitle(QStringLiteral("Восстановление базы данных из архива"));
  FAction = [this] {
    std::string archive, target;
    // If the first dialog is cancelled, the short-circuit skips the second; cancelling either one
    // writes the same line.
    if (!TKVDialog::ExecuteOpenDlg("Шаг 1: Укажите архив который следует восстановить", kBackupFilter, archive) ||
        !TKVDialog::ExecuteSaveDlg("Шаг 2: Укажите файл в который следует сохранить восстановленный файл",
                                   "База данных Firebird (*.fdb)", target, "fdb")) {
      WriteMsg("Операция прервана пользователем.");
      return;
    }
    const TRestorePlan plan = PlanRestore(archive, target);
    // Into the open database: its connection is closed while the work runs and opened again after
    // it, whatever the outcome (the file was put back when the restore failed).
    auto pause = std::make_shared<TMainConnPause>(plan.IntoOpen);
    RunAside(RestoreWork(plan), "Ошибка! Восстановление прервано из-за некоторой ошибки.", false,
             [pause] { pause->Resume(); });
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
    // The flag is set before the work starts, so ExecuteWithClose reports true even when the
    // optimisation later fails or is cancelled.
    FOptStarted = true;
    const std::string location = CurrentLocation();
    // The database is rebuilt under the connection: closed for the work, opened again after it.
    auto pause = std::make_shared<TMainConnPause>();
    RunAside(CompressWork(location), "Ошибка! Оптимизация прервана из-за некоторой ошибки.", true,
             [pause] { pause->Resume(); });
  };
}

bool TCompressDatabaseForm::ExecuteWithClose(QWidget* parent) {
  TCompressDatabaseForm f(parent);
  f.exec();
  QApplication::processEvents();
  return f.Started();
}

}  // namespace kv
