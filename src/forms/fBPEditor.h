#pragma once
// The blood-pressure popup of the live examination window ("Редактирование АД"): systolic "/"
// diastolic, shown at a point without blocking. Enter in the first field moves to the second, Enter in
// the second takes the pair when it is plausible; Escape, or 5 s without a key while the pointer is
// away from it, closes it without a result. The callback gets the pair once the popup is hidden.
#include <QFrame>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;

namespace kv {

class TBPEditorF : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 1000;
  static constexpr int kIdleTicks = 5;

  explicit TBPEditorF(QWidget* parent = nullptr);
  ~TBPEditorF() override;

  // Placed at the screen point with the values in its fields, the result cancelled; the idle timer
  // starts and the first field takes the focus once the popup is active.
  void Execute(int systolic, int diastolic, std::function<void(int, int)> callback, QPoint screenPoint);
  // Whether the last pair was taken, and the pair.
  bool IsOk() const { return FOk; }
  int Systolic() const { return FSystolic; }
  int Diastolic() const { return FDiastolic; }

  // Where the pointer is (tests set their own).
  void SetPointer(std::function<QPoint()> pointer) { FPointer = std::move(pointer); }
  // One tick of the idle timer.
  void Tick();
  bool TimerActive() const { return FTimer.isActive(); }

  QLineEdit* edSystolic;
  QLabel* lbSlash;
  QLineEdit* edDiastolic;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The popup is up and active: the idle count from 0, the first field focused.
  void Start();
  void Enter(QLineEdit* field);
  // Shows the message, then gives the field the focus with its text selected.
  void Refuse(QLineEdit* field, const std::string& message);
  void FocusSelected(QLineEdit* field);

  QTimer FTimer;
  int FIdle = 0;
  bool FStarting = false;  // the next activation starts the timer and focuses the first field
  bool FOk = false;
  int FSystolic = 0, FDiastolic = 0;
  std::function<void(int, int)> FCallback;
  std::function<QPoint()> FPointer;
};

// Where a popup of the live window goes for the point: there, but kept on the point's screen.
QPoint PopupPlace(const QPoint& screenPoint, const QSize& size);

}  // namespace kv
