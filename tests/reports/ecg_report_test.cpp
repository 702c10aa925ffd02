// The report modules on real databases: the one-page ECG report of a stored examination, storing a
// printed report once, showing it again, the list of a period.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <cmath>

#include "../db/db_testing.h"
#include "../model/exam_building.h"
#include "../render/render_testing.h"
#include "dmDoctors.h"
#include "dmReports.h"
#include "report_testing.h"
#include "uEcgReportDM.h"
#include "uExamModel.h"
#include "uExamensReportDM.h"

namespace kv {
namespace {

using testing::AllText;
using testing::PageTexts;

// Stands for the windows: every print comes to the result given, previews print once.
class TFakePresenter : public IReportPresenter {
 public:
  TReportPrintResult Result{true, QStringLiteral("/tmp/x.pdf"), {}};
  int Prints = 0, Previews = 0;
  void Preview(const TPreparedReport&, const TReportShowOptions&,
               const std::function<void(const TReportPrintResult&)>& printed) override {
    ++Previews;
    if (Result.Printed) printed(Result);
  }
  TReportPrintResult Print(const TPreparedReport&, const TReportShowOptions&) override {
    ++Prints;
    return Result;
  }
};

class ReportModulesTest : public testing::TDbTest {
 protected:
  void SetUp() override {
    TDbTest::SetUp();
    SetReportPresenter(&FPresenter);
  }
  void TearDown() override {
    SetReportPresenter(nullptr);
    TDbTest::TearDown();
  }
  int32_t NewRestExam(const TSmintM& rec) {
    const int32_t id = testing::AddExam(0);
    testing::AddRecording(id, rec, EncodeDate(2026, 3, 2) + EncodeTime(10, 15, 0, 0), [](int) { return testing::TPieceOpts{}; });
    Db().ExecSQL("update PACIENT set PACIENT_NAME='Иванова Анна Петровна' where ID=(select REF_PACIENT from EXAMEN where ID=?)", {id});
    Db().ExecSQL("update EXAMEN set DATE_CREATE=? where ID=?", {EncodeDate(2026, 3, 2) + EncodeTime(10, 15, 0, 0), id});
    return id;
  }
  int64_t ReportRows() { return Query("select count(*) from REPORT")[0].AsInt64(); }
  TEcgReportArgs ArgsFor(int32_t examId, IPhoto photo) {
    TEcgReportArgs a;
    a.ExamId = examId;
    a.PacientId = Query("select REF_PACIENT from EXAMEN where ID=?", {examId})[0].AsInteger();
    a.StartPosition = 0;
    a.Photo = std::move(photo);
    return a;
  }
  // The first len samples of a stored examination, analysed.
  static IPhoto StoredPhoto(int32_t examId, int32_t len) {
    TExamModel model;
    model.SetIsLive(false);
    model.Init(examId);
    return model.CreatePhoto(0, len);
  }
  TFakePresenter FPresenter;
};

// A report of a stored resting examination: one A4 page with the patient, the report number and the
// measurements of lead II; printed twice it is stored once, and read back it is the same report.
TEST_F(ReportModulesTest, RestReportIsPrintedStoredOnceAndShownAgain) {
  const int32_t id = NewRestExam(testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 7500));
  TEcgReportDM dm;
  dm.Build(ArgsFor(id, StoredPhoto(id, 5000)));
  const TPreparedReport& report = dm.PreparedReport();
  ASSERT_EQ(report.PageCount(), 1);
  EXPECT_EQ(report.PageSizeMm, QSizeF(210, 297));
  const QString text = AllText(PageTexts(report, 0));
  EXPECT_TRUE(text.contains(QStringLiteral("Иванова Анна Петровна"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Отчет № %1").arg(dm.Ruid))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("02.03.2026 10:15"))) << text.toStdString();
  for (const char* name : {"LEN_QRS", "AMPL_R", "ChSS"}) {
    ASSERT_FALSE(dm.Variables.Value(name).empty()) << name;
    EXPECT_TRUE(text.contains(QString::fromStdString(dm.Variables.Value(name)))) << name;
  }
  EXPECT_EQ(dm.StripCount(), 3800);  // 190 mm at 25 mm/s

  EXPECT_TRUE(dm.ShowReport(true));
  EXPECT_TRUE(dm.ShowReport(true));
  EXPECT_EQ(FPresenter.Prints, 2);
  const TDbValues rows = Query("select ID, ETYPE, REF_PACIENT from REPORT");
  ASSERT_EQ(rows.size(), 3u);  // one row
  EXPECT_EQ(rows[1].AsInteger(), 0);
  EXPECT_EQ(rows[2].AsInteger(), dm.PacientId);
  const TPreparedReport back = TBaseReportDM::LoadReportFromDB(rows[0].AsInteger());
  EXPECT_EQ(back.Save(), report.Save());

  // Shown again and printed from the preview: nothing more is stored.
  TBaseReportDM::ShowReportFromDB(rows[0].AsInteger());
  EXPECT_EQ(FPresenter.Previews, 1);
  EXPECT_EQ(ReportRows(), 1);
}

// The program's title heads the resting report on one line inside the page's margins, also when
// the page is shown small on a screen.
TEST_F(ReportModulesTest, RestReportTitleIsOneLineInsideTheMargins) {
  const int32_t id = NewRestExam(testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 7500));
  TEcgReportDM dm;
  dm.Build(ArgsFor(id, StoredPhoto(id, 5000)));
  const TPreparedReport& report = dm.PreparedReport();
  std::vector<double> lines;
  for (const auto& t : PageTexts(report, 0)) {
    if (t.PosMm.y() > 14) continue;  // the title's line over the owner's name
    if (std::none_of(lines.begin(), lines.end(), [&](double y) { return std::fabs(y - t.PosMm.y()) < 0.01; }))
      lines.push_back(t.PosMm.y());
    EXPECT_LE(t.BoxMm.right(), 200 + 0.01) << t.Text.toStdString();
  }
  EXPECT_EQ(lines.size(), 1u);
  for (const double pxPerMm : {2.0, 5.0}) {
    const QImage img = report.PageImage(0, pxPerMm);
    const auto ink = testing::InkExtent(img, qRgb(255, 255, 255), QRect(0, 0, img.width(), qRound(13 * pxPerMm)));
    EXPECT_LE(ink.Right, qRound(200 * pxPerMm)) << pxPerMm;
  }
  testing::SaveScreenshot(report.PageImage(0, 5), "rest_report_page");
}

// The strip is at true size: spikes a second apart lie 25 mm apart on the page and 1 mV is 10 mm.
TEST_F(ReportModulesTest, StripIsTwentyFiveMillimetresASecondAndTenAMillivolt) {
  const int32_t id = NewRestExam(testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 2500));
  TSmintM spikes(kLeadCount12, TSmintV(5000, 0));
  const auto mv = static_cast<int16_t>(std::lround(1.0 / 0.00499));
  for (size_t i = 250; i < 5000; i += 500) spikes[0][i] = mv;
  IPhoto photo = TPhoto::Create();
  photo->InitNature(TEcgNature::Twelve());
  photo->InitByFilteredEcg(spikes);
  TEcgReportDM dm;
  dm.Build(ArgsFor(id, photo));
  const QImage page = dm.PreparedReport().PageImage(0, 10).convertToFormat(QImage::Format_Grayscale8);
  // Lead I's spikes are the black columns 10 mm tall: the millimetre lines are grey, the 5 mm lines
  // run the whole strip, letters are shorter.
  std::vector<int> xs, heights;
  for (int x = 0; x < page.width(); ++x) {
    int run = 0, best = 0;
    for (int y = 0; y < page.height(); ++y) {
      run = page.constScanLine(y)[x] < 100 ? run + 1 : 0;
      best = std::max(best, run);
    }
    if (best < 80 || best > 150) continue;
    if (xs.empty() || x > xs.back() + 5) {
      xs.push_back(x);
      heights.push_back(best);
    }
  }
  // The calibration pulse's two edges 1 mm apart, then the spikes of 0.5, 1.5 ... 7.5 s (190 mm
  // at 25 mm/s).
  ASSERT_EQ(xs.size(), 10u);
  EXPECT_NEAR(xs[1] - xs[0], 10, 2);
  for (size_t i = 3; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], 250, 2) << i;
  for (const int h : heights) EXPECT_NEAR(h, 100, 4);
}

TEST_F(ReportModulesTest, FailedOrCancelledPrintIsNotPrintedNorStored) {
  const int32_t id = NewRestExam(testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 2500));
  TEcgReportDM dm;
  dm.Build(ArgsFor(id, StoredPhoto(id, 2500)));
  FPresenter.Result = {false, {}, QStringLiteral("принтер недоступен")};
  EXPECT_THROW(
      try { dm.ShowReport(true); } catch (const EEcgReport& e) {
        EXPECT_STREQ(e.what(), "Отчет не напечатан: принтер недоступен");
        throw;
      },
      EEcgReport);
  FPresenter.Result = {};  // the print dialog cancelled
  EXPECT_FALSE(dm.ShowReport(true));
  EXPECT_FALSE(dm.Printed);
  EXPECT_EQ(ReportRows(), 0);
}

