// The patient card and the new-examination dialog, driven through their widgets on a real
// database.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "../db/db_testing.h"
#include "dmDoctors.h"
#include "dmExam.h"
#include "dmPacients.h"
#include "fNewExam.h"
#include "forms_testing.h"
#include "frmPacientCard.h"
#include "modal_driver_testing.h"
#include "screenshot_testing.h"
#include "uPacientCardLogic.h"
#include "uSubMaxChSSModel.h"

namespace kv {
namespace {

// The current year, taken from Now() through DecodeDate, so tests that store only a birth year can
// work out the age as Year() minus that year.
int Year() { return DecodeDate(Now()).Year; }

// The text of a child label of the card, empty when there is none.
std::string LabelText(QWidget* card, const char* name) {
  // findChild searches all descendants by object name and gives nullptr when none matches, so a
  // missing label yields an empty string and a plain comparison failure rather than a crash.
  auto* l = card->findChild<QLabel*>(QString::fromLatin1(name));
  return l ? l->text().toStdString() : std::string();
}

// The window with an open pop-up list drawn where it shows, for the gallery.
void SaveWithPopup(QWidget* window, QWidget* popup, const std::string& name) {
  // Writes nothing unless KALVO_SCREENSHOTS names a non-empty directory, so ordinary test runs
  // skip the grabs.
  const char* dir = std::getenv("KALVO_SCREENSHOTS");
  if (dir == nullptr || *dir == 0) return;
  // The window grab does not include the pop-up, which is its own top-level window, so the
  // pop-up's grab is painted over the window at its global position mapped into window
  // coordinates.
  QPixmap pm = window->grab();
  {
    // The painter lives in its own block so it is ended before the pixmap is saved below.
    QPainter p(&pm);
    p.drawPixmap(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
  }
  QDir().mkpath(QString::fromLocal8Bit(dir));
  pm.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromStdString(name) + ".png"), "PNG");
}

class PacientCard : public testing::TDbTest {
 protected:
  // The table name is joined into the SQL text as it stands, so only fixed names from the tests go
  // here; count(*) comes back as a 64-bit value and is narrowed to int.
  int Count(const std::string& table) { return static_cast<int>(Query("select count(*) from " + table)[0].AsInt64()); }
  // Every stored value of the card's tables but the blobs, for comparing before and after.
  std::vector<std::string> Snapshot() {
    // Query gives every column of every row as one flat list, so two snapshots compare value by
    // value; ordering by ID keeps that order stable, and nulls become "<null>" so a null and an
    // empty string differ.
    TDbValues all = Query(
        "select ID, DATE_CREATE, LOCKED, ETYPE, IS_SECOND, IS_URGENT, NEHB_MODE, HEIGHT, WEIGHT, PRESSURE_A, "
        "PRESSURE_B, SUB_MAX_CHSS, ADDRESS, DIAGNOSE, COMMENT, REF_DOCTOR, REF_PACIENT from EXAMEN order by ID");
    for (const TDbValue& v : Query("select ID, DATE_CREATE, IS_FEMAIL, PACIENT_NAME, PACIENT_NAME_UPPER, DATE_BIRDTH "
                                   "from PACIENT order by ID"))
      all.push_back(v);
    std::vector<std::string> texts;
    for (const TDbValue& v : all) texts.push_back(v.IsNull() ? "<null>" : v.AsString());
    return texts;
  }
  // A stored stress examination of a woman born 1960 with a threshold of 120 at "95 %" long ago.
  int32_t StoredStressExam(bool locked = false) {
    // The patient is a woman whose birth is stored as the year "1960" only, and both she and the
    // examination are dated 400 days back.
    const int32_t pid = TPacientsDM().AppendNewPacient(true, "Сидорова Анна", "1960", Now() - 400);
    TEntityExam e(0);
    e.PacientId = pid;
    e.DateCreate = Now() - 400;
    e.DoctorName = "Доктор Н.Н.";
    e.EType = 1;
    e.SubMaxChSS = 120;
    e.Height = 165;
    e.Weight = 70;
    e.Locked = locked;
    const int32_t id = TExamDM::AppendNewExam(e);
    // Adds an ECG_DATA row that refers to the examination, with ID 900 plus the examination ID,
    // for example 901 for examination 1.
    Db().ExecSQL("insert into ECG_DATA (ID, REF_EXAMEN) values (?, ?)", {900 + id, id});
    return id;
  }
};

TEST_F(PacientCard, NewStressCardStoresPatientAndExaminationAsEntered) {
  // The config starts at "75 %" while the user picks "85 %", so the final check of the config
  // shows that the card's choice was written back on acceptance.
  FConfig->SetSubMaxChSSLevel("75 %");
  TNewExamF f(1, -1);
  f.show();
  EXPECT_EQ(f.windowTitle(), QString::fromUtf8(TNewExamF::kStressCaption));
  TPacientCardFrame* c = f.Card;
  EXPECT_TRUE(c->pnlSubMax->isVisible());
  testing::TypeText(c->cbName->lineEdit(), "Иванова Мария Петровна");
  testing::TypeText(c->edBirth, "5/3/1984");
  c->cbSex->setCurrentIndex(1);
  // The expected age text comes from the same logic helper with today's date, so the test does not
  // depend on when it runs.
  EXPECT_EQ(c->lblAge->text().toStdString(), TPacientCardLogic::AgeText("05.03.1984", DecodeDate(Now())));
  testing::TypeText(c->edPressureA, "130");
  testing::TypeText(c->edPressureB, "85");
  testing::TypeText(c->edHeight, "168");
  testing::TypeText(c->edDiagnose, "ИБС");
  ASSERT_GT(c->cbDoctor->count(), 0);
  c->cbDoctor->setCurrentIndex(c->cbDoctor->findText("Доктор Н.Н."));
  c->cbLevel->setCurrentIndex(c->cbLevel->findText("85 %"));
  // The expected threshold is computed from the typed birth date and the chosen level by the same
  // model the card uses.
  const int expected = TSubMaxChSSModel::Threshold(TPacientCardLogic::GetAge("05.03.1984", DecodeDate(Now())), false, "85 %");
  EXPECT_EQ(c->edSubMax->text().toInt(), expected);
  testing::SaveScreenshot(&f, "card_new_stress");

  std::string refused;
  // Every message box that appears is answered Ok and its text is put into refused, so a refusal
  // on Ok shows up in the failure message of the next assertion.
  const auto answer = testing::AnswerBox(QMessageBox::Ok, &refused);
  QTest::mouseClick(f.btnOk, Qt::LeftButton);
  ASSERT_EQ(f.result(), QDialog::Accepted) << refused;
  const int32_t examId = c->GetExamID();
  ASSERT_GT(examId, 0);
  EXPECT_TRUE(c->PacientCreated());

  // Query returns the values of all rows in one list, so four values also proves there is exactly
  // one patient row.
  const TDbValues p = Query("select PACIENT_NAME, PACIENT_NAME_UPPER, DATE_BIRDTH, IS_FEMAIL from PACIENT");
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].AsString(), "Иванова Мария Петровна");
  EXPECT_EQ(p[1].AsString(), "ИВАНОВА МАРИЯ ПЕТРОВНА");
  EXPECT_EQ(p[2].AsString(), "05.03.1984") << "stored as day, month and year";
  EXPECT_EQ(p[3].AsInteger(), 1);
  // The inner join needs the stored doctor reference to point at an existing DOCTOR row, otherwise
  // no values come back and the size check fails.
  const TDbValues e = Query(
      "select E.ETYPE, E.LOCKED, E.SUB_MAX_CHSS, D.NAME, E.PRESSURE_A, E.PRESSURE_B, E.HEIGHT, E.WEIGHT, E.DIAGNOSE, "
      "E.REF_PACIENT from EXAMEN E join DOCTOR D on D.ID = E.REF_DOCTOR where E.ID = ?",
      {examId});
  ASSERT_EQ(e.size(), 10u);
  EXPECT_EQ(e[0].AsInteger(), 1);
  EXPECT_EQ(e[1].AsInteger(), 0);
  EXPECT_EQ(e[2].AsInteger(), expected);
  EXPECT_EQ(e[3].AsString(), "Доктор Н.Н.");
  EXPECT_EQ(e[4].AsInteger(), 130);
  EXPECT_EQ(e[5].AsInteger(), 85);
  EXPECT_EQ(e[6].AsInteger(), 168);
  // Weight was never typed, so it is stored as null rather than zero.
  EXPECT_TRUE(e[7].IsNull());
  EXPECT_EQ(e[8].AsString(), "ИБС");
  EXPECT_EQ(e[9].AsInteger(), c->GetPacientID());
  EXPECT_EQ(FConfig->GetSubMaxChSSLevel(), "85 %");
  EXPECT_EQ(FConfig->GetLastDoctorName(), "Доктор Н.Н.");
}

