#pragma once
// The control strip on top of the examination window: heart rate against the threshold, blood
// pressure, the ergometer's power and pedal speed, the program clocks and state, the program's
// buttons and the view menu. The full strip serves a stress test; TSimpleEcgControlsFrame is the
// reduced one of a resting ECG.
//
// The values may be set from any thread: each setter takes the strip's lock, and UpdateGUI posts the
// repaint to the strip's own thread, which paints what BuildLiveStripView makes of a copy of them.
// The view menu works on the bound TExamGUIModel and mirrors it whenever it changes.
#include <QFrame>
#include <QPoint>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "uLiveStrip.h"

class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;

namespace kv {

class TExamGUIModel;
class TRhythmImageFrame;

class TBicLiveEcgControlsFrame : public QFrame {
  Q_OBJECT
 public:
  // The full strip of a stress test.
  explicit TBicLiveEcgControlsFrame(QWidget* parent = nullptr);
  ~TBicLiveEcgControlsFrame() override;

  bool IsStress() const { return FStress; }

  // Any thread. Each value under the strip's lock; nothing is painted before UpdateGUI.
  void SetChSS(int32_t value);
  void SetChSS_max(int32_t value);
  void SetChSSAlarm(bool value);
  void SetPressureA(int32_t value);
  void SetPressureB(int32_t value);
  void SetPower(int32_t value);
  void SetSpeed(int32_t value);
  void SetTotallTime(int32_t ms);
  void SetLostTime(int32_t ms);
  void SetSTepTime(int32_t ms);
  void SetPrgState(TProgramState value);
  void SetPBNeedEnter(bool value);
  // No ECG arrives (alarm colour); no heart rate measured since it was lost ("—").
  void SetEcgLost(bool lost, bool chssMissing);
  // Seconds of ECG still to record before the reference snapshot START takes (0: ready).
  void SetStartWait(int32_t seconds);
  // What the rules depend on besides the values (the kind always follows the strip's own).
  void SetOptions(const TLiveStripOptions& options);
  TLiveStripValues Values() const;
  TLiveStripOptions Options() const;
  // Any thread: the strip repaints from its values once its thread gets to it.
  void UpdateGUI();

  // The view of the last repaint (the strip's thread).
  const TLiveStripView& LastView() const { return FView; }

  // Binds the view menu to a window's view settings (null: none): subscribes to their changes and
  // mirrors them into the menu at once.
  void SetGUIModel(TExamGUIModel* model);
  TExamGUIModel* GUIModel() const { return FModel; }
  // Opens the view menu under the options button.
  void PopupViewMenu();

  QLabel* lbChSSCaption;
  QLabel* lbChSS;
  QLabel* lbChSSMax;
  QLabel* lbPressureCaption;
  QLabel* lbPressure;
  QLabel* lbPowerCaption;
  QLabel* lbPower;
  QLabel* lbPowerUnit;  // "Вт"
  QLabel* lbSpeed;
  QLabel* lbTotalCaption;
  QLabel* lbTotalTime;
  QLabel* lbStepCaption;
  QLabel* lbStepTime;
  QLabel* lbLostCaption;
  QLabel* lbLostTime;
  QLabel* lbState;
  QPushButton* btnStart;
  QPushButton* btnPause;
  QPushButton* btnStop;
  QPushButton* btnPrintSimple;
  QPushButton* btnOptions;
  QPushButton* btnNavigator;
  // The disturbances of the last 30 s, shown while the model's rhythm switch is on.
  TRhythmImageFrame* frRhythms;

  // The view menu and its entries.
  QMenu* pmView;
  QAction *miSpeed5, *miSpeed25, *miSpeed50;
  QAction *miAmpl5, *miAmpl10, *miAmpl20, *miAmpl60;
  QAction *miMarkerSep, *miMarker, *miCalm;
  QAction *miAreasSep, *miArea1, *miArea2, *miArea3;
  QAction *miRhythms, *miNavigator;
  QAction *miGrid1mm, *miGrid5mm, *miGridNone;
  QAction *miChSSSound, *miServSound;

 signals:
  void StartClicked();
  void PauseClicked();
  void StopClicked();
  void PrintClicked();
  void NavigatorClicked();
  void RhythmsClicked();
  // The pointer came over the pressure label; the point is the label's bottom-left on the screen.
  void PressureHovered(QPoint globalBottomLeft);
  // The power, "Вт" or speed label was clicked; the point is that label's bottom-left on the screen.
  void PowerClicked(QPoint globalBottomLeft);
  void MarkerRequested();
  void CalmRequested();

 protected:
  TBicLiveEcgControlsFrame(bool stress, QWidget* parent);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The row of buttons, for strips that add their own.
  QHBoxLayout* ButtonRow() const { return FButtons; }
  // A strip without a running program hides the stage clocks for good.
  void HideProgramClocks();

 private:
  void BuildControls();
  void BuildMenu();
  // Paints the strip from a copy of the values.
  void OnUpdateGUI();
  // Mirrors the model and the configuration into the menu.
  void OnModelChanged();
  void MirrorModel();
  void SetGrids(bool grid1mm, bool grid5mm);
  void ToggleSound(bool chss);
  QColor ColorOf(TStripColor color) const;
  void Paint(QWidget* w, TStripColor back, TStripColor text);
  template <class T>
  void Set(T TLiveStripValues::*field, T value);

  const bool FStress;
  bool FProgramClocks = true;
  mutable std::mutex FLock;
  TLiveStripValues FValues;    // under FLock
  TLiveStripOptions FOptions;  // under FLock
  std::atomic<bool> FUpdatePosted{false};
  TLiveStripView FView;
  TExamGUIModel* FModel = nullptr;
  QHBoxLayout* FButtons = nullptr;
};

// The strip of a resting ECG: heart rate, the recording clock and state, STOP, print, the view menu
// and the navigator.
class TSimpleEcgControlsFrame : public TBicLiveEcgControlsFrame {
  Q_OBJECT
 public:
  explicit TSimpleEcgControlsFrame(QWidget* parent = nullptr) : TBicLiveEcgControlsFrame(false, parent) {}
};

}  // namespace kv