// A printed report the database refuses is not taken for stored: the print reports it, the report
// is not taken for printed and stored, and printing it again stores it.
TEST_F(ReportModulesTest, AReportTheDatabaseRefusesIsStoredByTheNextPrint) {
  const int32_t id = NewRestExam(testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 2500));
  TEcgReportDM dm;
  dm.Build(ArgsFor(id, StoredPhoto(id, 2500)));
  const int32_t pacient = dm.PacientId;
  dm.PacientId = pacient + 1000;  // no such patient: the row is refused
  EXPECT_THROW(
      try { dm.ShowReport(true); } catch (const EEcgReport& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Отчет напечатан, но не сохранен в базе данных")) << e.what();
        throw;
      },
      EEcgReport);
  EXPECT_TRUE(dm.Printed);
  EXPECT_EQ(ReportRows(), 0);
  dm.PacientId = pacient;  // the database takes it now
  EXPECT_TRUE(dm.ShowReport(true));
  EXPECT_EQ(ReportRows(), 1) << "printing again stores the report";
  EXPECT_TRUE(dm.ShowReport(true));
  EXPECT_EQ(ReportRows(), 1);
}

// Two stress tests of one patient whose reports are printed out of order: each finds its own
// report; a report stored before reports named their examination is placed by its date.
TEST_F(ReportModulesTest, EachExaminationFindsItsOwnStoredReport) {
  const int32_t a = testing::AddExam(1);
  const int32_t pacient = Query("select REF_PACIENT from EXAMEN where ID=?", {a})[0].AsInteger();
  const int32_t b = testing::AddExamFor(pacient, 1);
  const TDateTime hour = 1.0 / 24;
  const TDateTime now = Now();
  Db().ExecSQL("update EXAMEN set DATE_CREATE=? where ID=?", {now - 3 * hour, a});
  Db().ExecSQL("update EXAMEN set DATE_CREATE=? where ID=?", {now - 2 * hour, b});
  TPreparedReport page;
  {
    QPicture pic;
    QPainter p(&pic);
    p.drawLine(0, 0, 100, 100);
    p.end();
    page.Pages.push_back(pic);
  }
  const auto lastRow = [&] { return Query("select max(ID) from REPORT")[0].AsInteger(); };
  const auto print = [&](int32_t exam) {
    TBaseReportDM dm;
    dm.ExamId = exam;
    dm.PacientId = pacient;
    dm.EType = 1;
    dm.Ruid = 7;
    dm.SetPreparedReport(page);
    dm.ReportPrinted();
    return lastRow();
  };
  const int32_t ra = print(a);  // A's report printed after B was made
  EXPECT_EQ(TBaseReportDM::FindStoredReport(a), ra);
  EXPECT_EQ(TBaseReportDM::FindStoredReport(b), std::nullopt) << "B shows A's report";
  const int32_t rb = print(b);
  // A third examination, and a report stored before reports named their examination, printed in
  // its time.
  const int32_t c = testing::AddExamFor(pacient, 1);
  Db().ExecSQL("update EXAMEN set DATE_CREATE=? where ID=?", {now - hour, c});
  const QByteArray old = page.Save();
  TReportDM::Save(TEntityReport(pacient, 1, std::string(old.constData(), static_cast<size_t>(old.size()))));
  const int32_t rc = lastRow();
  EXPECT_EQ(TBaseReportDM::FindStoredReport(a), ra);
  EXPECT_EQ(TBaseReportDM::FindStoredReport(b), rb);
  EXPECT_EQ(TBaseReportDM::FindStoredReport(c), rc);
  // What is read back is the report printed.
  EXPECT_EQ(TBaseReportDM::LoadReportFromDB(ra).ExamId, a);
  EXPECT_EQ(TBaseReportDM::LoadReportFromDB(rc).ExamId, -1);
}

