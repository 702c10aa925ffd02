/*
 * Declares the four pages of the stress-report wizard. Each is a TBaseWizardPage built against the
 * TBicReportWizard that owns it, and each trades its state through the ToParams/FromParams pair.
 * The results page fills grdResults and reacts to cell edits and filtered events, so its ToParams
 * writes nothing. The reasons, conclusion and options pages keep the wizard pointer to read and
 * write shared state. The conclusion page also owns a vocabulary and its controls builder.
 */
#pragma once
// The four pages of the stress-report wizard: the stage results grid, the finish reasons, the
// diagnostic conclusion built from its metadata, and the report options with the lock.
#include <memory>
#include <string>
#include <vector>

#include "uBaseWizard.h"
#include "uConclusionBuilder.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTableWidget;
class QTableWidgetItem;

namespace kv {

class TBicReportWizard;
class TControlsBuilder;
class TExamModel;

class TBicEcgExamResultsPageFrame : public TBaseWizardPage {
  Q_OBJECT
 public:
  explicit TBicEcgExamResultsPageFrame(TBicReportWizard* wizard);
  // Empty: leaving the results page writes nothing back through ToParams.
  void ToParams() override {}
  void FromParams() override;
  // Toggles whether the stage of a grid row is printed.
  void ToggleRow(int row);

  QTableWidget* grdResults;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CellEdited(QTableWidgetItem* item);
  TExamModel& Model() const;
  bool FFilling = false;
};

class TBicFinishReasonPageFrame : public TBaseWizardPage {
  Q_OBJECT
 public:
  explicit TBicFinishReasonPageFrame(TBicReportWizard* wizard);
  ~TBicFinishReasonPageFrame() override;
  void ToParams() override;
  void FromParams() override;
  std::vector<std::string> Items() const;

  QListWidget* lbReasons;
  QPushButton* btnSetup;

 private:
  void LoadItems(const std::string& list);
  TBicReportWizard* FWizard;
};

class TBicMainConclusionsRepPage : public TBaseWizardPage {
  Q_OBJECT
 public:
  explicit TBicMainConclusionsRepPage(TBicReportWizard* wizard);
  // Declared out of line because TControlsBuilder is only forward-declared here, and
  // std::unique_ptr needs the complete type where the destructor is defined.
  ~TBicMainConclusionsRepPage() override;
  void ToParams() override;
  void FromParams() override;
  void PrepareVocabulary();
  // Dereferences FBuilder without a check, so it is valid only while the builder exists.
  TControlsBuilder& Builder() { return *FBuilder; }

  QPushButton* btnNavigator;
  QPushButton* btnRecogn;
  QPushButton* btnSetup;
  QScrollArea* sbForm;

 private:
  std::string Metadata() const;
  TBicReportWizard* FWizard;
  TVocabulary FVocabulary;
  std::unique_ptr<TControlsBuilder> FBuilder;
  bool FMetaSet = false;
};

class TBicOptsRepPage : public TBaseWizardPage {
  Q_OBJECT
 public:
  explicit TBicOptsRepPage(TBicReportWizard* wizard);
  void ToParams() override;
  void FromParams() override;

  QCheckBox* cbLocked;
  QCheckBox* cbTrends;
  QCheckBox* cbTrendMarkers;
  QCheckBox* cbComplexes;
  QCheckBox* cbTable;
  QCheckBox* cbTableColoring;
  std::vector<QRadioButton*> rbAmpl, rbSpeed;

 private:
  void UpdateChecks();
  TBicReportWizard* FWizard;
};

}  // namespace kv
