// The live ECG pipeline run end to end: a real recording played by the file source (or handed to
// AddPacket in bursts), the test's main thread serving as the user-interface thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "../utils/kv_tempdir_testing.h"
#include "ecg_devsim_helpers.h"
#include "kv_config.h"
#include "kv_smintmatrix.h"
#include "kv_utils.h"
#include "uBaseEcgStorage.h"
#include "uDataFlowTracker.h"
#include "uFileEcgSource.h"
#include "uFilters.h"
#include "ubaseecgstorage_testing.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using TStorage = TBaseEcgStorage;

using testing::Burst;
using testing::ExpectSameSamples;
using testing::Join;
using testing::Played;
using testing::RealRecording;
using testing::ServeUntil;

TSmintM Slice(const TSmintM& m, int from, int n) {
  TSmintM out(m.size());
  for (size_t l = 0; l < m.size(); ++l) out[l].assign(m[l].begin() + from, m[l].begin() + from + n);
  return out;
}

// What the filtered ring must hold after `windows` windows over the raw stream.
TSmintM ExpectedFiltered(const TSmintM& raw, int windows) {
  TFilterOpts opts;
  if (gKVConfig) gKVConfig->PrepareFilterOpts(opts);
  std::vector<TSmintM> parts;
  for (int w = 0; w < windows; ++w) {
    TSmintM window = Slice(raw, w * TStorage::kFilterStep, TStorage::kFilterWindow);
    const int leads = static_cast<int>(window.size());
    for (int lead : {0, 2, 6, 7, 8, 9, 10, 11})
      if (lead < leads) TransrormationOfArr(window[lead], opts);
    CalculateExtChannels(window);
    parts.push_back(w == 0 ? Slice(window, 0, 1750) : Slice(window, 250, 1500));
  }
  return Join(parts);
}

// The owner's side: what the callbacks received.
struct TOwner {
  TStorage* Storage = nullptr;
  std::thread::id UiThread = std::this_thread::get_id();
  std::mutex Lock;
  std::vector<TSmintM> Pieces;
  int Phase = 0;                    // set by the test: 0 collecting, 1 stopping, 2 flushing
  std::vector<int> PiecePhases;
  bool SavedOffUiThread = false;
  std::vector<TSmintM> Drawn;
  std::vector<uint32_t> DrawPeriods;
  int RawCountAtFirstDraw = -1;
  std::vector<IPhoto> Photos;
  std::vector<int> RawCountAtUpdate;
  std::string UpdateOrder;          // "C" heart rate, "M" averaged complexes
  bool UpdatedOffUiThread = false;

  static void OnSave(void* c, const TSmintM& piece) {
    auto* o = static_cast<TOwner*>(c);
    std::lock_guard lock(o->Lock);
    o->Pieces.push_back(piece);
    o->PiecePhases.push_back(o->Phase);
    if (std::this_thread::get_id() != o->UiThread) o->SavedOffUiThread = true;
  }
  static void OnDraw(void* c, const TSmintM& block, TDateTime) {
    auto* o = static_cast<TOwner*>(c);
    const int raw = o->Storage->GetCounters().RawCount;
    const uint32_t period = o->Storage->GetDrawPeriod();
    std::lock_guard lock(o->Lock);
    if (o->Drawn.empty()) o->RawCountAtFirstDraw = raw;
    o->Drawn.push_back(block);
    o->DrawPeriods.push_back(period);
  }
  static void OnChSS(void* c) {
    auto* o = static_cast<TOwner*>(c);
    IPhoto photo = o->Storage->GetCurrentPhoto();
    const int raw = o->Storage->GetCounters().RawCount;
    std::lock_guard lock(o->Lock);
    o->Photos.push_back(photo);
    o->RawCountAtUpdate.push_back(raw);
    o->UpdateOrder += 'C';
    if (std::this_thread::get_id() != o->UiThread) o->UpdatedOffUiThread = true;
  }
  static void OnMPicks(void* c) {
    auto* o = static_cast<TOwner*>(c);
    std::lock_guard lock(o->Lock);
    o->UpdateOrder += 'M';
  }

