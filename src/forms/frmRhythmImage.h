#pragma once
// The rhythm strip of the live window ("Аритмии:"): a red bar for every rhythm disturbance of the
// last 30 s, the newest at the left. Times may be added from any thread; the strip repaints from the
// event loop and once a second by its timer.
#include <QTimer>
#include <QWidget>
#include <functional>
#include <mutex>
#include <vector>

#include "kv_datetime.h"

class QLabel;

namespace kv {

class TRhythmImageFrame : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kShownSeconds = 30;
  static constexpr int kBarWidth = 3;

  explicit TRhythmImageFrame(QWidget* parent = nullptr);

  // Any thread: the (absolute) time of a disturbance's start.
  void AddRhythmTime(TDateTime time);
  // The clock the strip measures ages against (tests set their own).
  void SetClock(std::function<TDateTime()> now) { FNow = std::move(now); }
  // The x of every bar of the last repaint, newest first.
  const std::vector<int>& Bars() const { return FBars; }

  QLabel* lbCaption;
  QWidget* pbStrip;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PaintStrip();

  std::mutex FLock;
  std::vector<TDateTime> FTimes;  // under FLock
  std::vector<int> FBars;
  bool FAnyShown = false;
  std::function<TDateTime()> FNow;
  QTimer FTimer;
};

}  // namespace kv