TEST_F(PacientCard, RestCardHidesTheThresholdAndHasItsCaption) {
  // The first argument picks the kind of examination (0 rest, 1 stress) and -1 means no stored
  // examination, so a new card opens.
  TNewExamF f(0, -1);
  f.show();
  EXPECT_EQ(f.windowTitle(), QString::fromUtf8(TNewExamF::kRestCaption));
  EXPECT_FALSE(f.Card->pnlSubMax->isVisible());
  testing::SaveScreenshot(&f, "card_new_rest");
}

// Fields the card must refuse before anything is stored.
TEST_F(PacientCard, BadFieldsAreRefusedAndNothingIsStored) {
  // Each case gives the typed fields and the message and field name expected; a null threshold
  // keeps the value the card computed.
  struct Case {
    const char* name;
    const char* birth;
    const char* height;
    const char* weight;
    const char* threshold;  // null: as computed
    const char* message;
    const char* focused;
  };
  // The cases also fix the order of the checks: with name and birth both empty the name is
  // refused, and a bad height with an empty birth reports the birth first. "31.02.1984" is not a
  // day, "45" is too short, and "2999" lies in the future.
  const Case cases[] = {
      {"", "1960", "", "", nullptr, "Поле [ Ф.И.О.] должно быть обязательно заполнено!", "cbName"},
      {"Петров", "", "", "", nullptr, "Укажите дату рождения", "edBirth"},
      {"", "", "", "", nullptr, "Поле [ Ф.И.О.] должно быть обязательно заполнено!", "cbName"},
      {"Петров", "", "17a", "", nullptr, "Укажите дату рождения", "edBirth"},
      {"Петров", "31.02.1984", "", "", nullptr, "Дата рождения указана неверно!", "edBirth"},
      {"Петров", "45", "", "", nullptr, "Дата рождения указана неверно!", "edBirth"},
      {"Петров", "2999", "", "", nullptr, "Дата рождения указана неверно!", "edBirth"},
      {"Петров", "1960", "17a", "", nullptr, "Поле [Рост] заполнено неверно!", "edHeight"},
      {"Петров", "1960", "", "80.5", nullptr, "Поле [Вес] заполнено неверно!", "edWeight"},
      {"Петров", "1960", "", "", "0", "Пороговая ЧСС указана неверно!", "edSubMax"},
      {"Петров", "1960", "", "", "999", "Пороговая ЧСС указана неверно!", "edSubMax"},
      {"Петров", "1960", "", "", "abc", "Пороговая ЧСС указана неверно!", "edSubMax"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.birth) + " " + k.height + " " + k.weight + " " + (k.threshold ? k.threshold : ""));
    // A fresh dialog is used for each case so nothing typed before can carry over.
    TNewExamF f(1, -1);
    f.show();
    f.activateWindow();
    TPacientCardFrame* c = f.Card;
    testing::TypeText(c->cbName->lineEdit(), k.name);
    testing::TypeText(c->edBirth, k.birth);
    testing::TypeText(c->edHeight, k.height);
    testing::TypeText(c->edWeight, k.weight);
    if (k.threshold) {
      // The field already holds the computed threshold, so it is cleared so that the typed text
      // replaces it instead of joining it.
      c->edSubMax->clear();
      testing::TypeText(c->edSubMax, k.threshold);
    }
    std::string shown;
    const auto answer = testing::AnswerBox(QMessageBox::Ok, &shown);
    QTest::mouseClick(f.btnOk, Qt::LeftButton);
    // rfind with position 0 matches only at the start, so this is a starts-with test and the box
    // may add text after the message.
    EXPECT_EQ(shown.rfind(k.message, 0), 0u) << shown;
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_EQ(Count("PACIENT"), 0);
    EXPECT_EQ(Count("EXAMEN"), 0);
    QWidget* focus = f.focusWidget();
    // The focus may sit on an unnamed inner widget, such as the line edit inside the name combo
    // box, so one step up to its parent gives the named field.
    if (focus && focus->objectName().isEmpty() && focus->parentWidget()) focus = focus->parentWidget();
    EXPECT_EQ(focus ? focus->objectName().toStdString() : std::string(), k.focused);
  }
}

