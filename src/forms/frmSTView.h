#pragma once
// The grid of ST values of the recognition review: a column per stage ("%d Вт"), a row per lead;
// alarms in red, the selected row and column shaded, the selected cell bold and framed.
#include <QTableWidget>

#include "uSTReview.h"

namespace kv {

class TSTViewFrame : public QTableWidget {
  Q_OBJECT
 public:
  explicit TSTViewFrame(QWidget* parent = nullptr);
  // The snapshots shown (not owned); selects the first cell with an alarm, or the first cell.
  void SetPhoto(const TPhotoList* photos);
  // Writes the values again (after a change of the snapshots).
  void ToGUI();
  // The cells of one lead again, after its lines were moved (its later stages follow an isoline).
  void RefreshLead(int lead);
  void SetRelativeView(bool relative);
  bool GetRelativeView() const { return FOpts.RelativeView; }
  const TSTViewOpts& Opts() const { return FOpts; }
  void SelectCell(int lead, int stage);

 signals:
  void CellSelected(int lead, int stage);

 private:
  const TPhotoList* FPhotos = nullptr;
  TSTViewOpts FOpts;
  int FLeadCount = 0;
};

}  // namespace kv
