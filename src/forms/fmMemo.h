#pragma once
// The progress window of the database maintenance (TMemoForm): every line the server's service
// reports, prefixed with the time since the window opened, and the three windows built on it:
// backup, restore and optimisation. The work starts once, when the window is first shown. The
// service runs on a thread of its own (TMaintJob) while the window stays responsive: its lines come
// in as they are reported, a running bar shows that the work goes on, the buttons are disabled
// meanwhile and the window cannot be closed. A backup or restore that the server has started cannot
// be stopped halfway; the optimisation offers "Прервать", honoured between its steps.
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <string>

#include "uDbMaintAside.h"

class QListWidget;
class QPushButton;
class QProgressBar;

namespace kv {

class TMemoForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMemoForm(QWidget* parent = nullptr);

  // Adds the text's lines (TABs removed), each with its "[nn:ss] " prefix ("[hh:nn:ss] " after
  // an hour) and selects the last; the text is logged (INF, DB).
  void WriteMsg(const std::string& text);
  void ClearLog();
  QStringList Lines() const;
  // The prefix for a time since the start.
  static QString ElapsedPrefix(qint64 ms);

  QListWidget* lbLog;
  QPushButton* btnCopy;
  QPushButton* btnCancel;
  QPushButton* btnClose;
  QProgressBar* pbProgress;

  // True while the work runs aside.
  bool Running() const { return FRunning; }

 protected:
  // The work run once on the first showing (on the window thread: it asks for the files and then
  // hands the service work to RunAside).
  std::function<void()> FAction;
  // Runs work on a thread of its own and returns at once; its lines are written as they come. When
  // it has ended: onEnd (on the window thread), then a failure is reported with errorText in front
  // (a cancel is written as "Операция прервана пользователем.").
  void RunAside(TMaintJob::TWork work, const std::string& errorText, bool cancellable,
                std::function<void()> onEnd = {});
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void RunAction();
  void PollJob();
  void SetBusy(bool busy, bool cancellable);
  QElapsedTimer FStart;
  bool FStarted = false;
  bool FRunning = false;
  TMaintJob FJob;
  QTimer FPoll;
  std::string FErrorText;
  std::function<void()> FOnEnd;
};

class TBackupDatabaseForm : public TMemoForm {
  Q_OBJECT
 public:
  explicit TBackupDatabaseForm(QWidget* parent = nullptr);
  static void Execute(QWidget* parent = nullptr);
};

class TRestoreDatabaseForm : public TMemoForm {
  Q_OBJECT
 public:
  explicit TRestoreDatabaseForm(QWidget* parent = nullptr);
  static void Execute(QWidget* parent = nullptr);
};

class TCompressDatabaseForm : public TMemoForm {
  Q_OBJECT
 public:
  explicit TCompressDatabaseForm(QWidget* parent = nullptr);
  // True when the optimisation was started.
  static bool ExecuteWithClose(QWidget* parent = nullptr);
  bool Started() const { return FOptStarted; }

 private:
  bool FOptStarted = false;
};

}  // namespace kv