// The birth field takes a date as typed or from its calendar, shows it as stored and the age in
// words; height and weight carry their units.
TEST_F(PacientCard, BirthFieldRefusesLettersCompletesTheDateAndShowsTheAgeInWords) {
  TNewExamF f(1, -1);
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  TPacientCardFrame* c = f.Card;
  const QDate today = QDate::currentDate();
  auto day = [](const QDate& d) { return d.toString("dd.MM.yyyy"); };
  struct Case {
    QString typed, shown;
    std::string age;
  };
  // Letters are dropped ("1а.2б.56x" becomes 01.02.1956), slashes and eight bare digits become
  // dotted dates, and a lone year stays as typed. Exactly 56 years ago reads "56 лет", but one day
  // later the birthday has not come yet, giving "55 лет". The cases also cover "21 год", "2 года"
  // and "11 лет", and all letters leave the field empty.
  const Case cases[] = {
      {"1а.2б.56x", "01.02.1956", ""},
      {"5/3/1984", "05.03.1984", ""},
      {"01021956", "01.02.1956", ""},
      {"1960", "1960", ""},
      {day(today.addYears(-56)), day(today.addYears(-56)), "56 лет"},
      {day(today.addYears(-56).addDays(1)), day(today.addYears(-56).addDays(1)), "55 лет"},
      {day(today.addYears(-21)), day(today.addYears(-21)), "21 год"},
      {day(today.addYears(-2)), day(today.addYears(-2)), "2 года"},
      {day(today.addYears(-11)), day(today.addYears(-11)), "11 лет"},
      {"дата", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed.toStdString());
    c->edBirth->clear();
    c->edBirth->setFocus();
    testing::TypeText(c->edBirth, k.typed);
    QTest::keyClick(c->edBirth, Qt::Key_Return);
    EXPECT_EQ(c->edBirth->text(), k.shown);
    EXPECT_NE(f.focusWidget(), c->edBirth) << "Enter moves on";
    if (!k.age.empty()) {
      EXPECT_EQ(c->lblAge->text().toStdString(), k.age);
    }
    // No case may show a negative age, not even the ones whose age is not checked.
    EXPECT_FALSE(c->lblAge->text().startsWith('-')) << c->lblAge->text().toStdString();
  }
  c->edBirth->clear();
  EXPECT_EQ(c->lblAge->text(), "") << "no age without a birth date";
  EXPECT_EQ(LabelText(c, "lblHeightUnit"), "см");
  EXPECT_EQ(LabelText(c, "lblWeightUnit"), "кг");

  // The calendar puts the date it is left on into the field.
  auto* button = c->findChild<QToolButton*>("btnBirthCalendar");
  ASSERT_NE(button, nullptr);
  // The two-digit year 70 is read as 1970, so the calendar opens on 17 May 1970.
  testing::TypeText(c->edBirth, "17.5.70");
  QTest::mouseClick(button, Qt::LeftButton);
  auto* calendar = c->findChild<QCalendarWidget*>("calBirth");
  ASSERT_NE(calendar, nullptr);
  ASSERT_TRUE(calendar->isVisible());
  EXPECT_EQ(calendar->selectedDate(), QDate(1970, 5, 17)) << "it opens on the date typed";
  // The calendar stops at today, so a birth date in the future cannot be picked.
  EXPECT_EQ(calendar->maximumDate(), today);
  SaveWithPopup(&f, calendar, "card_birth_calendar");
  calendar->setSelectedDate(QDate(1970, 5, 18));
  auto* view = calendar->findChild<QTableView*>();
  ASSERT_NE(view, nullptr);
  // Return on the calendar's inner table view confirms the selection, which closes the pop-up and
  // writes 18.05.1970 into the field.
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_FALSE(calendar->isVisible());
  EXPECT_EQ(c->edBirth->text(), "18.05.1970");
  testing::SaveScreenshot(&f, "card_birth_units");
}

