#pragma once
// The load popup of the live stress-test window ("Редактирование мощности"), shown at a point without
// blocking: one page changes the power of the current stage in 5-W steps, the other picks another
// stage of the program. The page last shown comes back next time. "Применить" runs the callback,
// which reads GetStepNum and GetPower; Escape, "Закрыть" or the pointer outside it at a timer tick
// close it.
#include <QFrame>
#include <QPoint>
#include <QTimer>
#include <functional>

#include "dmStressProgram.h"

class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace kv {

class TPowerEditorF : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kHideCheckMs = 1000;
  enum { pgPower = 0, pgStage = 1 };

  explicit TPowerEditorF(QWidget* parent = nullptr);
  ~TPowerEditorF() override;

  // Placed at the screen point: the power (brought into its bounds) on the first page, the program's
  // stages with the current one (from 0) selected on the second, the stored page shown.
  void Execute(int power, const TStressProgram& program, int stageIndex, std::function<void()> callback,
               QPoint screenPoint);
  // The selected stage (from 0) when the stage page is shown, else -1.
  int GetStepNum() const;
  int GetPower() const;

  // Where the pointer is (tests set their own).
  void SetPointer(std::function<QPoint()> pointer) { FPointer = std::move(pointer); }
  // One tick of the hide timer.
  void CheckPointer();
  bool TimerActive() const { return FTimer.isActive(); }

  QTabWidget* pages;
  QSpinBox* sePower;
  QListWidget* lbStages;
  QPushButton* btnApply;
  QPushButton* btnClose;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void Apply();

  QTimer FTimer;
  bool FFilling = false;
  std::function<void()> FCallback;
  std::function<QPoint()> FPointer;
};

}  // namespace kv
