#pragma once
// "Корректировка распознавания сегмента ST": the operator checks and moves the isoline and the ST
// points J and I on the averaged complexes of the stage snapshots, sees the ST values of every
// lead at every stage and the chosen lead over the stages, sets everything back to the automatic
// recognition, forces the later stages into the alarm corridor, and chooses the beats averaged.
// Every change goes into the snapshots at once (the list is marked modified).
#include <QDialog>
#include <memory>

#include "uRecognReview.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kv {

class TSTViewFrame;
class TMPickEditor;

class TRecognControl : public QDialog {
  Q_OBJECT
 public:
  // Throws EAssertionFailed "Количество обследований недостаточно для работы формы!" for an
  // empty list; otherwise shows the review modally.
  static void Execute(TPhotoList& photos, QWidget* parent = nullptr);

  TRecognControl(TPhotoList& photos, QWidget* parent = nullptr);
  ~TRecognControl() override;

  TRecognReview& Review() { return *FReview; }
  // The beat chooser (created on first use).
  TMPickEditor* PickEditor() const { return FPick; }

  TSTViewFrame* STView;
  QWidget* imgComplex;
  QWidget* chtST;
  QLabel* lbComplexHeader;
  QLabel* lbChartHeader;
  QPushButton* btnClose;
  QPushButton* btnToAuto;
  QPushButton* btnNormalize;
  QPushButton* btnPick;
  QCheckBox* cbRelative;
  QLabel* lbHint;

  // After a move of a line: the chart and the grid again, "Вернуть авто." enabled.
  void OnLinesMoved();
  void OnToAutomatic();
  void OnNormalize();
  void OnPick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int r) override;

 private:
  void Select(int lead, int stage);
  void RefreshChart();
  bool HandleKey(QKeyEvent* e);

  TPhotoList& FPhotos;
  std::unique_ptr<TRecognReview> FReview;
  TMPickEditor* FPick = nullptr;
};

}  // namespace kv
