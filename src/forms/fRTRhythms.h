#pragma once
// The live rhythm list (TRTRhythmsF): one 6-s strip of lead II per rhythm disturbance found during
// the recording, the newest at the top, across the bottom of the screen. Only for reference: the
// examination is analysed again more exactly when the recording ends.
#include <QWidget>
#include <deque>

#include "kv_classes.h"
#include "kv_gtypes.h"
#include "kv_types.h"

class QScrollArea;

namespace kv {

class TRhythmRows : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 100;
  static constexpr int kRightMargin = 30;
  explicit TRhythmRows(QWidget* parent);
  void Append(TSmintV samples);
  int Count() const { return static_cast<int>(FStrips.size()); }
  const TSmintV& Strip(int row) const { return FStrips.at(static_cast<size_t>(row)); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::deque<TSmintV> FStrips;  // newest first
  TEcgColors FColors;
  TScaleMan FScale;
};

class TRTRhythmsF : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 400;
  explicit TRTRhythmsF(QWidget* parent = nullptr);
  ~TRTRhythmsF() override;
  // The samples of lead II around one disturbance; user-interface thread.
  void Append(TSmintV samples);
  TRhythmRows* Rows() { return FRows; }

 private:
  QScrollArea* FScroll;
  TRhythmRows* FRows;
};

}  // namespace kv
