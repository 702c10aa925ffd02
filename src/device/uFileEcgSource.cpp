/*
 * Plays a CSV file as a device: Connect loads and checks the whole file into per-lead arrays, and
 * each pass of the reading thread copies the next 20 rows into the reused block, delivers it and
 * paces itself to one block per 40 ms. The row index wraps at 15,000, so playback loops over the
 * first 30 seconds. Stop clears the pacing state so a restart does not wait on an old timestamp.
 */
#include "uFileEcgSource.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "kv_format.h"
#include "kv_paths.h"
#include "kv_utils.h"

namespace kv {

TFileEcgSource::TFileEcgSource() : FBlock(MakeBlock()) {}

TFileEcgSource::~TFileEcgSource() { ReadThreadStop(); }

void TFileEcgSource::Connect(const std::string& fileName) {
  if (IsConnected()) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    throw TEcgSourceException(Format("Файл ЭКГ [%s] не прочитан: файл не найден", fileName.c_str()));
  }
  TSmintM data;
  try {
    data = ReadCSV(fileName, false);
  } catch (const std::exception& e) {
    throw TEcgSourceException(Format("Файл ЭКГ [%s] не прочитан: %s", fileName.c_str(), e.what()));
  }
  if (data.empty()) throw TEcgSourceException(Format("Файл ЭКГ [%s] не подходит: файл пуст", fileName.c_str()));
  // ReadCSV's result is indexed column first: data.size() counts the columns (leads),
  // data[0].size() the rows.
  const size_t rows = data.empty() ? 0 : data[0].size();
  if (data.size() < static_cast<size_t>(kLeadCount)) {
    throw TEcgSourceException(Format("Файл ЭКГ [%s] не подходит: в строке %zu столбцов, нужно %d (по одному на отведение)",
                                     fileName.c_str(), data.size(), kLeadCount));
  }
  if (rows < static_cast<size_t>(kLoopRows)) {
    throw TEcgSourceException(Format("Файл ЭКГ [%s] не подходит: в нём %zu строк, нужно не меньше %d (30 секунд записи)",
                                     fileName.c_str(), rows, kLoopRows));
  }
  // Columns beyond 12 are dropped; FData is assigned only after every check, so a rejected file
  // leaves the source closed.
  data.resize(kLeadCount);
  FData = std::move(data);
  FFileName = fileName;
  FRow = 0;
}

bool TFileEcgSource::GetPassword(std::string& /*text*/) { return IsConnected(); }
bool TFileEcgSource::GetManufactureInfo(std::string& /*text*/) { return IsConnected(); }

bool TFileEcgSource::GetAvailableDevices(std::vector<std::string>& list) {
  list.clear();
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::path(GetProgramPath()) / "db";
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".csv" && it->is_regular_file(ec)) list.push_back(it->path().string());
  }
  std::sort(list.begin(), list.end());
  return !list.empty();
}

void TFileEcgSource::Start(TEcgDataCallback callback, void* context) {
  SetCallback(callback, context);
  ReadThreadStart();
}

void TFileEcgSource::Stop() {
  ReadThreadStop();
  FHaveLastPass = false;
}

void TFileEcgSource::ThreadProcTact() {
  if (FData.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kBlockPeriodMs));
    return;
  }
  for (int lead = 0; lead < kLeadCount; ++lead) {
    std::copy_n(FData[lead].begin() + FRow, kBlockSamples, FBlock[lead].begin());
  }
  // With 20-row blocks FRow runs 0, 20, ..., 14980, then wraps to 0; 15000 is a multiple of 20, so
  // a block never reads past row 14999.
  FRow = (FRow + kBlockSamples) % kLoopRows;
  Deliver(FBlock);
  // Keep 40 ms between the ends of the passes.
  if (FHaveLastPass) {
    // Unsigned subtraction keeps the elapsed time right across a tick-count wrap; a pass that took
    // 15 ms sleeps 25 ms.
    const uint32_t spent = GetTickCount() - FLastPassEnd;
    if (spent < kBlockPeriodMs) std::this_thread::sleep_for(std::chrono::milliseconds(kBlockPeriodMs - spent));
  }
  FLastPassEnd = GetTickCount();
  FHaveLastPass = true;
  // Refreshes the watchdog after each delivery; the empty-data branch above never does.
  OnDataReceived();
}

}  // namespace kv
