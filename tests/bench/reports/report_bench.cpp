// The reports: a one-page resting ECG report of a stored examination to PDF (from opening the
// examination), and a stored report read back and replayed to PDF and to a preview image.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <filesystem>

#include "../../model/exam_building.h"
#include "dmReports.h"
#include "fbClient.h"
#include "kv_config.h"
#include "uEcgReportDM.h"
#include "uExamModel.h"

namespace {

using namespace kv;

// A database with a 15-s resting examination of the shared LUDB recording, and its report stored.
struct TBenchDb {
  TBenchDb() {
    const auto dir = std::filesystem::temp_directory_path() / "kalvo-report-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Pdf = (dir / "out.pdf").string();
    Config = std::make_unique<TKVConfig>((dir / "kalvo.ini").string());
    gKVConfig = Config.get();
    const std::string file = (dir / "bench.fdb").string();
    TKvDb::CreateDatabase(file);
    TKvDb& db = TKvDb::CreateThreadConn();
    db.ConnString().SetSerializedConnString("Location=" + file);
    db.Connect();
    const TSmintM ludb = testing::ReadCsv12(KALVO_TEST_DATA "/../analysis/data/1.csv");
    Exam = testing::AddExam(0);
    testing::AddRecording(Exam, testing::Tile(ludb, 7500), EncodeDate(2026, 3, 1), [](int) { return testing::TPieceOpts{}; });
    db.GetFIBDatabase().DefaultTransaction().Commit();
    TEcgReportDM dm;
    dm.Build(Args());
    dm.ReportPrinted();
    TReportDM reports;
    reports.InitForPacient(dm.PacientId);
    Stored = reports.DS().Value("ID").AsInteger();
  }
  TEcgReportArgs Args() {
    Model = std::make_unique<TExamModel>();
    Model->SetIsLive(false);
    Model->Init(Exam);
    TEcgReportArgs a;
    a.ExamId = Exam;
    a.PacientId = Model->GetExam()->PacientId;
    a.StartPosition = 0;
    a.Photo = Model->CreatePhoto(0, 5000);
    return a;
  }
  std::unique_ptr<TKVConfig> Config;
  std::unique_ptr<TExamModel> Model;
  std::string Pdf;
  int32_t Exam = -1, Stored = -1;
};

TBenchDb& Db() {
  static TBenchDb db;
  return db;
}

void BM_RestReportToPdf(benchmark::State& state) {
  TBenchDb& db = Db();
  for (auto _ : state) {
    TEcgReportDM dm;
    dm.Build(db.Args());
    dm.PreparedReport().WritePdf(QString::fromStdString(db.Pdf));
  }
}
BENCHMARK(BM_RestReportToPdf)->Unit(benchmark::kMillisecond);

void BM_StoredReportToPdf(benchmark::State& state) {
  TBenchDb& db = Db();
  for (auto _ : state) TBaseReportDM::LoadReportFromDB(db.Stored).WritePdf(QString::fromStdString(db.Pdf));
}
BENCHMARK(BM_StoredReportToPdf)->Unit(benchmark::kMillisecond);

// The page as the preview shows it at 100 % on a 96-dpi screen.
void BM_StoredReportToPreviewImage(benchmark::State& state) {
  TBenchDb& db = Db();
  for (auto _ : state) benchmark::DoNotOptimize(TBaseReportDM::LoadReportFromDB(db.Stored).PageImage(0, 96 / 25.4));
}
BENCHMARK(BM_StoredReportToPreviewImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (TKvDb::SearchThreadConn(false) != nullptr) TKvDb::DestroyThreadConn();
  kv::fb::Shutdown();
  return 0;
}
