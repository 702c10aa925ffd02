#pragma once
// The stress-report wizard "Подготовка отчета" (TBicReportWizard): the stage results, the finish
// reasons, the diagnostic conclusion and the report options, then "Отчет". The caller runs it until
// the report is printed or the wizard is closed (RunBicReportFlow); the pages keep their state
// between passes and a later pass opens on the page where the previous one ended.
#include <functional>

#include "uBaseWizard.h"
#include "uPhoto.h"

namespace kv {

class TBicEcgExamResultsPageFrame;
class TBicFinishReasonPageFrame;
class TBicMainConclusionsRepPage;
class TBicOptsRepPage;
class TChSSInfoForm;
class TExamModel;

class TBicReportWizard : public TBaseWizard {
  Q_OBJECT
 public:
  // The recognition review of the report snapshots ("Распознавание"); set by whoever provides it.
  using TRecognHandler = std::function<void(TPhotoList& photos, QWidget* parent)>;
  static void SetRecognHandler(TRecognHandler handler);
  static const TRecognHandler& RecognHandler();

  explicit TBicReportWizard(QWidget* parent = nullptr);
  ~TBicReportWizard() override;

  void SetModel(TExamModel* model) { FModel = model; }
  TExamModel* Model() const { return FModel; }
  // The trends window; one of the wizard's own is made on first use when none is set.
  void SetChSSInfoForm(TChSSInfoForm* form) { FChSSInfoForm = form; }
  TChSSInfoForm* ChSSInfoForm();

  // Shows the wizard modally (the pages are added on the first call); true when closed with "Отчет".
  bool Execute();

  // "Запретить редактирование" was ticked: the examination is locked once its report is printed.
  bool LockRequested() const { return FLockRequested; }
  void SetLockRequested(bool on) { FLockRequested = on; }

  TBicEcgExamResultsPageFrame* ResultsPage() const { return FResults; }
  TBicFinishReasonPageFrame* ReasonsPage() const { return FReasons; }
  TBicMainConclusionsRepPage* ConclusionPage() const { return FConclusion; }
  TBicOptsRepPage* OptionsPage() const { return FOptions; }

  void UpdateControlsEnabledState() override;
  void Finish() override;

 private:
  TExamModel* FModel = nullptr;
  TChSSInfoForm* FChSSInfoForm = nullptr;
  bool FPagesAdded = false;
  bool FLockRequested = false;
  TBicEcgExamResultsPageFrame* FResults = nullptr;
  TBicFinishReasonPageFrame* FReasons = nullptr;
  TBicMainConclusionsRepPage* FConclusion = nullptr;
  TBicOptsRepPage* FOptions = nullptr;
};

}  // namespace kv
