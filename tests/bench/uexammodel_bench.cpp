// The examination model on stored examinations: opening a 30-minute stress test to its first
// screen, storing its stage results (what every pass of the report wizard does), and the rhythm
// pass over one hour of ECG. The databases are written once per run.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "../model/exam_building.h"
#include "kv_config.h"
#include "uExamModel.h"

namespace {

using namespace kv;

// One database with a 30-minute stress examination (ID 1: 3 min rest, then 25 W more every 3 min)
// and a one-hour resting examination (ID 2), made from the shared LUDB recording.
struct TBenchDb {
  TBenchDb() {
    const auto dir = std::filesystem::temp_directory_path() / "kalvo-exammodel-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Config = std::make_unique<TKVConfig>((dir / "kalvo.ini").string());
    gKVConfig = Config.get();
    const std::string file = (dir / "bench.fdb").string();
    TKvDb::CreateDatabase(file);
    TKvDb& db = TKvDb::CreateThreadConn();
    db.ConnString().SetSerializedConnString("Location=" + file);
    db.Connect();
    const TSmintM ludb = testing::ReadCsv12(KALVO_TEST_DATA "/../analysis/data/1.csv");
    const TDateTime start = EncodeDate(2024, 3, 1);
    const int32_t stress = testing::AddExam(1);
    testing::AddRecording(stress, testing::Tile(ludb, 30 * 60 * 500), start,
                          [](int i) { return testing::TPieceOpts{(i / 36) * 25}; });
    const int32_t rest = testing::AddExam(0);
    testing::AddRecording(rest, testing::Tile(ludb, 60 * 60 * 500), start, [](int) { return testing::TPieceOpts{}; });
    db.GetFIBDatabase().DefaultTransaction().Commit();
  }
  std::unique_ptr<TKVConfig> Config;
};

TBenchDb& Db() {
  static TBenchDb db;
  return db;
}

void BM_OpenStressExamToFirstScreen(benchmark::State& state) {
  Db();
  for (auto _ : state) {
    TExamModel model;
    model.SetIsLive(false);
    model.Init(1);
    model.GetGUIModel().SetVisibleEcgLen(2500);
    model.SureEcgLoaded(0, 2499);
    benchmark::DoNotOptimize(model.GetInitPhoto());
    benchmark::DoNotOptimize(model.GetCurrPhoto());
  }
}
BENCHMARK(BM_OpenStressExamToFirstScreen)->Unit(benchmark::kMillisecond);

// Storing the stage results: the first time every stage is written, later only the changed ones.
void PrepareStages(TExamModel& model) {
  model.SetIsLive(false);
  model.Init(1);
  model.SureReportPhotosLoaded();
  for (int i = 0; i < model.GetReportPhotos().Count(); ++i) model.GetReportPhotos()[i]->Calculate();
}

void BM_SaveStressStagesFirst(benchmark::State& state) {
  Db();
  for (auto _ : state) {
    state.PauseTiming();
    TExamModel model;
    PrepareStages(model);
    state.ResumeTiming();
    model.Save();
    state.counters["stages"] = model.GetReportPhotos().Count();
  }
}
BENCHMARK(BM_SaveStressStagesFirst)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveStressStagesUnchanged(benchmark::State& state) {
  Db();
  TExamModel model;
  PrepareStages(model);
  model.Save();
  for (auto _ : state) model.Save();
}
BENCHMARK(BM_SaveStressStagesUnchanged)->Unit(benchmark::kMillisecond);

void BM_RhythmPassOneHour(benchmark::State& state) {
  Db();
  for (auto _ : state) {
    state.PauseTiming();
    TExamModel model;
    model.SetIsLive(false);
    model.Init(2);
    state.ResumeTiming();
    model.AnalyseRhythms();
    state.counters["rhythms"] = static_cast<double>(model.GetRhythms().size());
  }
}
BENCHMARK(BM_RhythmPassOneHour)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
