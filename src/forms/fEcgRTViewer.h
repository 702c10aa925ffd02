#pragma once
// The window an examination is recorded in (TEcgRTViewerF), from the device tests to STOP: the
// control strip on top (the full one of a stress test or the reduced one of a resting ECG), the
// live ECG under it, the trends window, the pressure and power popups. What it does lives in
// TLiveRun; the window wires the widgets, the keys and the timers to it.
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "uExamModel.h"
#include "uLiveRun.h"

class QLabel;
class QPushButton;
class QStatusBar;

namespace kv {

class TBPEditorF;
class TBicLiveEcgControlsFrame;
class TChSSInfoForm;
class TEcgImageRTFrame;
class TPowerEditorF;
class TQtUiDispatcher;

class TEcgRTViewerF : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kKeyDebounceMs = 200;
  static constexpr int kRefreshMs = 1000;
  static constexpr int kWatchdogMs = 1000;

  // Records the examination; true when the operator ended it with STOP. parts: devices of the
  // caller's own (tests); the configured ones otherwise.
  static bool Execute(int32_t examId, int32_t programId, TLiveRunParts parts = {}, QWidget* parent = nullptr);

  TEcgRTViewerF(TLiveRunParts parts, QWidget* parent = nullptr);
  ~TEcgRTViewerF() override;

  // Steps of Execute, open for tests: the examination, the device tests (false: cancelled), the
  // recording.
  void Init(int32_t examId, int32_t programId);
  bool TestDevices();
  void StartRecording();
  void StopRecording();

  // The operator's actions.
  void OnStart();
  void OnPause();
  void OnStop();
  void OnSetMarker();
  void OnSetSleep();
  void OnPrintRealEcg(bool direct);
  void OnShowBPEditor();
  void OnShowPowerEditor(QPoint at);
  // The once-a-second refresh (also after every analysis).
  void OnModelChanged();
  // One watchdog tick: notices a silent electrocardiograph and its return (the device is tested
  // again aside, the window goes on working meanwhile).
  void OnWatchdog();
  // The automatic recovery (heart rate above the threshold): PAUSE as the button does it.
  void AutoPause();
  // The operator lets the held load go on without ECG.
  void OnContinueWithoutEcg();

  TLiveRun& Run() { return *FRun; }
  // The strip of the examination's kind.
  TBicLiveEcgControlsFrame* Strip() const;
  TBicLiveEcgControlsFrame* StressStrip() const { return FStressStrip; }
  TBicLiveEcgControlsFrame* RestStrip() const { return FRestStrip; }
  TEcgImageRTFrame* Image() const { return FImage; }
  TChSSInfoForm* Trends() const { return FTrends; }
  TBPEditorF* BPEditor() const { return FBPEditor; }
  TPowerEditorF* PowerEditor() const { return FPowerEditor; }
  QLabel* Banner() const { return FBanner; }
  QStatusBar* Notices() const { return FNotices; }
  QPushButton* ContinueWithoutEcgButton() const { return FContinueNoEcg; }
  // How often the watchdog found the electrocardiograph silent.
  int WatchdogTrips() const { return FRun->EcgLosses(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  // Calculates a snapshot aside while the window keeps working; false when it failed.
  bool CalculateAside(const IPhoto& photo);
  void ShowBanner();
  // A short notice in the window's notice line (a banner once the window has closed).
  void Notice(const std::string& text, int ms);
  TLiveStripOptions StripOptions() const;

  std::shared_ptr<TQtUiDispatcher> FUi;
  TExamModel FModel;
  std::unique_ptr<TLiveRun> FRun;
  TBicLiveEcgControlsFrame* FStressStrip;
  TBicLiveEcgControlsFrame* FRestStrip;
  TEcgImageRTFrame* FImage;
  QLabel* FBanner;
  QStatusBar* FNotices;
  QPushButton* FContinueNoEcg;
  TChSSInfoForm* FTrends;
  TBPEditorF* FBPEditor;
  TPowerEditorF* FPowerEditor;
  QTimer FRefresh, FWatchdog;
  QElapsedTimer FLastKey;
  bool FWriterWarned = false;  // the writer's failure has been logged
  bool FCalculating = false;
  int FDataSeconds = 0;        // seconds of ECG still missing before START
  int32_t FInitialPressureA = 0;  // the card's systolic pressure: the fall alarm's reference
};

}  // namespace kv
