// The electrode-scheme dialog and the doctors windows on a real database.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>

#include "../db/db_testing.h"
#include "dmExam.h"
#include "dmPacients.h"
#include "fDoctorsVoc.h"
#include "fExamLeads.h"
#include "forms_testing.h"
#include "screenshot_testing.h"

namespace kv {
namespace {

// Fixture on the test database that adds examinations and reads their stored scheme back. The
// electrode-scheme and doctors tests below share it under two names.
class FormsDb : public testing::TDbTest {
 protected:
  // Each call adds a new patient and then an examination for that patient with the given scheme
  // and doctor name. It returns the id from AppendNewExam. The doctor name is what later keeps a
  // doctor from being deleted.
  int32_t NewExam(bool nehb, const std::string& doctor = "Доктор Н.Н.") {
    const int32_t pid = TPacientsDM().AppendNewPacient(false, "Кузнецов Олег", "1970", Now());
    TEntityExam e(0);
    e.PacientId = pid;
    e.DateCreate = Now();
    e.DoctorName = doctor;
    e.NehbMode = nehb;
    return TExamDM::AppendNewExam(e);
  }
  // Reads NEHB_MODE from the table, so a test sees what was stored rather than what the dialog
  // shows. Indexing row 0 assumes the id exists.
  int NehbOf(int32_t id) { return Query("select NEHB_MODE from EXAMEN where ID = ?", {id})[0].AsInteger(); }
};

using ExamLeads = FormsDb;

// With the setting off, Execute must return true without opening a window, so no modal driver is
// set up.
TEST_F(ExamLeads, SwitchedOffDialogCountsAsConfirmed) {
  FConfig->ShowLeadSelectForm = false;
  EXPECT_TRUE(TExamLeadsF::Execute(NewExam(false)));
}

TEST_F(ExamLeads, PagesFollowTheSchemeAndAChangedSchemeIsStored) {
  FConfig->ShowLeadSelectForm = true;
  const int32_t id = NewExam(false);
  bool firstPage12 = false;
  // The driver has to exist before Execute is called, because it acts on the next modal window
  // other than the one active when it was made. Execute then blocks in the dialog while the driver
  // clicks.
  testing::TOnModal drive([&](QWidget* w) {
    auto* f = qobject_cast<TExamLeadsF*>(w);
    if (f == nullptr) return;
    EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Схема наложения электродов"));
    EXPECT_EQ(f->size(), QSize(1029, 602));
    // Kept in a flag and checked after Execute returns. An examination made with nehb false must
    // open with the 12-lead button checked and page 0 shown.
    firstPage12 = f->rb12Leads->isChecked() && f->stPages->currentIndex() == 0;
    EXPECT_TRUE(f->lblText12->text().startsWith("Электроды конечностей:\n  R (красный)"));
    testing::SaveScreenshot(f, "exam_leads_12");
    f->rbNehb->click();
    EXPECT_EQ(f->stPages->currentIndex(), 1);
    testing::SaveScreenshot(f, "exam_leads_nehb");
    f->chkDontShow->click();
    // Ticking the box must not yet change the setting. Only the OK click below may write it.
    EXPECT_TRUE(FConfig->ShowLeadSelectForm) << "not before the dialog is confirmed";
    f->btnOk->click();
  });
  // True because the driver clicked OK. After that the scheme reads back as 1 and the setting as
  // false.
  EXPECT_TRUE(TExamLeadsF::Execute(id));
  EXPECT_TRUE(firstPage12);
  EXPECT_EQ(NehbOf(id), 1);
  EXPECT_FALSE(FConfig->ShowLeadSelectForm);
}

TEST_F(ExamLeads, CancelKeepsTheSchemeAndTheSetting) {
  FConfig->ShowLeadSelectForm = true;
  const int32_t id = NewExam(true);
  testing::TOnModal drive([&](QWidget* w) {
    auto* f = qobject_cast<TExamLeadsF*>(w);
    if (f == nullptr) return;
    // The examination was made with nehb true, so that button starts checked.
    EXPECT_TRUE(f->rbNehb->isChecked());
    f->rb12Leads->click();
    f->chkDontShow->click();
    f->btnCancel->click();
  });
  // Cancel makes Execute return false and drops both the scheme switch and the ticked box.
  EXPECT_FALSE(TExamLeadsF::Execute(id));
  EXPECT_EQ(NehbOf(id), 1);
  EXPECT_TRUE(FConfig->ShowLeadSelectForm) << "a cancelled dialog does not switch itself off";
}

using Doctors = FormsDb;

TEST_F(Doctors, AddEditAndDeleteThroughTheWindow) {
  TDoctorsVocF f;
  f.show();
  EXPECT_EQ(f.windowTitle(), "Редактирование списка врачей");
  // The DOCTOR table starts empty, so the only row is the doctor added here. Edit and Delete stay
  // disabled while there are no rows.
  EXPECT_EQ(f.grid->model()->rowCount(), 0);
  EXPECT_FALSE(f.btnDelete->isEnabled());
  EXPECT_FALSE(f.btnEdit->isEnabled());

  std::string warning;
  // Declared outside the dialog's action so that the message-box driver made inside the action
  // outlives it and can answer the warning raised by the first OK click.
  std::unique_ptr<testing::TOnModal> box;
  {
    // The block ends this driver once btnAdd returns, so it cannot act on a later modal window.
    testing::TOnModal add([&](QWidget* w) {
      auto* d = qobject_cast<TEditDoctorsF*>(w);
      if (d == nullptr) return;
      box = testing::AnswerBox(QMessageBox::Ok, &warning);
      d->btnOk->click();  // an empty name is refused, the dialog stays
      EXPECT_TRUE(d->isVisible());
      testing::TypeText(d->edName, "Смирнова Е.В.");
      testing::TypeText(d->edTitle, "кардиолог");
      d->btnOk->click();
    });
    f.btnAdd->click();
  }
  EXPECT_EQ(warning, "Пожалуйста, заполните поле \"Ф.И.О. врача\"");
  ASSERT_EQ(f.grid->model()->rowCount(), 1);
  // Column 1 holds the name and column 2 the title. Column 0 is not checked.
  EXPECT_EQ(f.grid->model()->index(0, 1).data().toString(), "Смирнова Е.В.");
  EXPECT_EQ(f.grid->model()->index(0, 2).data().toString(), "кардиолог");
  EXPECT_TRUE(f.btnEdit->isEnabled());
  testing::SaveScreenshot(&f, "doctors_list");

  {
    testing::TOnModal edit([&](QWidget* w) {
      auto* d = qobject_cast<TEditDoctorsF*>(w);
      if (d == nullptr) return;
      EXPECT_EQ(d->edName->text(), "Смирнова Е.В.");
      testing::SaveScreenshot(d, "doctor_edit");
      // Cleared first because TypeText adds key by key to whatever text is already there.
      d->edTitle->clear();
      testing::TypeText(d->edTitle, "зав. отделением");
      d->btnOk->click();
    });
    f.btnEdit->click();
  }
  // Read from the table rather than the grid, to show that the edit was stored.
  EXPECT_EQ(Query("select TITLE from DOCTOR where NAME = ?", {std::string("Смирнова Е.В.")})[0].AsString(),
            "зав. отделением");

  // A doctor named by an examination is not deleted; one without is, after the question.
  NewExam(false, "Смирнова Е.В.");
  {
    // Lives only for this block, so its Ok answer goes to the refusal box and to nothing later.
    const auto refused = testing::AnswerBox(QMessageBox::Ok, &warning);
    f.btnDelete->click();
  }
  EXPECT_EQ(warning, "Запись нельзя удалить т.к. на нее имеются ссылки в обследованиях");
  EXPECT_EQ(f.grid->model()->rowCount(), 1);
  // Removes the referencing examination, so the same Delete click now reaches the confirmation
  // question.
  Db().ExecSQL("delete from EXAMEN");
  {
    // Yes answers the question, so the row leaves both the grid and the table.
    const auto yes = testing::AnswerBox(QMessageBox::Yes, &warning);
    f.btnDelete->click();
  }
  EXPECT_EQ(warning, "Удалить выбранную запись?");
  EXPECT_EQ(f.grid->model()->rowCount(), 0);
  EXPECT_EQ(Query("select count(*) from DOCTOR")[0].AsInteger(), 0);
}

}  // namespace
}  // namespace kv