  void Wire(TStorage& s) {
    Storage = &s;
    s.AssignOnSaveCallback(&OnSave, this);
    s.AssignDrawCallback(&OnDraw, this);
    s.AssignUpdateChSSCallback(&OnChSS, this);
    s.AssignUpdateMPicksCallback(&OnMPicks, this);
  }
  void SetPhase(int p) {
    std::lock_guard lock(Lock);
    Phase = p;
  }
  size_t DrawnCount() {
    std::lock_guard lock(Lock);
    return Drawn.size();
  }
  size_t PhotoCount() {
    std::lock_guard lock(Lock);
    return Photos.size();
  }
};

// Forwards the source's blocks to the storage and counts them.
struct TFeed {
  TStorage* Storage;
  std::atomic<int64_t> Samples{0};
  static void Callback(void* c, const TSmintM& block) {
    auto* f = static_cast<TFeed*>(c);
    f->Storage->AddPacket(block);
    f->Samples += static_cast<int64_t>(block[0].size());
  }
};

class BaseEcgStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RealRecording()[0].size(), 15000u);
    TDataFlowTracker::Instance().Reset();
  }
  std::shared_ptr<TQueuedUiDispatcher> FUi = std::make_shared<TQueuedUiDispatcher>();
};

TEST_F(BaseEcgStorageTest, TwelveLeadRecordingFromTheFileSourceFlowsThroughEveryStage) {
  testing::TTempDir dir;
  const std::string file = dir.File("rec.csv");
  testing::WriteRecording(file, RealRecording());
  TFileEcgSource source;
  source.Connect(file);
  ASSERT_TRUE(source.IsConnected());

  TStorage storage(FUi);
  TOwner owner;
  owner.Wire(storage);
  storage.SetCapacity(15000);
  storage.SetEcgNature(TEcgNature::Twelve());
  TFeed feed{&storage};
  source.Start(&TFeed::Callback, &feed);
  storage.StartEcgCollecting();

  std::vector<int> filteredSizes;
  const bool reached = ServeUntil(*FUi, [&] {
    const TEcgStorageCounters c = storage.GetCounters();
    if (filteredSizes.empty() || filteredSizes.back() != c.FilteredCount) filteredSizes.push_back(c.FilteredCount);
    // Three windows filtered, two pieces saved, two snapshots, and a part of a piece waiting.
    return c.FilteredCount >= 4750 && c.SavedCount >= 5000 && owner.PhotoCount() >= 2 &&
           c.UnsavedCount >= 200 && c.UnsavedCount <= 2000;
  });
  source.Stop();
  owner.SetPhase(1);
  storage.StopEcgCollecting();
  owner.SetPhase(2);
  storage.FlushUnsavedData();
  ASSERT_TRUE(reached) << "the pipeline did not get there";
  ASSERT_FALSE(storage.IsCollecting());

  const TEcgStorageCounters c = storage.GetCounters();
  const int64_t total = feed.Samples;
  EXPECT_EQ(c.UnsavedCount, 0);
  EXPECT_EQ(c.SavedCount, total);

  // Saved in pieces of exactly 2500 while collecting; the piece of the stop is shorter; together
  // they are the recording as played, without gap or overlap.
  ASSERT_GE(owner.Pieces.size(), 3u);
  for (size_t i = 0; i + 1 < owner.Pieces.size(); ++i) {
    EXPECT_EQ(owner.Pieces[i][0].size(), 2500u) << i;
    EXPECT_EQ(owner.PiecePhases[i], 0) << i;
  }
  EXPECT_LT(owner.Pieces.back()[0].size(), 2500u);
  EXPECT_GT(owner.Pieces.back()[0].size(), 0u);
  EXPECT_EQ(owner.PiecePhases.back(), 1);
  EXPECT_FALSE(owner.SavedOffUiThread);
  const TSmintM raw = Join(owner.Pieces);
  ExpectSameSamples(raw, Played(0, static_cast<int>(total)), "saved");

  // The filtered ring grows by 1750, then 1500 a window, and holds the filtered windows.
  std::vector<int> grown(filteredSizes.begin() + (filteredSizes.front() == 0 ? 1 : 0), filteredSizes.end());
  ASSERT_GE(grown.size(), 3u);
  EXPECT_EQ(std::vector<int>(grown.begin(), grown.begin() + 3), (std::vector<int>{1750, 3250, 4750}));
  const int windows = 1 + (c.FilteredCount - 1750) / 1500;
  ASSERT_EQ(c.FilteredCount, 1750 + (windows - 1) * 1500);
  TSmintM filtered;
  storage.GetFilteredRing().GetDataAtPos(filtered, 0, c.FilteredCount);
  ExpectSameSamples(filtered, ExpectedFiltered(raw, windows), "filtered");

  // Drawing starts after 2000 raw samples (4 s) and hands out the filtered ECG in order, 20 at a time.
  ASSERT_FALSE(owner.Drawn.empty());
  EXPECT_GE(owner.RawCountAtFirstDraw, 2000);
  const TSmintM drawn = Join(owner.Drawn);
  ExpectSameSamples(drawn, Slice(filtered, 0, static_cast<int>(drawn[0].size())), "drawn");

  // GetData: whole blocks of raw ECG ending at the last drawn sample.
  const int delay = storage.GetDrawDelay();
  const int drawnEnd = c.RawCount - delay;
  EXPECT_EQ(drawnEnd, c.DrawPos);
  EXPECT_GE(drawnEnd, static_cast<int>(drawn[0].size()));
  EXPECT_LE(drawnEnd, static_cast<int>(drawn[0].size()) + 20);
  TSmintM got;
  ASSERT_TRUE(storage.GetData(got, -1));
  const int all = drawnEnd / 20 * 20;
  ExpectSameSamples(got, Slice(raw, drawnEnd - all, all), "GetData all");
  ASSERT_TRUE(storage.GetData(got, 110));
  ExpectSameSamples(got, Slice(raw, drawnEnd - 100, 100), "GetData 110");
  EXPECT_FALSE(storage.GetData(got, 19));

  // GetLeadData: lead II of the filtered ECG from 2 s back, 1 s long.
  const TDateTime start = Now() - MSecToTime(2000);
  TSmintV lead;
  ASSERT_TRUE(storage.GetLeadData(lead, leadII, start + MSecToTime(1000), start));
  ASSERT_GE(lead.size(), 499u);
  ASSERT_LE(lead.size(), 501u);
  bool found = false;
  for (int back = 1000; back <= 1100 && !found; ++back) {
    const int from = c.FilteredCount - back;
    found = std::equal(lead.begin(), lead.end(), filtered[leadII].begin() + from);
  }
  EXPECT_TRUE(found) << "not the filtered lead II about 2 s back";
  EXPECT_FALSE(storage.GetLeadData(lead, 12, start + MSecToTime(1000), start));
  EXPECT_FALSE(storage.GetLeadData(lead, leadII, start, start + MSecToTime(1000)));

  // Snapshots: the newest 15 s of raw ECG, one per 2 s at most, valid heart rate of the recording,
  // reported on the user-interface thread, heart rate first, averaged complexes second.
  ASSERT_GE(owner.Photos.size(), 2u);
  EXPECT_FALSE(owner.UpdatedOffUiThread);
  std::string order;
  for (size_t i = 0; i < owner.Photos.size(); ++i) order += "CM";
  EXPECT_EQ(owner.UpdateOrder, order);
  TFilterOpts opts;
  if (gKVConfig) gKVConfig->PrepareFilterOpts(opts);
  int previousEnd = -1;
  for (size_t k = 0; k < owner.Photos.size(); ++k) {
    const IPhoto& photo = owner.Photos[k];
    ASSERT_TRUE(photo);
    TPhotoLock lock(*photo);
    EXPECT_TRUE(photo->IsCalculated());
    EXPECT_TRUE(photo->GetChSS().Valid);
    EXPECT_GE(photo->GetChSS().ChSS, 38);
    EXPECT_LE(photo->GetChSS().ChSS, 55);
    EXPECT_EQ(photo->GetNature(), TEcgNature::Twelve());
    // The snapshot filters its copy of the raw ECG; find where that copy ended in the raw stream,
    // at or before the raw count seen when it was reported.
    const TSmintV& v5 = (*photo->GetData())[leadV5];
    const int len = static_cast<int>(v5.size());
    int end = -1;
    for (int e = owner.RawCountAtUpdate[k]; e >= std::max(len, owner.RawCountAtUpdate[k] - 5000) && end < 0; e -= 20) {
      TSmintV candidate(raw[leadV5].begin() + (e - len), raw[leadV5].begin() + e);
      TransrormationOfArr(candidate, opts);
      if (candidate == v5) end = e;
    }
    ASSERT_GE(end, 2000) << "not the newest raw ECG, snapshot " << k;
    EXPECT_EQ(len, std::min(end, 7500));
    if (previousEnd >= 0) {
      EXPECT_GE(end - previousEnd, 900) << k;  // 2 s or more apart
    }
    previousEnd = end;
  }

  const TDataFlowCounts flow = TDataFlowTracker::Instance().GetCounts();
  EXPECT_EQ(flow.Received, total);
  EXPECT_EQ(flow.Saved, total);
  EXPECT_EQ(flow.Filtered, c.FilteredCount);
}

