#pragma once
// The trends graph (TChSSGraphFrame): the control panel of display switches over the chart of heart
// rate, pressure, power, markers and rhythm disturbances. Values may be pushed into Data() from any
// thread: the frame drains them on its own thread from the event loop. For a stored examination the
// plot follows the model's current time, shows the time under the mouse and moves the examination
// to the time clicked; while its rhythm disturbances are still being searched for, a line under
// the chart tells how far the search is. The switches are read from the configuration when the
// frame is made and stored when it goes.
#include <QWidget>
#include <memory>
#include <mutex>

#include "uChSSGraphData.h"

class QCheckBox;
class QLabel;

namespace kv {

class TExamModel;

// The chart area: paints the graph's chart and takes the mouse.
class TChSSPlot : public QWidget {
  Q_OBJECT
 public:
  explicit TChSSPlot(QWidget* parent);

 signals:
  void hovered(double seconds);
  void left();
  void clicked(double seconds);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  friend class TChSSGraphFrame;
  TChart* FChart = nullptr;
  bool TimeAt(const QPoint& at, double& seconds) const;
};

class TChSSGraphFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TChSSGraphFrame(QWidget* parent = nullptr);
  ~TChSSGraphFrame() override;

  TChSSGraphData& Data() { return FData; }
  // A stored examination (null: none): filled from it, its current time followed.
  void Init(TExamModel* model);
  // A live recording: no mouse interaction, no power area.
  void SetRecording(bool on);
  // Moves the queued values into the chart and repaints (also posted by every push).
  void DrainNow();
  // The line of the search for rhythm disturbances: the percent done, or negative to hide it.
  void SetRhythmPassProgress(int percent);

  QWidget* pnControl;
  QCheckBox* chkHeartRate;
  QCheckBox* chkPressure;
  QCheckBox* chkPower;
  QCheckBox* chkMarkers;
  QCheckBox* chkRhythms;
  QCheckBox* chkAutoHide;
  TChSSPlot* pbChart;
  QLabel* lbRhythmPass;

 private:
  struct TWake {
    std::mutex Lock;
    QObject* Target = nullptr;
  };
  void ApplySwitches();
  void OnModelChanged();
  void OnClicked(double seconds);

  TChSSGraphData FData;
  std::shared_ptr<TWake> FWake;
  TExamModel* FModel = nullptr;
  bool FRecording = false;
};

}  // namespace kv