// The returning patients show as the name is typed and narrow with every letter; the one chosen
// fills the card as the name box's own list does.
TEST_F(PacientCard, ReturningPatientsNarrowAsTheNameIsTypedAndTheOneChosenFillsTheCard) {
  // Three patients exist: Сидорова Анна from the stored examination, Сидоренко Павел and Петров
  // Иван, so only the last never matches the typed letters.
  StoredStressExam();
  TPacientsDM().AppendNewPacient(false, "Сидоренко Павел", "01.02.1956", Now() - 10);
  TPacientsDM().AppendNewPacient(false, "Петров Иван", "1970", Now() - 10);
  TNewExamF f(1, -1);
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  TPacientCardFrame* c = f.Card;
  auto* completer = c->findChild<QCompleter*>("NameCompleter");
  ASSERT_NE(completer, nullptr) << "no list of patients while typing";
  QAbstractItemView* list = completer->popup();
  auto shown = [&] {
    std::vector<std::string> rows;
    for (int r = 0; r < list->model()->rowCount(); ++r)
      rows.push_back(list->model()->index(r, 0).data().toString().toStdString());
    return rows;
  };
  using TRows = std::vector<std::string>;
  struct Step {
    const char* typed;
    TRows rows;
  };
  // Each step adds to what was typed before, giving "Си", then "Сид", then "Сидоро"; rows show the
  // name, two spaces and the stored birth in parentheses.
  const Step steps[] = {
      {"Си", {"Сидоренко Павел  (01.02.1956)", "Сидорова Анна  (1960)"}},
      {"д", {"Сидоренко Павел  (01.02.1956)", "Сидорова Анна  (1960)"}},
      {"оро", {"Сидорова Анна  (1960)"}},
  };
  c->cbName->lineEdit()->setFocus();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed);
    testing::TypeText(c->cbName->lineEdit(), QString::fromUtf8(s.typed));
    // The list is updated through the event loop, so the test pumps events for up to five seconds
    // until it shows exactly the expected rows.
    EXPECT_TRUE(testing::PumpUntil([&] { return list->isVisible() && shown() == s.rows; }, std::chrono::seconds(5)))
        << "shown: " << ::testing::PrintToString(shown());
    if (s.rows.size() == 2) SaveWithPopup(&f, list, "card_name_list");
  }
  EXPECT_EQ(list->objectName(), "lstNames");
  // After "Сидоро" only Сидорова Анна is left, in row 0.
  list->setCurrentIndex(list->model()->index(0, 0));
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(testing::PumpUntil([&] { return !list->isVisible(); }, std::chrono::seconds(5)));
  EXPECT_EQ(c->cbName->currentText(), "Сидорова Анна");
  EXPECT_EQ(c->edBirth->text(), "1960");
  EXPECT_EQ(c->cbSex->currentIndex(), 1);
  // The height comes from her stored examination, not from the patient record.
  EXPECT_EQ(c->edHeight->text(), "165");
  QTest::mouseClick(f.btnOk, Qt::LeftButton);
  ASSERT_EQ(f.result(), QDialog::Accepted);
  // A chosen returning patient adds no patient row; accepting adds only a second examination.
  EXPECT_FALSE(c->PacientCreated());
  EXPECT_EQ(Count("PACIENT"), 3);
  EXPECT_EQ(Count("EXAMEN"), 2);
}

