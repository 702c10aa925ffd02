// Export and import on a worker thread with its own connection: the same package as on the main
// thread, packages stored in order into the main connection's database, a bad package stopping the
// run with the ones before it kept, and a cancel honoured between packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <exception>
#include <fstream>
#include <thread>

#include "../db/db_testing.h"
#include "dmEcgData.h"
#include "dmExam.h"
#include "dmPacients.h"
#include "uDataExport.h"
#include "uExchangeAside.h"
#include "uExchangePackage.h"

namespace kv {
namespace {

// Fixture on the database test base: MakeExam stores one patient with one examination and one ECG
// record, and OnWorker runs a call on a separate thread so the aside entry points are exercised
// away from the test's own thread.
class TExchangeAsideTest : public testing::TDbTest {
 protected:
  int32_t MakeExam(const std::string& name) {
    // Every examination made here starts at 2024-05-06 07:08:09, so package file names made from
    // them differ only in the patient part.
    const int32_t pacient = TPacientsDM().AppendNewPacient(false, name, "1950", EncodeDate(2020, 1, 2));
    TEntityExam e;
    e.PacientId = pacient;
    e.DateCreate = EncodeDate(2024, 5, 6) + EncodeTime(7, 8, 9, 0);
    e.DoctorName = "Врач";
    e.Diagnose = "ИБС";
    const int32_t exam = TExamDM::AppendNewExam(e);
    TEntityEcgData r;
    r.ExamId = exam;
    r.BegTime = e.DateCreate;
    // The record lasts one second, since dates are in days: 1 / 86400 of a day.
    r.EndTime = e.DateCreate + 1 / 86400.0;
    // Twelve leads of 50 samples, every sample 7.
    r.Ecg.assign(12, TSmintV(50, 7));
    TEcgDataDM::AddOrUpdate(r);
    // Committed here so the rows are no longer in an open transaction when another thread's
    // connection looks for them.
    Db().GetFIBDatabase().DefaultTransaction().CommitRetaining();
    return exam;
  }
  // Runs f on a thread of its own; its failure is rethrown here.
  static void OnWorker(const std::function<void()>& f) {
    // Filled by the worker and read after the join, so a failure such as EAbort reaches
    // EXPECT_THROW on this thread.
    std::exception_ptr error;
    std::thread t([&] {
      try {
        f();
      } catch (...) {
        error = std::current_exception();
      }
    });
    // The join must come before the rethrow: the lambda captures error and f by reference, so the
    // thread must be finished before error is read.
    t.join();
    if (error) std::rethrow_exception(error);
  }
};

TEST_F(TExchangeAsideTest, ExportAsideWritesTheSamePackageAsTheMainThread) {
  const int32_t exam = MakeExam("Петров Пётр");
  TDataExport main;
  main.Hospital = "Больница";
  main.Execute(exam, FDir.File("main.zip"));
  OnWorker([&] { TExchangeAside::Export(exam, FDir.File("aside.zip"), "Больница"); });
  const TPackageEntries a = ReadPackageFile(FDir.File("main.zip")),
                        b = ReadPackageFile(FDir.File("aside.zip"));
  // Compares entry names and contents, not the archive bytes.
  EXPECT_EQ(a, b);
  // Without this, two empty packages would pass the equality above.
  EXPECT_FALSE(a.empty());
}

TEST_F(TExchangeAsideTest, ExportAllAsideWritesEveryExaminationAndStopsBetweenPackagesWhenAsked) {
  MakeExam("Первый");
  MakeExam("Второй");
  const std::string all = FDir.File("all"), part = FDir.File("part");
  std::filesystem::create_directories(all);
  std::filesystem::create_directories(part);
  auto packages = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };

  std::atomic<bool> cancel{false};
  std::vector<std::pair<int, int>> steps;
  int n = 0;
  OnWorker([&] {
    // The callback gets the package number and the total; with two examinations it is called as
    // (1, 2) and then (2, 2).
    n = TExchangeAside::ExportAll(all, "Больница", cancel, [&](int k, int total) { steps.emplace_back(k, total); });
  });
  EXPECT_EQ(n, 2);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}), steps);
  // Each file is named by patient and start stamp; the sort puts the "Второй" name first because
  // its first letter comes before that of "Первый".
  EXPECT_EQ(packages(all), (std::vector<std::string>{"Второй 20240506-070809.zip", "Первый 20240506-070809.zip"}));

  // The user's cancel, come while the first package is written: the second is not begun.
  EXPECT_THROW(OnWorker([&] {
    // The callback sets cancel while the first package is being written; the second package is
    // never begun and ExportAll throws EAbort.
    TExchangeAside::ExportAll(part, "Больница", cancel, [&](int, int) { cancel = true; });
  }),
               EAbort);
  EXPECT_EQ(packages(part).size(), 1u);
}