TEST_F(ReportModulesTest, MissingExaminationTemplateOrStoredReportGiveClearErrors) {
  const auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EEcgReport& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  TEcgReportDM dm;
  TEcgReportArgs a;
  a.ExamId = 999;
  a.Photo = TPhoto::Create();
  a.Photo->InitByFilteredEcg(TSmintM(kLeadCount12, TSmintV(600, 0)));
  EXPECT_EQ(message([&] { dm.Build(a); }), "Обследование ID [999] не найдено в базе данных");
  EXPECT_EQ(message([] { TBaseReportDM().LoadReport("Нет.frf"); }),
            "ОШИБКА!  Не найден шаблон отчета [" + TBaseReportDM::TemplateFolder() + "Нет.frf]");

  EXPECT_EQ(message([] { TBaseReportDM::LoadReportFromDB(77); }), "Отчет БД ID [77] не найден или пуст");
  const int32_t pacient = Db().GetGenID("GEN_PACIENT");
  Db().ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (?, 'П')", {pacient});
  const int32_t bad = TReportDM::Save(TEntityReport(pacient, 0, "KVREP but not a report"));
  EXPECT_EQ(message([&] { TBaseReportDM::LoadReportFromDB(bad); }).rfind("Отчет БД ID [" + std::to_string(bad) + "] не удается прочитать: ", 0), 0u);
}

