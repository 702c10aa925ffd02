#pragma once
// "Программы нагрузок": the operator picks or composes the stress program of the test, and may
// create, change and delete programs on the way. Changes reach the database only on OK.
#include <QDialog>
#include <cstdint>
#include <memory>

#include "StressProgramModel.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class TProgramEditor : public QDialog {
  Q_OBJECT
public:
  enum TPage { pgClassic = 0, pgStandard = 1, pgStochastic = 2 };

  explicit TProgramEditor(QWidget* parent = nullptr);
  ~TProgramEditor() override;
  // True when confirmed; programId is then the stored ID of the chosen program (also kept as the
  // last chosen program).
  static bool Execute(int32_t& programId);
  // After the window was confirmed: finds or adds the program of the shown page, stores every
  // change and returns the chosen program's ID.
  int32_t StoreChoice();

  TStressProgramModel& Model() { return *FModel; }

  QTabWidget* pages;
  QTreeWidget* tvClassic;
  QPushButton* btnNewProgram;
  QPushButton* btnAddStage;
  QPushButton* btnDeleteNode;
  QLabel* lblPower;
  QLineEdit* edPower;
  QToolButton* btnPowerMenu;
  QLabel* lblTime;
  QLineEdit* edTime;
  QToolButton* btnTimeMenu;
  QListWidget* lbStandard;
  QSpinBox* sbWarmPower;
  QSpinBox* sbWarmMin;
  QSpinBox* sbLoadPower;
  QSpinBox* sbLoadMin;
  QSpinBox* sbCoolPower;
  QSpinBox* sbCoolMin;
  QListWidget* lbStochastic;
  QSpinBox* sbMeanPower;
  QSpinBox* sbMaxPower;
  QSpinBox* sbMinutes;
  QAction* actDelete;
  QPushButton* btnOk;
  QPushButton* btnCancel;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  QWidget* MakeClassicPage();
  QWidget* MakeStandardPage();
  QWidget* MakeStochasticPage();
  void FillLists();
  void FillTree(int selectProgram = -1, int selectStage = -1);
  void SelectLastChosen();
  void ListRowChanged(QListWidget* list);
  void UpdateEnabled();
  void UpdateTitle();
  QListWidget* ShownList() const;
  // Program and stage of the selected tree node (stage -1 on a program node); false when none.
  bool SelectedNode(int& program, int& stage) const;
  void StageNodeChanged();
  void NewProgramClick();
  void AddStageClick();
  void DeleteNodeClick();
  void DeleteListClick();
  void SetStagePower(int watts);
  void SetStageTime(int seconds);
  void OkClick();
  void CancelClick();

  std::unique_ptr<TStressProgramModel> FModel;
  bool FFilling = false;
};

}  // namespace kv