TEST_F(PacientCard, ShowingAStoredStressCardAndGoingOnChangesNothing) {
  FConfig->SetSubMaxChSSLevel("85 %");
  const int32_t examId = StoredStressExam();
  const std::vector<std::string> before = Snapshot();
  {
    // The dialog lives in its own block so it is destroyed before the second snapshot is taken.
    TNewExamF f(1, examId);
    f.show();
    TPacientCardFrame* c = f.Card;
    EXPECT_EQ(c->Mode(), 1);
    EXPECT_EQ(c->cbName->currentText(), "Сидорова Анна");
    // The config level is "85 %", yet the stored threshold 120 is shown unchanged.
    EXPECT_EQ(c->edSubMax->text(), "120") << "the stored threshold, not one for this year";
    EXPECT_FALSE(c->Modified());
    c->FromGUI();  // as the catalog does when the focus leaves the card
    QTest::mouseClick(f.btnOk, Qt::LeftButton);
    ASSERT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(c->GetExamID(), examId);
    EXPECT_FALSE(c->PacientCreated());
  }
  EXPECT_EQ(Snapshot(), before);

  // A change of the level by the user recomputes and stores the threshold.
  TNewExamF f(1, examId);
  f.show();
  // The level text "100%" has no space, unlike "85 %"; choosing it recomputes the threshold from
  // the age, which is Year() minus 1960 because only the birth year is stored.
  f.Card->cbLevel->setCurrentIndex(f.Card->cbLevel->findText("100%"));
  const int expected = TSubMaxChSSModel::Threshold(Year() - 1960, false, "100%");
  EXPECT_EQ(f.Card->edSubMax->text().toInt(), expected);
  QTest::mouseClick(f.btnOk, Qt::LeftButton);
  EXPECT_EQ(Query("select SUB_MAX_CHSS from EXAMEN where ID = ?", {examId})[0].AsInteger(), expected);
  // Accepting updates the same examination in place instead of adding one.
  EXPECT_EQ(Count("EXAMEN"), 1);
}

