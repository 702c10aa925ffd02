#pragma once
// The main menu " Выберите опцию": the examinations, the card catalog, the settings and the
// end of work.
#include <QAction>
#include <QWidget>

class QToolButton;

namespace kv {

class TMainF : public QWidget {
  Q_OBJECT
public:
  explicit TMainF(QWidget* parent = nullptr);

  QAction* actNewEcgExam;
  QAction* actNewBicExam;
  QAction* actShowCataog;
  QAction* actShowOptions;
  QAction* actShowHelp;
  QAction* actClose;

  // The button that triggers an action (for tests and the user-action log).
  QToolButton* ButtonOf(QAction* action) const;

  // Opens the main thread's database connection; without one, tells the user and cancels the
  // calling action with the silent abort.
  void CheckDbConnected();

signals:
  // The window has closed: the program ends.
  void Closed();

protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

private:
  // The new-examination loops (resting ECG, stress test) and the catalog; the main window is
  // hidden while the examination's windows or the catalog are open.
  void actNewEcgExamExecute();
  void actNewBicExamExecute();
  void RunExamFlow(QAction* action, int kind);
  void actShowCataogExecute();
  QAction* MakeAction(const char* name, const QString& caption, const QIcon& icon);
  QToolButton* MakeButton(QAction* action, bool large);
  void actCloseExecute();
  void actShowOptionsExecute();
  // On every activation: the configured connection string to the main connection, then the check.
  void FormActivate();
  bool FActivationPending = false;
  bool FActivationCheckFailed = false;
  bool FActivationChecking = false;  // the notice or the settings window of a check is open
};

}  // namespace kv