TEST_F(BaseEcgStorageTest, NehbStorageKeepsLeadsZeroToTwoAndComputesA) {
  testing::TTempDir dir;
  const std::string file = dir.File("rec.csv");
  testing::WriteRecording(file, RealRecording());
  TFileEcgSource source;
  source.Connect(file);

  TStorage storage(FUi);
  TOwner owner;
  owner.Wire(storage);
  storage.SetEcgNature(TEcgNature::Nehb());
  TFeed feed{&storage};
  source.Start(&TFeed::Callback, &feed);
  storage.StartEcgCollecting();
  const bool reached = ServeUntil(*FUi, [&] { return owner.DrawnCount() >= 5; });
  source.Stop();
  storage.StopEcgCollecting();
  storage.FlushUnsavedData();
  ASSERT_TRUE(reached);

  const TSmintM raw = Join(owner.Pieces);
  ExpectSameSamples(raw, Played(0, static_cast<int>(feed.Samples), 3), "saved");
  const TEcgStorageCounters c = storage.GetCounters();
  ASSERT_GE(c.FilteredCount, 1750);
  const int windows = 1 + (c.FilteredCount - 1750) / 1500;
  TSmintM filtered;
  storage.GetFilteredRing().GetDataAtPos(filtered, 0, c.FilteredCount);
  // D and I filtered, A = I + D of the filtered leads.
  const TSmintM expected = ExpectedFiltered(raw, windows);
  ExpectSameSamples(filtered, expected, "filtered");
  for (int i = 0; i < 1750; ++i) ASSERT_EQ(filtered[1][i], static_cast<int16_t>(filtered[0][i] + filtered[2][i]));
  EXPECT_NE(filtered[0], Slice(raw, 0, c.FilteredCount)[0]);
  ASSERT_EQ(owner.Drawn[0].size(), 3u);
}

