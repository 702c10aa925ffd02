#pragma once
// "Комплексы участвующие в усреднении": one lead of a snapshot in rows with a box per found
// complex; a click ticks or unticks a complex, and the snapshot is averaged again from the ticked
// ones. A tool window at the left edge of the screen at the height of the button that opened it;
// it hides when the mouse leaves it.
#include <QWidget>
#include <functional>

#include "uMPickImage.h"
#include "uPhoto.h"

class QLabel;
class QPushButton;

namespace kv {

class TMPickEditor : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSeconds = 15;

  explicit TMPickEditor(QWidget* parent = nullptr);
  // Shows lead of photo at the stress examination's paper speed and amplitude; changed runs after
  // every change of the choice.
  void Execute(IPhoto photo, int lead, std::function<void()> changed, QPoint screenPoint);

  // Ticks or unticks complex i (as a click on its box does).
  void ToggleBeat(int i);
  void SetAll(bool chosen);
  const TMPickImage& Image() const { return FImage; }
  const std::vector<bool>& Chosen() const { return FChosen; }

  QWidget* pbImage;
  QPushButton* btnSelectAll;
  QPushButton* btnClearAll;
  QLabel* lbInfo;

 protected:
  void leaveEvent(QEvent* e) override;

 private:
  void Apply();
  void Relayout();
  IPhoto FPhoto;
  int FLead = 0;
  std::function<void()> FChanged;
  TMPickImage FImage;
  std::vector<bool> FChosen;
};

}  // namespace kv
