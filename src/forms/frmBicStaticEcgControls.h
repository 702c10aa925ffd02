#pragma once
// The control strips of the stored-examination viewer: the stress strip without the program's
// buttons and clocks, plus "Велоэргометрия" (the stress report); and the resting strip without
// STOP. Both keep the print button, the view menu and the navigator.
#include "frmBicLiveEcgControls.h"

namespace kv {

class TBicStaticEcgControlsFrame : public TBicLiveEcgControlsFrame {
  Q_OBJECT
 public:
  explicit TBicStaticEcgControlsFrame(QWidget* parent = nullptr);

  QPushButton* btnStressReport;

 signals:
  void StressReportClicked();
};

// The resting strip of a stored examination.
class TSimpleStaticEcgControlsFrame : public TSimpleEcgControlsFrame {
  Q_OBJECT
 public:
  explicit TSimpleStaticEcgControlsFrame(QWidget* parent = nullptr);
};

}  // namespace kv