TEST_F(BaseEcgStorageTest, DrawsFasterWithABacklogUntilTheImageRunsDry) {
  TStorage storage(FUi);
  TOwner owner;
  owner.Wire(storage);
  storage.SetCapacity(4000);  // the raw ring wraps in this test
  // Seven seconds arrive at once (a source catching up): two windows, 3250 samples to draw.
  Burst(storage, 0, 3500);
  storage.StartEcgCollecting();
  // 3250 = 162 blocks and 10 samples: the image runs dry after 162 blocks.
  bool reached = ServeUntil(*FUi, [&] {
    const TEcgStorageCounters c = storage.GetCounters();
    return owner.DrawnCount() == 162 && c.UndrawnCount < 20;
  });
  ASSERT_TRUE(reached);
  // Three more seconds: one window, 1500 samples, drawn at real-time pace again.
  Burst(storage, 3500, 1500);
  reached = ServeUntil(*FUi, [&] { return owner.DrawnCount() >= 170; });
  storage.StopEcgCollecting();
  storage.FlushUnsavedData();
  ASSERT_TRUE(reached);

  // Periods per block: 40 ms, 30 ms from the moment more than 1750 samples wait, 40 ms again only
  // after running dry.
  const std::vector<uint32_t>& p = owner.DrawPeriods;
  size_t i = 0;
  while (i < p.size() && p[i] == 40) ++i;
  const size_t firstFast = i;
  while (i < p.size() && p[i] == 30) ++i;
  EXPECT_LT(firstFast, 87u) << "switched to 30 ms after the first window was drawn";
  EXPECT_GT(i, firstFast) << "never switched to 30 ms";
  EXPECT_EQ(i, 162u) << "back to 40 ms before running dry";
  for (; i < p.size(); ++i) EXPECT_EQ(p[i], 40u) << i;

  // Saved without loss across the wrap of the raw ring.
  ExpectSameSamples(Join(owner.Pieces), Played(0, 5000), "saved");

  // GetData with a full, wrapped ring: never older than the oldest sample held.
  const TEcgStorageCounters c = storage.GetCounters();
  ASSERT_EQ(c.RawCount, 4000);
  const int drawnEnd = 5000 - storage.GetDrawDelay();
  TSmintM got;
  ASSERT_TRUE(storage.GetData(got, -1));
  const int len = static_cast<int>(got[0].size());
  EXPECT_EQ(len, (4000 - storage.GetDrawDelay()) / 20 * 20);
  EXPECT_GE(drawnEnd - len, 1000);
  ExpectSameSamples(got, Played(drawnEnd - len, len), "GetData");
}

