// Writes the examination database of the exam command's check: a new database at the given
// location holding one resting examination, the recording of the CSV file repeated to 7500 samples
// (or to SAMPLES) and stored as records of 2500.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "exam_building.h"
#include "kv_config.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: kalvo-analyze-mkexam DATABASE RECORDING.csv [SAMPLES]\n");
    return 2;
  }
  const long samples = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 7500;
  if (samples < 1 || samples > 100L * 3600 * 500) {
    std::fprintf(stderr, "kalvo-analyze-mkexam: SAMPLES must be 1 to 180000000\n");
    return 2;
  }
  kv::TKVConfig config(std::string(argv[1]) + ".ini");
  kv::gKVConfig = &config;
  try {
    std::filesystem::remove(argv[1]);
    kv::TKvDb::CreateDatabase(argv[1]);
    kv::TKvDb& db = kv::TKvDb::CreateThreadConn();
    db.ConnString().SetSerializedConnString(std::string("Location=") + argv[1]);
    db.Connect();
    const kv::TSmintM rec = kv::testing::Tile(kv::testing::ReadCsv12(argv[2]), static_cast<int>(samples));
    const int32_t id = kv::testing::AddExam(0);
    kv::testing::AddRecording(id, rec, kv::EncodeDate(2024, 3, 1), [](int) { return kv::testing::TPieceOpts{}; });
    db.GetFIBDatabase().DefaultTransaction().Commit();
    kv::TKvDb::DestroyThreadConn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalvo-analyze-mkexam: %s\n", e.what());
    kv::gKVConfig = nullptr;
    kv::fb::Shutdown();
    return 1;
  }
  kv::gKVConfig = nullptr;
  kv::fb::Shutdown();  // the engine's threads end before the program does
  return 0;
}
