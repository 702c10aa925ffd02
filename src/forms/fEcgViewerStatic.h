#pragma once
// The viewer of a stored examination (TEcgViewerStaticF): the control strip of the examination's
// kind on top, the stored ECG image with its rulers, the navigator strip under it and the trends
// window; the one-page ECG report and, for a stress test, the stress report. The rhythm
// disturbances are made sure of after the window is first activated and put into the trends once:
// the stored list at once, or (the first time) the list a pass over the whole examination finds on
// a thread of its own (TRhythmPass) while the window works on; the trends tell its progress.
// Closing the window cancels a pass still running.
#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <memory>

#include "uExamModel.h"
#include "uRhythmPass.h"

namespace kv {

class TBicLiveEcgControlsFrame;
class TBicStaticEcgControlsFrame;
class TChSSInfoForm;
class TDeferredSnapshotEcgData;
class TEcgImageStaticFrame;
class TEcgNavigatorFrame;
class TSimpleStaticEcgControlsFrame;

class TEcgViewerStaticF : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kKeyDebounceMs = 200;

  // The stress report of an examination that is not locked: runs the report wizard and the report
  // until the report was printed or the wizard cancelled; true when it was printed. The window is
  // the viewer (its Trends() is the trends window). Installed by the program; without one the
  // report button says it is not available.
  using TStressReportRunner = std::function<bool(TExamModel& model, QWidget* viewer)>;
  static void SetStressReportRunner(TStressReportRunner runner);
  static const TStressReportRunner& StressReportRunner();

  // Shows the examination modally; false (after the warning) when it holds no ECG. Errors of the
  // database raise as usual.
  static bool Execute(int32_t examId, QWidget* parent = nullptr);

  explicit TEcgViewerStaticF(QWidget* parent = nullptr);
  ~TEcgViewerStaticF() override;

  // Step of Execute, open for tests: loads the examination and binds the views; false when it holds
  // no ECG (Execute then warns "Обследование создано, но не содержит ни одной ЭКГ!").
  bool Init(int32_t examId);

  // The operator's actions.
  void OnPrintStaticEcg(bool direct);
  void OnStressReport();
  // The refresh after every change of the view.
  void OnModelChanged();
  // Makes sure of the rhythm disturbances (posted on activation): the stored list is shown in the
  // trends at once; without one the pass starts aside and they follow when it ends.
  void OnUpdateRhythms();
  // The pass over the whole examination is running.
  bool RhythmPassRunning() const { return FRhythmPass != nullptr; }
  // Takes the screen's snapshot and shows its complexes, beats and heart rate (posted after the
  // screen was drawn without them).
  void OnSnapshot();

  TExamModel& Model() { return FModel; }
  bool ReadOnly() const { return FReadOnly; }
  bool IsStress() const;
  // The strip of the examination's kind.
  TBicLiveEcgControlsFrame* Strip() const;
  TBicStaticEcgControlsFrame* StressStrip() const { return FStressStrip; }
  TSimpleStaticEcgControlsFrame* RestStrip() const { return FRestStrip; }
  TEcgImageStaticFrame* Image() const { return FImage; }
  TEcgNavigatorFrame* Navigator() const { return FNavigator; }
  TChSSInfoForm* Trends() const { return FTrends; }
  // Moves the view by whole screens (negative: back), within the examination.
  void ScrollScreens(int screens);

 signals:
  // The pass's progress in percent, and its end (the rhythms shown, or its failure reported).
  void rhythmPassProgress(int percent);
  void rhythmPassEnded();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void StartRhythmPass();
  void OnRhythmPassDone(const TRhythmPass::TResult& result);
  // The rhythms of the model into the trends (and the images that show them).
  void ShowRhythms();
  // A failure of the search for rhythms: logged and shown once; the trends stay without them.
  void FailRhythms(const std::string& message);
  // The stress report's conclusions depend on the rhythms: a pass still running is waited for,
  // with the progress window. False when the operator gave up waiting.
  bool WaitForRhythms();

  TExamModel FModel;
  std::unique_ptr<TDeferredSnapshotEcgData> FData;
  TBicStaticEcgControlsFrame* FStressStrip;
  TSimpleStaticEcgControlsFrame* FRestStrip;
  TEcgImageStaticFrame* FImage;
  TEcgNavigatorFrame* FNavigator;
  TChSSInfoForm* FTrends;
  QElapsedTimer FLastKey;
  bool FReadOnly = false;
  bool FBound = false;
  bool FRhythmsShown = false;   // the rhythms are in the trends
  bool FRhythmsPosted = false;  // a rhythm update is posted, or the pass runs
  int FRhythmPercent = 0;
  // Last of the members: it goes first, and its thread ends before anything it reports to.
  std::unique_ptr<TRhythmPass> FRhythmPass;
};

}  // namespace kv
