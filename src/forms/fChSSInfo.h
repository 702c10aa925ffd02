#pragma once
// The trends window "Навигатор по ЭКГ (тренды)" (TChSSInfoForm) of both examination windows: the
// trends graph across the top of the screen, shown without blocking. With "Закрывать форму
// автомат." on, a timer hides it at the first second the pointer is outside it; Escape hides it,
// and so does losing the focus, which also stores its placement.
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kv {

class TChSSGraphFrame;

class TChSSInfoForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHideCheckMs = 1000;

  explicit TChSSInfoForm(QWidget* parent = nullptr);
  ~TChSSInfoForm() override;

  // Shown without blocking, the hide timer started.
  void Execute();
  TChSSGraphFrame* Graph() { return FGraph; }
  // Where the pointer is (tests set their own).
  void SetPointer(std::function<QPoint()> pointer) { FPointer = std::move(pointer); }
  // One tick of the hide timer.
  void CheckPointer();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void HideAndStore();

  TChSSGraphFrame* FGraph;
  QTimer FTimer;
  std::function<QPoint()> FPointer;
};

}  // namespace kv
