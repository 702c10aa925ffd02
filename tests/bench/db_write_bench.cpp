// One hour of a stress examination written to a real embedded database: 1440 ECG pieces of
// 2500 samples (5 s) of the eight stored leads, compressed at the default level, each with its
// one-lead preview, one record and one commit-retaining per piece as a recording writes them.
// A recording needs one piece per 5 s; the counter shows how many pieces per second are written.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "dbBaseDSetDM.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_datetime.h"
#include "kv_smintmatrix.h"
#include "kv_utils.h"

namespace {

class TEcgWriteDM : public kv::TBaseDSetDM {
 public:
  TEcgWriteDM() { GeneratorName = "GEN_ECG_DATA"; }
  void MakeDSetEditable() override {
    DS().InsertSQL =
        " insert into ECG_DATA    (ID, BEG_TIME, END_TIME,  POWER, PRESSURE_A, PRESSURE_B, ECG_BLOB, "
        "ECG_PREVIEW, CHSS_BLOB, CUSTOM_CHSS_BLOB, RECOGN_DATA, REF_EXAMEN) values    (:ID, :BEG_TIME, "
        ":END_TIME, :POWER, :PRESSURE_A, :PRESSURE_B, :ECG_BLOB, :ECG_PREVIEW, :CHSS_BLOB, "
        ":CUSTOM_CHSS_BLOB, :RECOGN_DATA, :REF_EXAMEN)";
  }
};

// 12 leads of real ECG (the QT Database excerpt of tests/data), 7500 samples.
const kv::TSmintM& Record() {
  static const kv::TSmintM rec = [] {
    kv::TSmintM m = kv::ReadCSV(std::string(KALVO_TEST_DATA) + "/qtdb_sel100_7500.csv", false);
    if (m.size() != 12 || m[0].size() != 7500) throw std::runtime_error("unexpected benchmark record");
    return m;
  }();
  return rec;
}

kv::TSmintM Piece(int n) {
  const int start = (n * 613) % 5000;
  kv::TSmintM m(12);
  for (size_t l = 0; l < 12; ++l) m[l].assign(Record()[l].begin() + start, Record()[l].begin() + start + 2500);
  return m;
}

void BM_WriteOneHourOfEcg(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kalvo_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  kv::TKVConfig config((dir / "kalvo.ini").string());
  kv::gKVConfig = &config;
  const std::string file = (dir / "bench.fdb").string();
  kv::TKvDb::CreateDatabase(file);
  kv::TKvDb& db = kv::TKvDb::CreateThreadConn();
  db.ConnString().SetSerializedConnString("Location=" + file);
  if (!db.Open()) throw std::runtime_error("no database");
  db.ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (1, 'Нагрузка')");
  db.ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Врач')");
  db.ExecSQL("insert into EXAMEN (ID, ETYPE, REF_DOCTOR, REF_PACIENT) values (1, 1, 1, 1)");

  constexpr int kPieces = 1440;
  std::vector<kv::TSmintM> pieces;
  for (int i = 0; i < 16; ++i) pieces.push_back(Piece(i));
  int64_t written = 0;
  for (auto _ : state) {
    TEcgWriteDM dm;
    dm.Init("select * from ECG_DATA where ID = :ID", {-1});
    const kv::TDateTime start = kv::Now();
    for (int i = 0; i < kPieces; ++i) {
      const kv::TSmintM& ecg = pieces[static_cast<size_t>(i) % pieces.size()];
      kv::TSmintM preview(12);
      preview[1] = ecg[1];
      dm.DS().Append();
      dm.DS().SetValue("BEG_TIME", start + i * 5.0 / 86400.0);
      dm.DS().SetValue("END_TIME", start + (i + 1) * 5.0 / 86400.0);
      dm.DS().SetValue("POWER", 50 + i / 180 * 25);
      dm.DS().SetValue("REF_EXAMEN", 1);
      dm.SaveMatrix(kv::TSmintMatrix::Convert12ChannelsTo8(ecg), "ECG_BLOB");
      dm.SaveMatrix(preview, "ECG_PREVIEW");
      dm.DS().Post();
      db.GetFIBDatabase().DefaultTransaction().CommitRetaining();
      ++written;
    }
  }
  state.counters["pieces_per_s"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
  state.counters["needed_per_s"] = 0.2;
  state.counters["db_MiB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
  kv::TKvDb::DestroyThreadConn();
  kv::gKVConfig = nullptr;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteOneHourOfEcg)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