TEST_F(TExchangeAsideTest, ImportAsideStoresInOrderStopsAtABadPackageAndHonoursCancel) {
  const std::string first = FDir.File("1.zip"), second = FDir.File("2.zip"), bad = FDir.File("bad.zip");
  TDataExport().Execute(MakeExam("Первый"), first);
  TDataExport().Execute(MakeExam("Второй"), second);
  // A plain text file, not a zip archive, so reading it as a package fails.
  std::ofstream(bad) << "not a package";
  // Imports from here on go to a fresh, empty database.
  SwitchTo(NewDb("second.fdb"));

  // Cancel set before the run: not even the first package is stored.
  std::atomic<bool> cancel{true};
  std::vector<int32_t> pacients;
  std::string failed;
  OnWorker([&] { TExchangeAside::Import({first}, cancel, {}, pacients, failed); });
  EXPECT_TRUE(pacients.empty());
  EXPECT_EQ(Count("EXAMEN"), 0);

  cancel = false;
  std::vector<std::pair<int, int>> steps;
  // The run stops at the bad third file, so the fourth file (a repeat of the first) is never
  // reached; the progress callback is still called for the bad file.
  EXPECT_ANY_THROW(OnWorker([&] {
    TExchangeAside::Import(
        {first, second, bad, first}, cancel, [&](int k, int n) { steps.emplace_back(k, n); }, pacients,
        failed);
  }));
  // Only the two packages stored before the bad one add patients, and pacients keeps their order.
  ASSERT_EQ(pacients.size(), 2u);
  EXPECT_EQ(failed, bad);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}}), steps);
  EXPECT_EQ(Query("select PACIENT_NAME from PACIENT where ID = ?", {pacients[1]}).at(0).AsString(), "Второй");
  EXPECT_EQ(Count("EXAMEN"), 2);
  EXPECT_EQ(Count("ECG_DATA"), 2);
}

TEST_F(TExchangeAsideTest, AnExaminationAlreadyPresentIsRecognisedByPatientStartAndEcgLength) {
  const int32_t exam = MakeExam("Петров Пётр");
  const int32_t other = MakeExam("Сидоров Иван");
  const std::string zip = FDir.File("exam.zip"), otherZip = FDir.File("other.zip");
  TDataExport().Execute(exam, zip);
  TDataExport().Execute(other, otherZip);
  auto present = [&](const std::vector<std::string>& files) {
    std::vector<TPresentExam> found;
    std::string failed;
    // Each file gives one TPresentExam; its ExamId is -1 when the examination is not in the
    // current database.
    OnWorker([&] { found = TExchangeAside::FindPresent(files, {}, failed); });
    EXPECT_EQ(failed, "");
    std::vector<int32_t> ids;
    for (const TPresentExam& p : found) ids.push_back(p.ExamId);
    return ids;
  };
  // On the workstation it came from: the original itself.
  EXPECT_EQ(present({zip, otherZip}), (std::vector<int32_t>{exam, other}));
  std::vector<TPresentExam> found;
  std::string failed;
  OnWorker([&] { found = TExchangeAside::FindPresent({zip}, {}, failed); });
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].PacientName, "Петров Пётр");
  // Within 1e-6 of a day, about 0.09 s.
  EXPECT_NEAR(found[0].DateCreate, EncodeDate(2024, 5, 6) + EncodeTime(7, 8, 9, 0), 1e-6);

  // Elsewhere: nothing, then the copy an import made (a millisecond later); new patients counted.
  SwitchTo(NewDb("second.fdb"));
  EXPECT_EQ(present({zip}), std::vector<int32_t>{-1});
  std::vector<int32_t> pacients;
  int created = 0;
  const std::atomic<bool> cancel{false};
  // created counts the patients that the import had to add.
  OnWorker([&] { TExchangeAside::Import({zip, otherZip}, cancel, {}, pacients, failed, &created); });
  EXPECT_EQ(created, 2);
  const int32_t copy = Query("select E.ID from EXAMEN E join PACIENT P on P.ID = E.REF_PACIENT "
                             "where P.PACIENT_NAME = ?",
                             {std::string("Петров Пётр")})
                           .at(0)
                           .AsInteger();
  // The imported copy is found even though its start was stored a millisecond after the package's.
  EXPECT_EQ(present({zip, otherZip}).at(0), copy);
  OnWorker([&] { TExchangeAside::Import({zip}, cancel, {}, pacients, failed, &created); });
  // The second import finds the patient already stored, so created stays at 2.
  EXPECT_EQ(created, 2) << "the patient was there already";

  // The same patient and start with another ECG length is another examination.
  Db().ExecSQL("delete from ECG_DATA");
  Db().GetFIBDatabase().DefaultTransaction().CommitRetaining();
  EXPECT_EQ(present({zip}), std::vector<int32_t>{-1});

  // A file that is no package names itself.
  const std::string bad = FDir.Write("bad.zip", "not a package");
  // The good file is checked first; the bad one makes FindPresent throw and is reported in failed.
  EXPECT_ANY_THROW(OnWorker([&] { TExchangeAside::FindPresent({zip, bad}, {}, failed); }));
  EXPECT_EQ(failed, bad);
}

}  // namespace
}  // namespace kv
