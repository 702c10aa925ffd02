// The catalog on a large database: 10,000 patients with 30,000 examinations (each with an ECG
// record) in a real embedded database built once for the run. Measured: opening the window until
// its first screen is drawn, a name filter from the moment its delay has passed until the list is
// drawn again, changing tabs, and landing on a patient far down the whole list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <chrono>
#include <memory>

#include "../../utils/kv_tempdir_testing.h"
#include "../measure_testing.h"
#include "dmPacients.h"
#include "fCatalog.h"
#include "fCatalogModels.h"
#include "fbClient.h"
#include "fbStatement.h"
#include "frmCatalogFilter.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_cp1251.h"
#include "kv_format.h"
#include "uDataSetModel.h"

namespace kv {
namespace {

constexpr int kPacients = 10000;
constexpr int kExamsPerPacient = 3;

const char* const kSurnames[] = {
    "Иванов",   "Петров",  "Сидоров",  "Смирнов",  "Кузнецов",    "Попов",      "Васильев",  "Соколов",
    "Михайлов", "Новиков", "Фёдоров",  "Морозов",  "Волков",      "Алексеев",   "Лебедев",   "Семёнов",
    "Егоров",   "Павлов",  "Козлов",   "Степанов", "Николаев",    "Орлов",      "Андреев",   "Макаров",
    "Никитин",  "Захаров", "Зайцев",   "Соловьёв", "Борисов",     "Яковлев",    "Григорьев", "Романов",
    "Воробьёв", "Сергеев", "Кузьмин",  "Фролов",   "Александров", "Дмитриев",   "Королёв",   "Гусев",
    "Киселёв",  "Ильин",   "Максимов", "Поляков",  "Сорокин",     "Виноградов", "Ковалёв",   "Белов",
    "Медведев", "Антонов"};
const char* const kNames[] = {"Иван",    "Пётр",   "Сергей",  "Андрей",   "Алексей",
                              "Дмитрий", "Михаил", "Николай", "Владимир", "Юрий"};

// The database of the run and the main thread's connection on it.
struct TBigDb {
  testing::TTempDir Dir;
  std::unique_ptr<TKVConfig> Config;
  TBigDb() {
    Config = std::make_unique<TKVConfig>(Dir.File("kalvo.ini"));
    gKVConfig = Config.get();
    Fill(testing::ConnectNewDatabase(Dir.File("big.fdb")));
  }
  ~TBigDb() {
    TKvDb::DestroyThreadConn();
    gKVConfig = nullptr;
  }
  static void Fill(TKvDb& db) {
    const auto start = std::chrono::steady_clock::now();
    TFbDatabase& fb = db.GetFIBDatabase();
    TFbTransaction& tr = fb.DefaultTransaction();
    tr.SureStarted();
    db.ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Доктор Н.Н.')");
    TFbStatement pac(fb, tr), exam(fb, tr), ecg(fb, tr);
    pac.SetSQL(
        "insert into PACIENT (ID, DATE_CREATE, IS_FEMAIL, PACIENT_NAME, PACIENT_NAME_UPPER, DATE_BIRDTH) "
        "values (?, ?, "
        "?, ?, ?, ?)");
    exam.SetSQL(
        "insert into EXAMEN (ID, DATE_CREATE, LOCKED, ETYPE, NEHB_MODE, HEIGHT, WEIGHT, SUB_MAX_CHSS, "
        "ADDRESS, DIAGNOSE, "
        "REF_DOCTOR, REF_PACIENT) values (?, ?, ?, ?, 0, 170, 75, 140, ?, ?, 1, ?)");
    ecg.SetSQL("insert into ECG_DATA (ID, BEG_TIME, END_TIME, REF_EXAMEN) values (?, ?, ?, ?)");
    const TDateTime now = Now();
    int examId = 0;
    for (int i = 1; i <= kPacients; ++i) {
      const std::string name = Format("%s %s %05d", kSurnames[i % 50], kNames[(i / 50) % 10], i);
      pac.Execute({i, now - 3000 + i * 0.3, i % 2, name, UpperText(name), Format("%d", 1930 + i % 70)});
      for (int k = 0; k < kExamsPerPacient; ++k) {
        ++examId;
        // Spread over eight years back from today, a few of them today.
        const TDateTime at = now - (examId * 97 % 2920) - 0.001;
        exam.Execute({examId, at, examId % 7 == 0 ? 1 : 0, examId % 3 == 0 ? 1 : 0,
                      Format("ул. Садовая, %d", i % 300),
                      examId % 5 == 0 ? "ИБС. Стенокардия напряжения" : "Норма", i});
        ecg.Execute({examId, at, at + 10 / 86400.0, examId});
      }
    }
    tr.Commit();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "database: %d patients, %d examinations, built in %.1f s\n", kPacients, examId, s);
  }
};

std::unique_ptr<TBigDb>& BigDb() {
  static std::unique_ptr<TBigDb> db;
  return db;
}

TBigDb& Big() {
  if (!BigDb()) BigDb() = std::make_unique<TBigDb>();
  return *BigDb();
}

void Draw() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Creating the window, filling it ("Весь каталог", the first patient's examinations, reports and
// card) and drawing its first screen.
void BM_CatalogOpen(benchmark::State& state) {
  Big();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto f = std::make_unique<TCatalogF>();
    f->PrepareGUI();
    f->show();
    Draw();
    state.SetIterationTime(Seconds(t0));
    state.counters["patients_read"] = f->PacientModel()->rowCount();
    f->UnprepareGUI();
    f.reset();
    Draw();
  }
}
BENCHMARK(BM_CatalogOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// The filter tab's refresh once the delay after the last key has passed, until the list is drawn.
void BM_CatalogNameFilter(benchmark::State& state) {
  Big();
  // A surname shared by a fiftieth of the patients, or one patient's whole name, typed in lower case.
  const QString text =
      state.range(0) == 0 ? QStringLiteral("соколов") : QStringLiteral("соколов николай 00357");
  TCatalogF f;
  f.show();
  f.PrepareGUI();
  f.pcPacients->setCurrentIndex(TCatalogF::tabFilter);
  Draw();
  int listed = 0;
  for (auto _ : state) {
    f.frFilter->edText->setText(text);
    f.frFilter->RebuildFilter();
    const auto t0 = std::chrono::steady_clock::now();
    emit f.frFilter->RefreshRequested();
    Draw();
    state.SetIterationTime(Seconds(t0));
    listed = f.PacientModel()->rowCount();
    f.frFilter->edText->clear();
  }
  state.counters["rows_read"] = listed;
  f.UnprepareGUI();
}
BENCHMARK(BM_CatalogNameFilter)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// A change of tab: every tab's refresh in turn (the period tabs look through every examination).
void BM_CatalogTabChange(benchmark::State& state) {
  Big();
  TCatalogF f;
  f.show();
  f.PrepareGUI();
  Draw();
  const int tab = static_cast<int>(state.range(0));
  for (auto _ : state) {
    f.pcPacients->setCurrentIndex(TCatalogF::tabAll);
    Draw();
    const auto t0 = std::chrono::steady_clock::now();
    f.pcPacients->setCurrentIndex(tab);
    Draw();
    state.SetIterationTime(Seconds(t0));
  }
  f.UnprepareGUI();
}
BENCHMARK(BM_CatalogTabChange)
    ->Arg(TCatalogF::tabYear)
    ->Arg(TCatalogF::tabToday)
    ->Arg(TCatalogF::tabFilter)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// A refresh that returns to a patient near the end of the whole list (after viewing an
// examination of theirs): the list is read on as far as that patient.
void BM_CatalogRefreshOnLastPatient(benchmark::State& state) {
  Big();
  TCatalogF f;
  f.show();
  f.PrepareGUI();
  QTableView* grid = f.gridPacients;
  while (grid->model()->canFetchMore({})) grid->model()->fetchMore({});
  f.SelectPacientRow(grid->model()->rowCount() - 2);
  Draw();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    f.UnprepareGUI();
    f.PrepareGUI();
    Draw();
    state.SetIterationTime(Seconds(t0));
  }
  state.counters["rows_read"] = f.PacientModel()->rowCount();
  f.UnprepareGUI();
}
BENCHMARK(BM_CatalogRefreshOnLastPatient)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// For comparison: the whole patient list read into a grid model at once (every row, as a dataset
// reads them), which the lazily read list avoids.
void BM_EveryPatientReadAtOnce(benchmark::State& state) {
  Big();
  for (auto _ : state) {
    TPacientsDM dm;
    dm.InitByAll();
    TDataSetModel model(dm.DS(), {{"№ п.п.", "ID", {}},
                                  {"Ф.И.О. пациента", "PACIENT_NAME", {}},
                                  {"Дата рождения", "DATE_BIRDTH", {}}});
    model.Reload();
    state.counters["rows_read"] = model.rowCount();
  }
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().Commit();
}
BENCHMARK(BM_EveryPatientReadAtOnce)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kv::BigDb().reset();
  kv::fb::Shutdown();
  return 0;
}
