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

signals:
  // The window has closed: the program ends.
  void Closed();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  QAction* MakeAction(const char* name, const QString& caption, const QIcon& icon);
  QToolButton* MakeButton(QAction* action, bool large);
  void actCloseExecute();
};

}  // namespace kv