TEST_F(PacientCard, LockedExaminationShowsTheLockAndDisablesTheFields) {
  const int32_t examId = StoredStressExam(true);
  TNewExamF f(1, examId);
  f.show();
  EXPECT_TRUE(f.Card->Locked());
  EXPECT_TRUE(f.Card->lblLock->isVisible());
  EXPECT_EQ(f.Card->lblLock->toolTip(), QString::fromUtf8(TPacientCardFrame::kLockHint));
  // These fields are a sample of the card's inputs; each must be disabled while the examination is
  // locked.
  for (QWidget* w : std::initializer_list<QWidget*>{f.Card->cbName, f.Card->edBirth, f.Card->edHeight, f.Card->cbDoctor,
                                                    f.Card->edSubMax})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  testing::SaveScreenshot(&f, "card_locked");
}

TEST_F(PacientCard, ReturningPatientIsOfferedAndANewExaminationCopiesTheLastOne) {
  const int32_t oldExam = StoredStressExam();
  TNewExamF f(1, -1);
  f.show();
  TPacientCardFrame* c = f.Card;
  // The typed text is lower case and still finds the stored name, so matching ignores case; the
  // combo's own list holds the typed text as item 0 and the matches after it.
  testing::TypeText(c->cbName->lineEdit(), "сид");
  c->cbName->showPopup();
  ASSERT_EQ(c->cbName->count(), 2);
  EXPECT_EQ(c->cbName->itemText(0), "сид");
  EXPECT_EQ(c->cbName->itemText(1), "Сидорова Анна");
  testing::SaveScreenshot(&f, "card_name_search");
  c->cbName->hidePopup();
  c->cbName->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt sends only on user choice, so it is emitted
  // by hand to run the card's fill from the chosen patient.
  emit c->cbName->activated(1);
  EXPECT_EQ(c->edBirth->text(), "1960");
  EXPECT_EQ(c->cbSex->currentIndex(), 1);
  EXPECT_EQ(c->edHeight->text(), "165");
  QTest::mouseClick(f.btnOk, Qt::LeftButton);
  ASSERT_EQ(f.result(), QDialog::Accepted);
  EXPECT_NE(c->GetExamID(), oldExam);
  EXPECT_FALSE(c->PacientCreated()) << "a returning patient is not the card's to remove";
  EXPECT_EQ(Count("PACIENT"), 1);
  EXPECT_EQ(Count("EXAMEN"), 2);
  // The new examination takes height, weight, type and a threshold from the patient's last one,
  // though only the name was chosen.
  const TDbValues e = Query("select HEIGHT, WEIGHT, ETYPE, SUB_MAX_CHSS from EXAMEN where ID = ?", {c->GetExamID()});
  EXPECT_EQ(e[0].AsInteger(), 165);
  EXPECT_EQ(e[1].AsInteger(), 70);
  EXPECT_EQ(e[2].AsInteger(), 1);
  EXPECT_FALSE(e[3].IsNull());
}

TEST_F(PacientCard, EnterAndDownMoveToTheNextFieldUpToThePrevious) {
  TNewExamF f(0, -1);
  f.show();
  f.activateWindow();
  TPacientCardFrame* c = f.Card;
  c->edBirth->setFocus();
  QTest::keyClick(c->edBirth, Qt::Key_Return);
  // Enter on the birth field moves the focus to the sex box.
  EXPECT_EQ(f.focusWidget(), c->cbSex);
  QTest::keyClick(c->cbSex, Qt::Key_Down);
  EXPECT_EQ(f.focusWidget(), c->cbScheme);
  // Down moves the focus on without changing the sex, and Up moves back; none of these keys
  // accepts the dialog.
  EXPECT_EQ(c->cbSex->currentIndex(), 0) << "Down moves on, it does not change the sex";
  QTest::keyClick(c->cbScheme, Qt::Key_Up);
  EXPECT_EQ(f.focusWidget(), c->cbSex);
  EXPECT_NE(f.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace kv
