// The catalog on a real database, driven through its widgets: the tabs' lists, the name filter a
// second after typing, deleting with and without a question, opening an examination, browsing
// without writing, the period report and a package exported and imported into a second database.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStandardPaths>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "../db/db_testing.h"
#include "accessibility_testing.h"
#include "dmEcgData.h"
#include "dmExam.h"
#include "dmPacients.h"
#include "dmReports.h"
#include "fCatalog.h"
#include "fCatalogModels.h"
#include "fDateRange.h"
#include "fReportPreview.h"
#include "forms_testing.h"
#include "frmCatalogFilter.h"
#include "frmPacientCard.h"
#include "kv_ehandler.h"
#include "modal_driver_testing.h"
#include "screenshot_testing.h"
#include "uExamensReportDM.h"
#include "uReportPrinting.h"

namespace kv {
namespace {

using TTexts = std::vector<std::string>;

// Fixture for the catalog tests. Each test collects any error message the code reports through the
// exception handler's sink. A test passes only if that list is empty by the end, so a test that
// expects an error must clear the list itself.
class Catalog : public testing::TDbTest {
 protected:
  void SetUp() override {
    // The base set-up runs first so the database exists before the sink is set and any form is
    // built.
    testing::TDbTest::SetUp();
    // Error messages are kept as text instead of being shown, so no blocking box appears while the
    // test runs.
    TEHandler::SetMessageSink([this](const std::string& text) { FErrors.push_back(text); });
  }
  void TearDown() override {
    // The sink and the examination opener are reset before the check. This way a failed check does
    // not leave either of them pointing into this fixture for the next test.
    TEHandler::SetMessageSink(nullptr);
    TCatalogF::SetExamOpener({});
    // Any error message left here fails the test. The bad-package step clears the list after
    // counting its one expected message.
    EXPECT_EQ(FErrors, TTexts{});
    testing::TDbTest::TearDown();
  }
  int32_t AddPacient(const std::string& name, TDateTime created, bool female = false) {
    // Every patient made here is born in 1960; the flag picks the sex. The returned value is the
    // new patient's ID.
    return TPacientsDM().AppendNewPacient(female, name, "1960", created);
  }
  // An examination of the patient with one ECG record (the catalog lists only those).
  int32_t AddExam(int32_t pacient, TDateTime at, int etype = 0, bool locked = false) {
    TEntityExam e(0);
    e.PacientId = pacient;
    e.DateCreate = at;
    e.DoctorName = "Доктор Н.Н.";
    e.EType = static_cast<uint8_t>(etype);
    e.Locked = locked;
    e.SubMaxChSS = 120;
    e.Diagnose = "ИБС";
    // The examination is stored first, because the ECG record below needs its ID.
    const int32_t id = TExamDM::AppendNewExam(e);
    TEntityEcgData r;
    r.ExamId = id;
    r.BegTime = at;
    // TDateTime counts days, so 2/86400 makes the record two seconds long.
    r.EndTime = at + 2 / 86400.0;
    // There are twelve leads of 1000 samples each.
    r.Ecg.assign(12, TSmintV(1000));
    for (size_t l = 0; l < 12; ++l)
      for (size_t s = 0; s < 1000; ++s) r.Ecg[l][s] = static_cast<int16_t>((s * (l + 3)) % 700 - 350);
    TEcgDataDM::AddOrUpdate(r);
    // Commit-retaining makes the rows visible to the catalog's own queries while the default
    // transaction stays open for the test.
    Db().GetFIBDatabase().DefaultTransaction().CommitRetaining();
    return id;
  }
  // Every stored value of patients and examinations but the blobs.
  TTexts Snapshot() {
    // The blob columns are left out of both queries. Comparing two snapshots then shows any write
    // to an ordinary column of a patient or an examination.
    TDbValues all = Query(
        "select ID, DATE_CREATE, LOCKED, ETYPE, IS_SECOND, IS_URGENT, NEHB_MODE, HEIGHT, WEIGHT, PRESSURE_A, "
        "PRESSURE_B, SUB_MAX_CHSS, ADDRESS, DIAGNOSE, COMMENT, REF_DOCTOR, REF_PACIENT from EXAMEN order by "
        "ID");
    // Patient rows are appended after all examination rows. Both come in ID order, so two
    // snapshots line up value by value.
    for (const TDbValue& v :
         Query("select ID, DATE_CREATE, IS_FEMAIL, PACIENT_NAME, PACIENT_NAME_UPPER, DATE_BIRDTH "
               "from PACIENT order by ID"))
      all.push_back(v);
    TTexts texts;
    // NULL is written as "<null>". An empty string that is written back as NULL therefore shows up
    // as a change.
    for (const TDbValue& v : all) texts.push_back(v.IsNull() ? "<null>" : v.AsString());
    return texts;
  }
  // Returns one column of a grid as text, top to bottom.
  static TTexts Column(QTableView* grid, int column) {
    QAbstractItemModel* m = grid->model();
    while (m->canFetchMore({})) m->fetchMore({});
    TTexts texts;
    for (int r = 0; r < m->rowCount(); ++r)
      texts.push_back(m->index(r, column).data().toString().toStdString());
    return texts;
  }
  // Column 1 of the patients grid holds the name.
  static TTexts Names(TCatalogF& f) { return Column(f.gridPacients, 1); }
  static void Show(TCatalogF& f) {
    f.show();
    f.activateWindow();
    // The window must be active before QTest key clicks reach it; otherwise the keyboard-driven
    // steps would go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // PrepareGUI is called only after the window is shown and active; the lists are checked after
    // it.
    f.PrepareGUI();
  }
  static void SelectRow(QTableView* grid, int row) {
    // Focus goes to the grid first, so that a following Delete, Return or Ctrl+key lands on this
    // grid.
    grid->setFocus();
    // Setting the current index, and not just a selection, moves the form's current record. The
    // dependent grids and the card follow it.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(row, grid->model()->columnCount() - 1),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // A press and release, then the second press of a double click.
  static void DoubleClick(QTableView* grid, int row) {
    // The click is aimed at the centre of the row's last cell, the same cell that SelectRow makes
    // current.
    const QPoint at = grid->visualRect(grid->model()->index(row, grid->model()->columnCount() - 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
  }

  // Error messages caught by the sink, in the order they came.
  TTexts FErrors;
};

// Smirnova is created now and has a locked examination of kind 1 today. Kuznetsov is 800 days old.
// The patient without examinations is 5 days old and is expected only on the "all" tab.
TEST_F(Catalog, TabsListTheirPatientsAndTodaysExaminationIsShownWithItsCard) {
  const TDateTime now = Now();
  const int32_t smirnova = AddPacient("Смирнова Ольга", now, true);
  const int32_t todays = AddExam(smirnova, now, 1, true);
  AddExam(AddPacient("Кузнецов Иван", now - 800), now - 800);
  AddPacient("Без обследований", now - 5);

  TCatalogF f;
  Show(f);
  EXPECT_EQ(f.windowTitle(), "Картотека");
  // The five tabs are checked in turn below, each against its own list.
  ASSERT_EQ(f.pcPacients->count(), 5);
  const TTexts all{"Без обследований", "Кузнецов Иван", "Смирнова Ольга"};
  const struct {
    int tab;
    const char* title;
    const char* shot;
    TTexts names;
  } cases[] = {
      {TCatalogF::tabAll, "Весь каталог", "catalog_all", all},
      {TCatalogF::tabYear, "Карточки за год", "catalog_year", {"Смирнова Ольга"}},
      {TCatalogF::tabMonth, "Карточки за месяц", "catalog_month", {"Смирнова Ольга"}},
      {TCatalogF::tabFilter, "Фильтр", "catalog_filter", {"Кузнецов Иван", "Смирнова Ольга"}},
      {TCatalogF::tabToday, "Карточки за сегодня", "catalog_today", {"Смирнова Ольга"}},
  };
  for (const auto& c : cases) {
    f.pcPacients->setCurrentIndex(c.tab);
    EXPECT_EQ(f.pcPacients->tabText(c.tab).toStdString(), c.title);
    // The tabs share one patients grid; each tab page must hold it while current.
    EXPECT_TRUE(f.pcPacients->widget(c.tab)->isAncestorOf(f.gridPacients)) << c.title;
    // The date of `now` is its whole-day part. If midnight has passed since then, the year, month
    // and today lists would no longer match the expected names, so the test stops.
    if (Date() != static_cast<TDateTime>(static_cast<int64_t>(now))) GTEST_SKIP() << "the day changed";
    EXPECT_EQ(Names(f), c.names) << c.title;
    testing::SaveScreenshot(&f, c.shot);
  }
  // On "today": the patient's examination with its kind, date and lock, and its card.
  EXPECT_EQ(f.CurrentPacientID(), smirnova);
  EXPECT_EQ(f.CurrentExamID(), todays);
  EXPECT_EQ(Column(f.gridExams, 1), TTexts{CatalogDateText(1, now)});
  // Column 0 of the examinations grid carries an icon for the examination.
  EXPECT_FALSE(f.gridExams->model()->index(0, 0).data(Qt::DecorationRole).isNull());
  EXPECT_EQ(f.lbExams->text(), " Обследования");
  EXPECT_EQ(f.lbReports->text(), " Отчеты");
  EXPECT_EQ(f.frCard->cbName->currentText(), "Смирнова Ольга");
  EXPECT_TRUE(f.frCard->Locked());
  // An examination is current, so viewing it is enabled. Smirnova has no stored report, so viewing
  // a report is not.
  EXPECT_TRUE(f.actViewExam->isEnabled());
  EXPECT_FALSE(f.actViewReport->isEnabled());
  // Every control of the catalog must have an object name and an accessible name.
  EXPECT_EQ(testing::UnnamedControls(&f), std::vector<std::string>{});
}

// Both patients are three days old, so both appear on the filter tab until a name is typed.
TEST_F(Catalog, NameFilterFindsACyrillicNameInEitherCaseASecondAfterTyping) {
  const TDateTime now = Now();
  AddExam(AddPacient("Иванова Мария", now - 3), now - 3);
  AddExam(AddPacient("Петров Пётр", now - 3), now - 3);
  TCatalogF f;
  Show(f);
  f.pcPacients->setCurrentIndex(TCatalogF::tabFilter);
  EXPECT_EQ(Names(f), (TTexts{"Иванова Мария", "Петров Пётр"}));
  int refreshes = 0;
  // Counts how many refreshes the filter panel asks for while the text is typed.
  QObject::connect(f.frFilter, &TCatalogFilterFrame::RefreshRequested, [&] { ++refreshes; });
  // The four spellings are lower case, upper case, mixed case, and upper case with Ё. All must
  // match a stored name written in mixed case.
  for (const QString& text : {QString("иванова"), QString("ИВАНОВА"), QString("иВАНОВа"), QString("ПЁТР")}) {
    f.frFilter->edText->clear();
    f.frFilter->edText->setFocus();
    refreshes = 0;
    testing::TypeText(f.frFilter->edText, text);
    // Right after the last key a refresh is waiting but has not fired. Typing must not refresh
    // letter by letter.
    EXPECT_TRUE(f.frFilter->RefreshPending());
    EXPECT_EQ(refreshes, 0);
    // Waits up to five seconds for the delayed refresh.
    ASSERT_TRUE(testing::PumpUntil([&] { return refreshes > 0; }, std::chrono::seconds(5)));
    // The extra 300 ms show that no second refresh follows, so a whole typed word causes exactly
    // one.
    testing::Spin(300);
    EXPECT_EQ(refreshes, 1) << text.toStdString();
    EXPECT_EQ(Names(f), TTexts{text == "ПЁТР" ? "Петров Пётр" : "Иванова Мария"}) << text.toStdString();
  }
  testing::SaveScreenshot(&f, "catalog_filter_name");
}

TEST_F(Catalog, FilterPanelKeepsItsChoicesAndUsesOnlyTickedCriteria) {
  // Stored choices before the panel is built. Sex 1 is read as female, exam type 1 as the bicycle
  // test, leads 0 as twelve leads, as the checks below show.
  FConfig->SetCatalogFilterSex(1);
  FConfig->SetCatalogFilterExamType(1);
  FConfig->SetCatalogFilterLeads(0);
  FConfig->SetCatalogFilterText("ИБС");
  {
    TCatalogFilterFrame f;
    // The stored choices set the radio buttons even though their criteria are not ticked.
    EXPECT_TRUE(f.rbFemale->isChecked() && f.rbBic->isChecked() && f.rb12->isChecked());
    EXPECT_FALSE(f.rbMale->isChecked() || f.rbEcg->isChecked() || f.rbNehb->isChecked());
    EXPECT_EQ(f.edText->text(), "ИБС");
    // Only the text criterion starts ticked; the other controls wait for their boxes.
    EXPECT_TRUE(f.chkText->isChecked() && f.edText->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{f.dtFrom, f.dtTo, f.rbMale, f.rbFemale, f.rbEcg,
                                                      f.rbBic, f.rb12, f.rbNehb})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Filter() uses only the ticked criteria.
    EXPECT_TRUE(f.Filter().UseText && !f.Filter().UsePeriod && !f.Filter().UseSex && !f.Filter().UseExamType);
    // Building the panel from the stored choices does not queue a refresh.
    EXPECT_FALSE(f.RefreshPending());

    f.chkPeriod->setChecked(true);
    f.dtFrom->setDate(QDate(2024, 2, 3));
    f.dtTo->setDate(QDate(2024, 2, 5));
    f.chkSex->setChecked(true);
    f.rbMale->setChecked(true);
    f.chkLeads->setChecked(true);
    f.rbNehb->setChecked(true);
    f.edText->setText("   ");
    // Changing the criteria queues a refresh.
    EXPECT_TRUE(f.RefreshPending());
    const TCatalogFilter& c = f.Filter();
    EXPECT_TRUE(c.UsePeriod && f.dtFrom->isEnabled());
    EXPECT_DOUBLE_EQ(c.DateFrom, EncodeDate(2024, 2, 3));
    // The upper date is pushed to the end of its day, so examinations made on 5 February still
    // match.
    EXPECT_DOUBLE_EQ(c.DateTo, EncodeDate(2024, 2, 5) + 0.999999999);
    EXPECT_TRUE(c.UseSex && !c.IsFemale);
    EXPECT_TRUE(c.UseLeads && c.IsNehb);
    EXPECT_FALSE(c.UseText);            // a blank text is no criterion
    // Ticking the leads criterion leaves the exam-type choice as it was, since the two radio
    // groups are separate.
    EXPECT_TRUE(f.rbBic->isChecked());  // the pairs do not exclude each other
    f.edText->setText("стенокардия");
    EXPECT_TRUE(f.Filter().UseText);
  }
  // The panel was destroyed at the end of the block above and stored its current choices. Sex 0 is
  // male and leads 1 is the other leads choice; the text is the last one typed.
  EXPECT_EQ(FConfig->GetCatalogFilterSex(), 0);
  EXPECT_EQ(FConfig->GetCatalogFilterExamType(), 1);
  EXPECT_EQ(FConfig->GetCatalogFilterLeads(), 1);
  EXPECT_EQ(FConfig->GetCatalogFilterText(), "стенокардия");
}

TEST_F(Catalog, DeleteAsksAndCtrlDeleteDoesNot) {
  const TDateTime now = Now();
  const int32_t p = AddPacient("Александров", now - 10);
  // Aleksandrov gets three examinations and three reports. Each grid then has enough rows for one
  // "No", one "Yes" and one Ctrl+Delete.
  for (int i = 0; i < 3; ++i) {
    AddExam(p, now - 10 + i * 0.01);
    TReportDM::Save(TEntityReport(p, 0, "отчет"));
  }
  // Two more patients with one examination each. After two patient deletions from the top of the
  // sorted list, only Vasilyev is left.
  for (const char* name : {"Борисов", "Васильев"}) AddExam(AddPacient(name, now - 10), now - 10);
  TCatalogF f;
  Show(f);
  const struct {
    const char* grid;
    QTableView* view;
    const char* table;
  } grids[] = {{"examinations", f.gridExams, "EXAMEN"},
               {"reports", f.gridReports, "REPORT"},
               {"patients", f.gridPacients, "PACIENT"}};
  const struct {
    Qt::KeyboardModifiers mods;
    QMessageBox::StandardButton answer;  // NoButton: no question expected
    int deleted;
  } steps[] = {{Qt::NoModifier, QMessageBox::No, 0},
               {Qt::NoModifier, QMessageBox::Yes, 1},
               {Qt::ControlModifier, QMessageBox::NoButton, 1}};
  for (const auto& g : grids) {
    for (const auto& s : steps) {
      SCOPED_TRACE(std::string(g.grid) + (s.mods ? " Ctrl+Delete" : " Delete"));
      testing::TModalDriver driver;
      // A question is answered only when one is expected. An unexpected box would show up in Texts
      // or leave the driver waiting.
      if (s.answer != QMessageBox::NoButton) driver.ThenAnswer(s.answer);
      const int64_t before = Count(g.table);
      const int rows = g.view->model()->rowCount();
      SelectRow(g.view, 0);
      QTest::keyClick(g.view, Qt::Key_Delete, s.mods);
      EXPECT_EQ(Count(g.table), before - s.deleted);
      // Exactly one question per plain Delete, and none for Ctrl+Delete.
      EXPECT_EQ(driver.Texts().size(), s.answer != QMessageBox::NoButton ? 1u : 0u);
      EXPECT_FALSE(driver.Pending());
      // The row count is checked only for the examination and report grids.
      if (g.view != f.gridPacients) {
        EXPECT_EQ(g.view->model()->rowCount(), rows - s.deleted);
      }
    }
  }
  EXPECT_EQ(Names(f), TTexts{"Васильев"});
}

TEST_F(Catalog, OpeningAnExaminationHandsItsIdToTheViewerWithTheCatalogHidden) {
  const TDateTime now = Now();
  const int32_t p = AddPacient("Зайцев", now - 1);
  AddExam(p, now - 1);
  // The second examination, of kind 1, is half a day newer than the first. It is the row selected
  // below.
  const int32_t second = AddExam(p, now - 0.5, 1);
  TCatalogF f;
  Show(f);
  std::vector<int32_t> opened;
  bool hiddenMeanwhile = true;
  // The opener records each ID it gets. It also checks that it was given the catalog as parent
  // while the catalog was hidden.
  TCatalogF::SetExamOpener([&](int32_t id, QWidget* parent) {
    opened.push_back(id);
    hiddenMeanwhile = hiddenMeanwhile && parent == &f && !f.isVisible();
  });
  SelectRow(f.gridExams, 1);
  ASSERT_EQ(f.CurrentExamID(), second);
  // There are four ways to open the examination: Return on the examination row, a double click on
  // it, the view button, and a double click on the patient row. Each one must open the selected
  // second examination.
  QTest::keyClick(f.gridExams, Qt::Key_Return);
  DoubleClick(f.gridExams, 1);
  f.btnViewExam->click();
  DoubleClick(f.gridPacients, 0);
  EXPECT_EQ(opened, (std::vector<int32_t>{second, second, second, second}));
  EXPECT_TRUE(hiddenMeanwhile);
  // After each opening the catalog is shown again and keeps the same examination current.
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(f.CurrentExamID(), second);

  // With no opener installed, the view button only tells the user that viewing is unavailable.
  TCatalogF::SetExamOpener({});
  testing::TModalDriver driver;
  f.btnViewExam->click();
  EXPECT_EQ(driver.Texts(), TTexts{"Просмотр обследований недоступен"});
}

// Looking at cards, and entering and leaving them, writes nothing; what the user changes is
// written when the focus leaves the card and committed at the next refresh.
TEST_F(Catalog, BrowsingCardsWritesNothingAndAnEditIsKept) {
  const TDateTime now = Now();
  const int32_t p = AddPacient("Сидорова Анна", now - 400, true);
  const int32_t old = AddExam(p, now - 400, 1);
  AddExam(p, now - 20);
  AddExam(AddPacient("Тихонов", now - 30), now - 30);
  // Values a write-back would change: an untrimmed name and address, an empty comment (written back
  // as NULL), a stored threshold other than today's computation.
  Db().ExecSQL("update EXAMEN set ADDRESS = ' ул. Ленина, 5 ', COMMENT = '', SUB_MAX_CHSS = 99 where ID = ?",
               {old});
  Db().ExecSQL("update PACIENT set PACIENT_NAME = ' Сидорова Анна ' where ID = ?", {p});
  Db().GetFIBDatabase().DefaultTransaction().CommitRetaining();
  const TTexts before = Snapshot();

  TCatalogF f;
  Show(f);
  // The first round ends by switching to the filter tab, the second to the "all" tab. Every row is
  // therefore visited under two different tabs.
  for (int round = 0; round < 2; ++round) {
    for (int pr = 0; pr < f.gridPacients->model()->rowCount(); ++pr) {
      SelectRow(f.gridPacients, pr);
      for (int er = 0; er < f.gridExams->model()->rowCount(); ++er) {
        SelectRow(f.gridExams, er);
        // Focus enters and leaves each card field without typing. A field that writes on focus-out
        // would change the snapshot.
        for (QWidget* field :
             std::initializer_list<QWidget*>{f.frCard->edAddress, f.frCard->cbDoctor, f.frCard->edSubMax}) {
          field->setFocus();
          testing::Spin(5);
        }
        f.gridExams->setFocus();
        testing::Spin(5);
      }
    }
    f.pcPacients->setCurrentIndex(round == 0 ? TCatalogF::tabFilter : TCatalogF::tabAll);
  }
  // UnprepareGUI ends the browsing, so anything pending would be committed before the comparison.
  f.UnprepareGUI();
  EXPECT_EQ(Snapshot(), before);

  // The GUI is prepared again for the edit, after the browsing check has been made.
  f.PrepareGUI();
  SelectRow(f.gridPacients, 0);
  ASSERT_EQ(f.CurrentPacientID(), p);
  // Row 1 is the older examination of this patient, whose comment was stored empty.
  SelectRow(f.gridExams, 1);
  f.frCard->edComment->setFocus();
  testing::TypeText(f.frCard->edComment, "Повторить через год");
  // Moving focus away from the card writes the typed comment; UnprepareGUI below commits it.
  f.gridExams->setFocus();
  testing::Spin(5);
  f.UnprepareGUI();
  // The ID comes from the examination dataset's current row, that is, the examination whose
  // comment was typed.
  EXPECT_EQ(Query("select COMMENT from EXAMEN where ID = ?", {f.ExamDM().DS().Value("ID").AsInteger()})
                .at(0)
                .AsString(),
            "Повторить через год");
}

TEST_F(Catalog, PeriodDialogWithBadDatesIsLeftWithCancelOrEscapeAndGoodDatesShowTheList) {
  InstallReportPresenter();
  AddExam(AddPacient("Орлов", Now() - 2), Now() - 2);
  TCatalogF f;
  Show(f);
  // First run: a "from" date three days after the "to" date is refused. The dialog is left by
  // Cancel the first time and by Escape the second.
  for (const bool escape : {false, true}) {
    testing::TModalDriver driver;
    driver.Then([](QWidget* w) {
      auto* d = qobject_cast<TDateRangeF*>(w);
      if (d == nullptr) return false;
      d->deFrom->setDate(QDate::currentDate());
      d->deTo->setDate(QDate::currentDate().addDays(-3));
      // The OK click is posted, so the driver's step returns before the validation box opens
      // inside the dialog's own loop.
      QTimer::singleShot(0, d->btnOk, &QPushButton::click);
      return true;
    });
    bool stayedOpen = false;
    driver.Then([&](QWidget* w) {
      auto* d = qobject_cast<TDateRangeF*>(w);
      // This step fires only after the validation message has been recorded.
      if (d == nullptr || driver.Texts().empty()) return false;
      // The refused dates kept the dialog open instead of closing it.
      stayedOpen = d->isVisible();
      if (escape) {
        // Escape goes to the focused child when there is one, as a real key press would.
        QTest::keyClick(d->focusWidget() != nullptr ? d->focusWidget() : d, Qt::Key_Escape);
      } else {
        d->btnCancel->click();
      }
      return true;
    });
    f.btnExamsReport->click();
    EXPECT_TRUE(stayedOpen) << escape;
    EXPECT_FALSE(driver.Pending()) << escape;
    // Each refused attempt shows exactly one message.
    EXPECT_EQ(driver.Texts().size(), 1u) << escape;
  }
  testing::TModalDriver driver;
  driver.Then([](QWidget* w) {
    auto* d = qobject_cast<TDateRangeF*>(w);
    if (d == nullptr) return false;
    // The default dates are accepted, and the period report opens in the preview.
    QTimer::singleShot(0, d->btnOk, &QPushButton::click);
    return true;
  });
  bool previewed = false;
  driver.Then([&](QWidget* w) {
    auto* p = qobject_cast<TReportPreviewF*>(w);
    if (p == nullptr) return false;
    previewed = true;
    testing::SaveScreenshot(p, "catalog_period_report");
    QTimer::singleShot(0, p->btnClose, &QToolButton::click);
    return true;
  });
  f.btnExamsReport->click();
  EXPECT_TRUE(previewed);
  EXPECT_FALSE(driver.Pending());
  SetReportPresenter(nullptr);
}

TEST_F(Catalog, AStoredReportOpensInThePreviewAndExecuteCommitsOnExit) {
  InstallReportPresenter();
  const int32_t p = AddPacient("Романова Вера", Now() - 1, true);
  AddExam(p, Now() - 1);
  TExamensReportDM list;
  // The list covers the last two days, which include Romanova's examination from one day ago.
  list.Build(QDate::currentDate().addDays(-2), QDate::currentDate());
  const QByteArray bytes = list.Report().PreparedReport().Save();
  // The prepared report's saved bytes become the stored report's contents, so the preview can load
  // them back.
  TReportDM::Save(TEntityReport(p, 0, std::string(bytes.constData(), static_cast<size_t>(bytes.size()))));

  bool previewed = false, catalogHidden = false, enterOpened = false;
  // The catalog runs modally in Execute below. Everything the test does happens inside its modal
  // loop.
  testing::TOnModal run([&](QWidget* w) {
    auto* f = qobject_cast<TCatalogF*>(w);
    ASSERT_NE(f, nullptr);
    testing::SaveScreenshot(f, "catalog_reports");
    EXPECT_TRUE(f->actViewReport->isEnabled());
    // The preview handler is shared, so it lives on in the posted lambda after this handler
    // returns.
    auto closePreview = std::make_shared<testing::TOnModal>([&previewed, &catalogHidden, f](QWidget* pw) {
      auto* preview = qobject_cast<TReportPreviewF*>(pw);
      ASSERT_NE(preview, nullptr);
      previewed = true;
      catalogHidden = !f->isVisible();
      QTimer::singleShot(0, preview->btnClose, &QToolButton::click);
    });
    SelectRow(f->gridReports, 0);
    // Posted, so that Execute's modal loop is running before Return opens the preview.
    QTimer::singleShot(0, f, [f, closePreview, &enterOpened] {
      QTest::keyClick(f->gridReports, Qt::Key_Return);
      // keyClick returns only after the preview's own modal run has ended. Done is therefore true
      // only if Return opened the preview.
      enterOpened = closePreview->Done();
      f->frCard->edComment->setFocus();
      testing::TypeText(f->frCard->edComment, "после отчета");
      // The exit click is posted after the comment is typed, so the edit is in the card when the
      // catalog closes.
      QTimer::singleShot(0, f->btnExit, &QPushButton::click);
    });
  });
  TCatalogF::Execute();
  EXPECT_TRUE(run.Done());
  EXPECT_TRUE(previewed && enterOpened);
  EXPECT_TRUE(catalogHidden);
  // Leaving the catalog committed the card's change: the transaction is over.
  EXPECT_FALSE(Db().GetFIBDatabase().DefaultTransaction().InTransaction());
  EXPECT_EQ(Query("select COMMENT from EXAMEN where REF_PACIENT = ?", {p}).at(0).AsString(), "после отчета");
  SetReportPresenter(nullptr);
}

TEST_F(Catalog, ExportThenImportIntoASecondDatabaseReproducesTheExamination) {
  // A fixed moment, so the import's duplicate question and dates can be compared as exact text.
  const TDateTime at = EncodeDate(2025, 11, 3) + EncodeTime(9, 30, 0, 0);
  const int32_t exam = AddExam(AddPacient("Фёдорова Елена", at, true), at, 1);
  TEntityEcgDataCollection records;
  ASSERT_TRUE(TEcgDataDM::LoadExamLightEcgs(exam, records));
  ASSERT_EQ(records.Count(), 1);
  TSmintM ecg;
  // The examination's one ECG record is loaded now, to compare with the imported copy.
  ASSERT_TRUE(TEcgDataDM::Load(records.GetItem(0).Id, ecg));
  const std::string zip = FDir.File("exam.zip");
  {
    TCatalogF f;
    Show(f);
    ASSERT_EQ(f.CurrentExamID(), exam);
    testing::TModalDriver driver;
    driver.ThenFile(zip);
    f.gridExams->setFocus();
    // Ctrl+S on the examinations grid exports the current examination to the file the driver types
    // in.
    QTest::keyClick(f.gridExams, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(driver.Pending());
    ASSERT_TRUE(std::filesystem::exists(zip));
    // UnprepareGUI is called before the form is destroyed at the end of the block.
    f.UnprepareGUI();
  }
  const TDbValues original = Query(
      "select P.PACIENT_NAME, P.DATE_BIRDTH, P.IS_FEMAIL, E.ETYPE, E.DIAGNOSE, E.SUB_MAX_CHSS, E.DATE_CREATE "
      "from EXAMEN E join PACIENT P on P.ID = E.REF_PACIENT where E.ID = ?",
      {exam});

  // From here the test works in a fresh, empty database.
  SwitchTo(NewDb("second.fdb"));
  TCatalogF g;
  Show(g);
  EXPECT_EQ(Names(g), TTexts{});
  testing::TModalDriver driver;
  driver.ThenFile(zip);
  // Ctrl+O on the patients grid imports the package exported above.
  QTest::keyClick(g.gridPacients, Qt::Key_O, Qt::ControlModifier);
  EXPECT_FALSE(driver.Pending());
  EXPECT_EQ(Names(g), TTexts{"Фёдорова Елена"});
  EXPECT_EQ(Column(g.gridExams, 1), TTexts{CatalogDateText(1, at)});
  const int32_t imported = g.CurrentExamID();
  ASSERT_GT(imported, 0);
  const TDbValues copy = Query(
      "select P.PACIENT_NAME, P.DATE_BIRDTH, P.IS_FEMAIL, E.ETYPE, E.DIAGNOSE, E.SUB_MAX_CHSS, E.DATE_CREATE "
      "from EXAMEN E join PACIENT P on P.ID = E.REF_PACIENT where E.ID = ?",
      {imported});
  ASSERT_EQ(copy.size(), original.size());
  // Every selected column except the last, DATE_CREATE, must match as text.
  for (size_t i = 0; i + 1 < copy.size(); ++i) EXPECT_EQ(copy[i].AsString(), original[i].AsString()) << i;
  // The imported examination is created a millisecond after the original, so the two differ.
  EXPECT_NEAR((copy.back().AsDouble() - original.back().AsDouble()) * 86400000.0, 1.0, 0.01);
  TEntityEcgDataCollection copies;
  ASSERT_TRUE(TEcgDataDM::LoadExamLightEcgs(imported, copies));
  ASSERT_EQ(copies.Count(), 1);
  TSmintM copied;
  ASSERT_TRUE(TEcgDataDM::Load(copies.GetItem(0).Id, copied));
  // The ECG samples come through the package unchanged.
  EXPECT_EQ(copied, ecg);

  // A file that is no package is refused with a message; the catalog stays on its patient.
  const std::string bad = FDir.Write("bad.zip", "not a package");
  g.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
  testing::TModalDriver again;
  again.ThenFile(bad);
  QTest::keyClick(g.gridPacients, Qt::Key_O, Qt::ControlModifier);
  EXPECT_FALSE(again.Pending());
  // A bad package gives exactly one error message through the sink. The list is cleared so that
  // TearDown passes.
  EXPECT_EQ(FErrors.size(), 1u);
  FErrors.clear();
  EXPECT_EQ(Names(g), TTexts{"Фёдорова Елена"});
  // The failed import added no examination.
  EXPECT_EQ(Count("EXAMEN"), 1);
  g.UnprepareGUI();
}

// Answers the next file dialog with the file, noting the folder it opened in.
void ThenFileFrom(testing::TModalDriver& driver, const std::string& file, std::string& openedIn) {
  driver.Then([file, &openedIn](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (d == nullptr) return false;
    // The folder is read when the dialog appears, before the file name is entered.
    openedIn = d->directory().absolutePath().toStdString();
    // The name is typed into the dialog's file name field when it has one; otherwise it is
    // selected directly.
    if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      edit->setText(QString::fromStdString(file));
    else
      d->selectFile(QString::fromStdString(file));
    // Accepting is posted, so this step returns before the dialog closes.
    QTimer::singleShot(0, d, [d] { static_cast<QDialog*>(d)->accept(); });
    return true;
  });
}

// The absolute path of the documents folder. When that location is empty or does not exist, the
// home folder is used instead.
std::string DocumentsFolder() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QDir(docs).exists() && !docs.isEmpty() ? QDir(docs).absolutePath().toStdString()
                                                : QDir::homePath().toStdString();
}

// Export and import are on the tool bar and in the menu; the dialogs start in the documents folder,
// then in the one used last; the user is told what was written.
TEST_F(Catalog, ExportAndImportAreOnTheToolBarAndInTheMenuStartInDocumentsAndSayWhatWasWritten) {
  const TDateTime at = EncodeDate(2025, 11, 3) + EncodeTime(9, 30, 0, 0);
  AddExam(AddPacient("Фёдорова Елена", at, true), at, 1);
  // With no folder remembered, the first dialog must open in the documents folder.
  FConfig->SetExchangeLastFolder("");
  TCatalogF f;
  Show(f);
  auto* exportButton = f.findChild<QToolButton*>("btnExport");
  auto* importButton = f.findChild<QToolButton*>("btnImport");
  ASSERT_NE(exportButton, nullptr);
  ASSERT_NE(importButton, nullptr);
  EXPECT_EQ(exportButton->defaultAction(), f.actExport);
  EXPECT_EQ(importButton->defaultAction(), f.actImport);
  EXPECT_TRUE(exportButton->isVisible());
  EXPECT_TRUE(importButton->isVisible());
  auto* bar = f.findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  std::vector<QAction*> inMenus;
  // Collects the actions of every menu in the menu bar. Each checked action must be found in at
  // least one of them.
  for (QAction* m : bar->actions())
    if (m->menu())
      for (QAction* a : m->menu()->actions()) inMenus.push_back(a);
  for (QAction* a : {f.actExport, f.actImport, f.actViewExam, f.actDelExam, f.actViewReport})
    EXPECT_NE(std::find(inMenus.begin(), inMenus.end(), a), inMenus.end()) << a->text().toStdString();
  testing::SaveScreenshot(&f, "catalog_toolbar_menu");
  // Opens the menu that holds the export action, so a picture of the open menu can be taken.
  for (QAction* m : bar->actions())
    if (m->menu() && m->menu()->actions().contains(f.actExport)) {
      m->menu()->popup(f.mapToGlobal(bar->actionGeometry(m).bottomLeft()));
      testing::PumpUntil([&] { return m->menu()->isVisible(); }, std::chrono::seconds(2));
      // The menu is a separate window. Its picture is drawn over the catalog's at the menu's
      // position to make one screenshot.
      QPixmap pm = f.grab();
      {
        QPainter p(&pm);
        p.drawPixmap(f.mapFromGlobal(m->menu()->mapToGlobal(QPoint(0, 0))), m->menu()->grab());
      }
      // The picture is saved only when that environment variable names a folder.
      if (const char* dir = std::getenv("KALVO_SCREENSHOTS"); dir && *dir)
        pm.save(QDir(QString::fromLocal8Bit(dir)).filePath("catalog_exam_menu.png"), "PNG");
      m->menu()->hide();
    }

  const std::string zip = FDir.File("exam.zip");
  std::string openedIn;
  {
    testing::TModalDriver driver;
    ThenFileFrom(driver, zip, openedIn);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    // Waits up to ten seconds until the dialog has been answered and a message has been shown.
    EXPECT_TRUE(testing::PumpUntil([&] { return !driver.Pending() && !driver.Texts().empty(); },
                                   std::chrono::seconds(10)));
    EXPECT_EQ(openedIn, DocumentsFolder()) << "not the program's folder";
    ASSERT_TRUE(std::filesystem::exists(zip));
    ASSERT_EQ(driver.Texts().size(), 1u);
    const std::string said = driver.Texts()[0];
    EXPECT_NE(said.find("Экспортировано 1 обследование"), std::string::npos) << said;
    EXPECT_NE(said.find("Фёдорова Елена"), std::string::npos) << said;
    EXPECT_NE(said.find(zip), std::string::npos) << said;
  }
  const std::string folder = std::filesystem::path(zip).parent_path().string();
  // After the export, the folder of the written file is remembered.
  EXPECT_EQ(FConfig->GetExchangeLastFolder(), folder);
  {
    testing::TModalDriver driver;
    ThenFileFrom(driver, zip, openedIn);
    // The package's examination is already in the catalog, so the import asks; "No" keeps the
    // catalog as it is.
    driver.ThenAnswer(QMessageBox::No);
    QTest::mouseClick(importButton, Qt::LeftButton);
    EXPECT_TRUE(testing::PumpUntil([&] { return !driver.Pending(); }, std::chrono::seconds(10)));
    // The second dialog opens in the folder used last, not in the documents folder.
    EXPECT_EQ(openedIn, folder) << "the folder used last";
  }
  f.UnprepareGUI();
}

// A package imported again is recognised: the user is asked, "No" leaves one examination and the
// summary says it was skipped; "Yes" adds it again.
TEST_F(Catalog, ImportingAnExaminationAlreadyPresentAsksAndNoKeepsOne) {
  const TDateTime at = EncodeDate(2025, 11, 3) + EncodeTime(9, 30, 0, 0);
  const int32_t exam = AddExam(AddPacient("Фёдорова Елена", at, true), at, 1);
  const std::string zip = FDir.File("exam.zip");
  TCatalogF f;
  Show(f);
  ASSERT_EQ(f.CurrentExamID(), exam);
  {
    testing::TModalDriver driver;
    driver.ThenFile(zip);
    f.gridExams->setFocus();
    QTest::keyClick(f.gridExams, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(driver.Pending());
    ASSERT_TRUE(std::filesystem::exists(zip));
  }
  struct Step {
    QMessageBox::StandardButton answer;
    int examinations;
    const char* summary;
  };
  // Answering No, then Yes, then No leaves 1, 2 and 2 examinations. Each No counts one skipped
  // examination in the summary.
  const Step steps[] = {
      {QMessageBox::No, 1, "Импортировано обследований: 0, новых пациентов: 0.\nПропущено обследований, которые уже есть в картотеке: 1."},
      {QMessageBox::Yes, 2, "Импортировано обследований: 1, новых пациентов: 0."},
      {QMessageBox::No, 2, "Импортировано обследований: 0, новых пациентов: 0.\nПропущено обследований, которые уже есть в картотеке: 1."},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.examinations);
    f.activateWindow();
    // The catalog must be active again after the last step's boxes, so Ctrl+O reaches it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    testing::TModalDriver driver;
    driver.ThenFile(zip);
    driver.ThenAnswer(s.answer);
    QTest::keyClick(f.gridPacients, Qt::Key_O, Qt::ControlModifier);
    EXPECT_FALSE(driver.Pending()) << "no question was asked";
    // Two messages per import: the question about the duplicate, then the summary.
    ASSERT_EQ(driver.Texts().size(), 2u) << ::testing::PrintToString(driver.Texts());
    EXPECT_EQ(driver.Texts()[0],
              "Обследование из файла \"exam.zip\" уже есть в картотеке:\nпациент \"Фёдорова Елена\", обследование от "
              "03.11.2025 09:30.\n\nДобавить его еще раз?");
    // rfind at position 0 checks that the summary begins with the expected text; more text, such
    // as the file name, may follow.
    EXPECT_EQ(driver.Texts()[1].rfind(s.summary, 0), 0u) << driver.Texts()[1];
    EXPECT_NE(driver.Texts()[1].find("exam.zip"), std::string::npos);
    EXPECT_EQ(Count("EXAMEN"), s.examinations);
    // The patient is matched to the existing one, so importing never adds a second patient.
    EXPECT_EQ(Count("PACIENT"), 1);
  }
  f.UnprepareGUI();
}

}  // namespace
}  // namespace kv
