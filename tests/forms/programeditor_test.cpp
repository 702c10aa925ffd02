// The stress program editor driven through its widgets on a real database.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "../db/db_testing.h"
#include "fOneLineDlg.h"
#include "fmProgramEditor.h"
#include "forms_testing.h"
#include "screenshot_testing.h"

namespace kv {
namespace {

class ProgramEditor : public testing::TDbTest {
 protected:
  int Count(const std::string& where) {
    // The condition is joined into the SQL text as given, so only fixed conditions from the tests
    // go here.
    return static_cast<int>(Query("select count(*) from STRESS_PROGRAM where " + where)[0].AsInt64());
  }
  // Runs Execute, choosing on the standard page with these values (and maybe deleting the listed
  // program first); the returned ID, or -1 when cancelled.
  int32_t ChooseStandard(int warm, int load, int cool, bool deleteListedFirst = false) {
    std::unique_ptr<testing::TOnModal> yes;
    // The driver is called for each modal widget that opens and ignores all but the editor,
    // leaving message boxes to the answerer kept in yes, which outlives the lambda call.
    testing::TOnModal drive([&](QWidget* w) {
      auto* e = qobject_cast<TProgramEditor*>(w);
      if (e == nullptr) return;
      e->pages->setCurrentIndex(TProgramEditor::pgStandard);
      if (deleteListedFirst) {
        yes = testing::AnswerBox(QMessageBox::Yes);
        e->lbStandard->setCurrentRow(0);
        e->actDelete->trigger();
      }
      // The load is set before warm and cool because changing the load also changes them, as the
      // coupling test shows; set last, it would overwrite them.
      e->sbLoadPower->setValue(load);
      e->sbWarmPower->setValue(warm);
      e->sbCoolPower->setValue(cool);
      e->btnOk->click();
    });
    int32_t id = -1;
    // Execute returns true on confirmation and writes the chosen program's ID into id.
    return TProgramEditor::Execute(id) ? id : -1;
  }
  // Selects a tree node: a program by name, and a stage of it when stage >= 0.
  static void SelectNode(TProgramEditor& e, const QString& name, int stage = -1) {
    // findItems without a recursive flag searches only top-level items, that is the programs; a
    // failed ASSERT just returns from this helper.
    const auto found = e.tvClassic->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    e.tvClassic->setCurrentItem(stage < 0 ? found[0] : found[0]->child(stage));
  }
};

TEST_F(ProgramEditor, PagesListsAndTheTitle) {
  TProgramEditor e;
  e.show();
  EXPECT_EQ(e.pages->tabText(0), "Классические");
  EXPECT_EQ(e.pages->tabText(1), "Стандартные");
  EXPECT_EQ(e.pages->tabText(2), "Стохастические");
  EXPECT_EQ(e.tvClassic->topLevelItemCount(), 4) << "the classic programs of a new database";
  EXPECT_EQ(e.windowTitle(), "Программы нагрузок (ничего не выбрано)");
  // On the classic page Ok is enabled only while a node is selected.
  EXPECT_FALSE(e.btnOk->isEnabled()) << "nothing selected on the classic page";
  SelectNode(e, "Призывник", 0);
  EXPECT_TRUE(e.btnOk->isEnabled());
  EXPECT_EQ(e.windowTitle(), "Программы нагрузок (Призывник)");
  EXPECT_TRUE(e.edPower->isEnabled());
  EXPECT_EQ(e.edTime->text(), "03:00");
  testing::SaveScreenshot(&e, "program_editor_classic");
  e.pages->setCurrentIndex(TProgramEditor::pgStandard);
  EXPECT_EQ(e.windowTitle(), "Программы нагрузок (Стандарт. 25/50/25 Вт; 3/30/3 Мин)");
  testing::SaveScreenshot(&e, "program_editor_standard");
  e.pages->setCurrentIndex(TProgramEditor::pgStochastic);
  EXPECT_EQ(e.windowTitle(), "Программы нагрузок (Стохаст. 50 Вт(макс 100) 5 Мин )");
  testing::SaveScreenshot(&e, "program_editor_stochastic");
}

TEST_F(ProgramEditor, FieldCouplings) {
  TProgramEditor e;
  e.show();
  e.pages->setCurrentIndex(TProgramEditor::pgStandard);
  // A load of 105 sets warm and cool to 52, half rounded down, while a load of 45 sets warm to 25
  // rather than 22.
  e.sbLoadPower->setValue(105);
  EXPECT_EQ(e.sbWarmPower->value(), 52);
  EXPECT_EQ(e.sbCoolPower->value(), 52);
  e.sbLoadPower->setValue(45);
  EXPECT_EQ(e.sbWarmPower->value(), 25);
  e.pages->setCurrentIndex(TProgramEditor::pgStochastic);
  e.sbMaxPower->setValue(100);
  // A mean above the maximum raises the maximum to match, but a lower mean later does not bring it
  // down again.
  e.sbMeanPower->setValue(150);
  EXPECT_EQ(e.sbMaxPower->value(), 150);
  e.sbMeanPower->setValue(60);
  EXPECT_EQ(e.sbMaxPower->value(), 150);
}

TEST_F(ProgramEditor, ClassicStagesAreAddedClampedAndDeleted) {
  TProgramEditor e;
  e.show();
  {
    testing::TOnModal name([](QWidget* w) {
      auto* d = qobject_cast<TOneLineDlg*>(w);
      if (d == nullptr) return;
      testing::TypeText(d->edText, "Велотест");
      d->btnOk->click();
    });
    e.btnNewProgram->click();
  }
  // Stage 1 of the new program is its 50 W stage; each added stage continues in steps of 25 W,
  // giving 75 and then 100.
  SelectNode(e, "Велотест", 1);  // 25 W, 50 W
  e.btnAddStage->click();
  SelectNode(e, "Велотест", 2);
  EXPECT_EQ(e.edPower->text(), "75");
  e.btnAddStage->click();
  EXPECT_EQ(e.edPower->text(), "100") << "after 50 and 75 W";
  // The power field: 999 stores 400; the next stage would be 500 W and stays at 400.
  e.edPower->setFocus();
  e.edPower->selectAll();
  testing::TypeText(e.edPower, "999");
  // The model holds the value 400 rather than 999, and a stage added after it also stays at 400
  // instead of 500.
  const TStressProgram& p = e.Model().GetStressProgram(e.Model().Count() - 1);
  ASSERT_EQ(p.Steps.size(), 4u);
  EXPECT_EQ(p.Steps[3].Power, 400);
  e.btnAddStage->click();
  EXPECT_EQ(e.Model().GetStressProgram(e.Model().Count() - 1).Steps[4].Power, 400);
  SelectNode(e, "Велотест");
  e.btnAddStage->click();
  EXPECT_EQ(e.edPower->text(), "50") << "on the program node: 50 W 180 s at the front";
  EXPECT_EQ(e.edTime->text(), "03:00");
  // Deleting every stage leaves a program that cannot be confirmed.
  while (!e.Model().GetStressProgram(e.Model().Count() - 1).Steps.empty()) {
    // Stage 0 is deleted over and over until the program has no stages left.
    SelectNode(e, "Велотест", 0);
    e.btnDeleteNode->click();
  }
  SelectNode(e, "Велотест");
  EXPECT_FALSE(e.btnOk->isEnabled());
  EXPECT_TRUE(e.Model().IsModified());
}

TEST_F(ProgramEditor, DeleteFollowsTheListOfThePageShown) {
  ASSERT_GT(ChooseStandard(50, 100, 50), 0);
  TProgramEditor e;
  e.show();
  ASSERT_EQ(e.lbStandard->count(), 1);
  // The editor opens on the page of the last chosen program, and Delete is enabled only when the
  // list of the page shown has items.
  EXPECT_EQ(e.pages->currentIndex(), TProgramEditor::pgStandard) << "the last chosen program is shown";
  EXPECT_TRUE(e.actDelete->isEnabled());
  e.pages->setCurrentIndex(TProgramEditor::pgStochastic);
  EXPECT_EQ(e.lbStochastic->count(), 0);
  EXPECT_FALSE(e.actDelete->isEnabled()) << "nothing to delete on the stochastic page";
  e.pages->setCurrentIndex(TProgramEditor::pgClassic);
  EXPECT_FALSE(e.actDelete->isEnabled());
  e.actDelete->trigger();  // a disabled action does nothing
  EXPECT_EQ(e.lbStandard->count(), 1);
}

TEST_F(ProgramEditor, SameStandardProgramIsStoredOnceAndADeletedOneIsNotReturned) {
  const int32_t first = ChooseStandard(50, 100, 50);
  ASSERT_GT(first, 0);
  // Choosing the same values again returns the stored ID instead of adding a row.
  EXPECT_EQ(ChooseStandard(50, 100, 50), first);
  EXPECT_EQ(Count("PTYPE=0"), 1);
  EXPECT_EQ(FConfig->GetLastProgramId(), first);

  // Once the listed program is deleted, the same values are stored as a new row with a new ID and
  // the old one is gone.
  const int32_t again = ChooseStandard(50, 100, 50, /*deleteListedFirst=*/true);
  ASSERT_GT(again, 0);
  EXPECT_NE(again, first);
  EXPECT_EQ(Count("ID=" + std::to_string(again)), 1) << "the returned program is stored";
  EXPECT_EQ(Count("ID=" + std::to_string(first)), 0);
  EXPECT_EQ(Count("PTYPE=0"), 1);
}

TEST_F(ProgramEditor, CancelWithChangesAsksFirst) {
  TProgramEditor e;
  e.show();
  SelectNode(e, "Гипертоник", 0);
  e.btnAddStage->click();
  std::string question;
  {
    // Each answerer is kept in its own block so it answers only the box raised by its click.
    const auto no = testing::AnswerBox(QMessageBox::No, &question);
    e.btnCancel->click();
  }
  EXPECT_EQ(question, "Все выполненные изменения будут утеряны.\nПродолжить?");
  EXPECT_TRUE(e.isVisible());
  {
    const auto yes = testing::AnswerBox(QMessageBox::Yes);
    e.btnCancel->click();
  }
  EXPECT_FALSE(e.isVisible());
  EXPECT_EQ(e.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace kv
