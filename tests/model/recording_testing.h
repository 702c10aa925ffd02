#pragma once
// A recording as the live window runs it, for the shut-down tests: a source thread handing
// 20-sample blocks of a known stream to a real storage, whose pieces become ECG records of
// examination 1 queued to the background writer.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <vector>

#include "BackgrDbWriter.h"
#include "dmEcgData.h"
#include "uBaseEcgStorage.h"

namespace kv::testing {

using namespace std::chrono_literals;

// Sample i of lead l of the test stream.
inline int16_t Sample(int64_t i, size_t l) { return static_cast<int16_t>((i * 7 + static_cast<int64_t>(l) * 31) % 900 - 450); }

// A recording as the live window runs it: a source thread handing 20-sample blocks to the storage,
// whose pieces become ECG records queued to the writer.
class TRecording {
 public:
  TRecording() {
    FStorage.AssignOnSaveCallback(&TRecording::OnSave, this);
    FStorage.StartEcgCollecting();
    FSource = std::thread([this] {
      TSmintM block(12, TSmintV(TBaseEcgStorage::kBlockSamples));
      while (!FStop) {
        for (size_t l = 0; l < block.size(); ++l)
          for (int i = 0; i < TBaseEcgStorage::kBlockSamples; ++i) block[l][i] = Sample(FFed + i, l);
        FStorage.AddPacket(block);
        FFed += TBaseEcgStorage::kBlockSamples;
        std::this_thread::sleep_for(2ms);  // about five times real time
      }
    });
  }
  ~TRecording() { StopSource(); }
  void StopSource() {
    FStop = true;
    if (FSource.joinable()) FSource.join();
  }
  int64_t Fed() const { return FFed; }
  TBaseEcgStorage& Storage() { return FStorage; }

 private:
  static void OnSave(void* context, const TSmintM& piece) {
    TSmintM preview(piece.size());
    preview[1] = piece[1];
    TBackgrDbWrited::Inqueue(std::make_unique<TEntityEcgData>(-1, piece, preview, Now(), 0, 0, 0, 0, 1));
    (void)context;
  }

  TBaseEcgStorage FStorage;
  std::thread FSource;
  std::atomic<bool> FStop{false};
  std::atomic<int64_t> FFed{0};
};

// Checks the recorded leads of the ECG records (in the order given) against the stream; returns how
// many samples they hold, or -1 at the first one that differs (a failure is added).
inline int64_t CheckStream(const std::vector<int32_t>& ids) {
  constexpr int kRecorded[] = {0, 2, 6, 7, 8, 9, 10, 11};  // the leads a record keeps
  int64_t at = 0;
  for (int32_t id : ids) {
    TSmintM ecg;
    EXPECT_TRUE(TEcgDataDM::Load(id, ecg));
    if (ecg.size() != 12) return -1;
    for (int l : kRecorded)
      for (size_t i = 0; i < ecg[l].size(); ++i)
        if (ecg[l][i] != Sample(at + static_cast<int64_t>(i), static_cast<size_t>(l))) {
          ADD_FAILURE() << "record " << id << " lead " << l << " sample " << i;
          return -1;
        }
    at += static_cast<int64_t>(ecg[0].size());
  }
  return at;
}

}  // namespace kv::testing