// The examination's card as the report's variables.
TEST_F(ReportModulesTest, CardVariables) {
  struct TCase {
    int Height, Weight;
    bool Second, Urgent;
    const char *HeightWeight, *ExtParams;
    bool HasBmi;
  };
  const TCase cases[] = {
      {170, 0, true, false, "170/0", "Повторно", true},
      {0, 0, false, false, "", "", false},
      {180, 81, true, true, "180/81 (ИМТ - 25)", "Повторно/Срочно", true},
  };
  const int32_t id = NewRestExam(testing::Tile(testing::ReadCsv12(testing::LudbRecording()), 2500));
  for (const TCase& c : cases) {
    Db().ExecSQL("update EXAMEN set HEIGHT=?, WEIGHT=?, IS_SECOND=?, IS_URGENT=? where ID=?",
                 {c.Height, c.Weight, c.Second ? 1 : 0, c.Urgent ? 1 : 0, id});
    TBaseReportDM dm;
    dm.ExamId = id;
    dm.PrepareRepDataList();
    EXPECT_EQ(dm.Variables.Value("HEIGHT_WEIGHT"), c.HeightWeight) << c.Height << "/" << c.Weight;
    EXPECT_EQ(dm.Variables.Value("EXT_PARAMS"), c.ExtParams);
    EXPECT_EQ(dm.Variables.Has("BMI"), c.HasBmi);
    EXPECT_EQ(dm.Variables.Value("HEIGHT"), c.Height ? std::to_string(c.Height) : "");
    EXPECT_GT(dm.Ruid, 0);
  }
  EXPECT_EQ(FormatEcgTime(-75), "-01:15");
  EXPECT_EQ(FormatEcgTime(3725), "62:05");
}

// The list of a period takes the whole last day and examinations without a doctor.
TEST_F(ReportModulesTest, PeriodListsLastDayAndExaminationsWithoutDoctor) {
  const auto addAt = [&](TDateTime when, const char* name, bool doctor) {
    const int32_t id = testing::AddExam(0);
    Db().ExecSQL("update EXAMEN set DATE_CREATE=? where ID=?", {when, id});
    Db().ExecSQL("update PACIENT set PACIENT_NAME=? where ID=(select REF_PACIENT from EXAMEN where ID=?)", {name, id});
    // The card leaves the doctor empty: a doctor row without a name.
    if (!doctor) Db().ExecSQL("update EXAMEN set REF_DOCTOR=? where ID=?", {TDoctorDM().SureDocExists(""), id});
  };
  addAt(EncodeDate(2026, 11, 30) + EncodeTime(23, 0, 0, 0), "До периода", true);
  addAt(EncodeDate(2026, 12, 1) + EncodeTime(0, 0, 0, 0), "Первый день", true);
  addAt(EncodeDate(2026, 12, 10) + EncodeTime(23, 59, 0, 0), "Последний день", true);
  addAt(EncodeDate(2026, 12, 5) + EncodeTime(9, 0, 0, 0), "Без врача", false);
  addAt(EncodeDate(2026, 12, 11), "После периода", true);
  Db().GetFIBDatabase().DefaultTransaction().Commit();

  TExamensReportDM dm;
  dm.Build(QDate(2026, 12, 1), QDate(2026, 12, 10));
  const QString text = AllText(PageTexts(dm.Report().PreparedReport(), 0));
  for (const char* name : {"Первый день", "Последний день", "Без врача", "10.12.2026 23:59"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name << ": " << text.toStdString();
  for (const char* name : {"До периода", "После периода"}) EXPECT_FALSE(text.contains(QString::fromUtf8(name))) << name;
  EXPECT_TRUE(text.contains(QStringLiteral("с 01.12.2026 по 10.12.2026"))) << text.toStdString();
  EXPECT_EQ(dm.Variables().Value("EXAM_COUNT"), "3");
  EXPECT_THROW(dm.Build(QDate(2026, 12, 10), QDate(2026, 12, 1)), EEcgReport);
}

}  // namespace
}  // namespace kv
