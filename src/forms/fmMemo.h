#pragma once
// The progress window of the database maintenance (TMemoForm): every line the server's service
// reports, prefixed with the time since the window opened, and the three windows built on it:
// backup, restore and optimisation. The work starts once, when the window is first shown; the
// buttons are disabled while it runs and each line lets the window repaint.
#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <string>

class QListWidget;
class QPushButton;
class QProgressBar;

namespace kv {

class TMemoForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMemoForm(QWidget* parent = nullptr);

  // Adds the text's lines (TABs removed), each with its "[nn:ss] " prefix ("[hh:nn:ss] " after
  // an hour), selects the last and lets the window repaint; the text is logged (INF, DB).
  void WriteMsg(const std::string& text);
  void ClearLog();
  QStringList Lines() const;
  // The prefix for a time since the start.
  static QString ElapsedPrefix(qint64 ms);

  QListWidget* lbLog;
  QPushButton* btnCopy;
  QPushButton* btnClose;
  QProgressBar* pbProgress;

 protected:
  // The work run once on the first showing.
  std::function<void()> FAction;
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void RunAction();
  QElapsedTimer FStart;
  bool FStarted = false;
  bool FRunning = false;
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