TEST_F(BaseEcgStorageTest, StopServesASavePendingOnTheUserInterfaceThread) {
  TStorage storage(FUi);
  TOwner owner;
  owner.Wire(storage);
  // Two full pieces and a bit arrive at once (a source catching up).
  Burst(storage, 0, 5100);
  storage.StartEcgCollecting();
  // The user-interface thread is busy elsewhere while the save is handed over to it.
  ASSERT_TRUE(testing::WaitUntil([&] { return FUi->QueuedCount() >= 1; }, 60s));
  EXPECT_TRUE(owner.Pieces.empty());
  owner.SetPhase(1);
  storage.StopEcgCollecting();  // must not wait forever for the worker that waits for it
  owner.SetPhase(2);
  storage.FlushUnsavedData();

  // The pending hand-over saved both full pieces, the stop the rest.
  EXPECT_EQ(FUi->QueuedCount(), 0u);
  ASSERT_EQ(owner.Pieces.size(), 3u);
  EXPECT_EQ(owner.Pieces[0][0].size(), 2500u);
  EXPECT_EQ(owner.Pieces[1][0].size(), 2500u);
  EXPECT_EQ(owner.Pieces[2][0].size(), 100u);
  EXPECT_EQ(owner.PiecePhases, (std::vector<int>{1, 1, 1}));
  EXPECT_FALSE(owner.SavedOffUiThread);
  ExpectSameSamples(Join(owner.Pieces), Played(0, 5100), "saved");
  EXPECT_EQ(storage.GetCounters().UnsavedCount, 0);
}

TEST(BaseEcgStorageSetup, CapacityAndLeadSchemeShapeTheRings) {
  TBaseEcgStorage storage;
  EXPECT_EQ(storage.GetCapacity(), 15000);
  storage.SetCapacity(2501);
  EXPECT_EQ(storage.GetCapacity(), 2520);
  storage.SetEcgNature(TEcgNature::Nehb());
  EXPECT_EQ(storage.GetRawRing().GetYDim(), 3);
  EXPECT_EQ(storage.GetFilteredRing().GetXDim(), 2520);
  // Less than a whole piece for saving (4 s): no piece would ever fit before the flush at stop.
  EXPECT_THROW(storage.SetCapacity(2499), EKvException);
  TSmintM out;
  EXPECT_FALSE(storage.GetData(out, -1));
  storage.StopEcgCollecting();  // idle: nothing happens
}

}  // namespace
}  // namespace kv
