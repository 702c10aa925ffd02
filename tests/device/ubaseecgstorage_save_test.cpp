// The live storage when its owner cannot keep up: saves that fail, a user-interface thread that
// does not serve, a stop whose last save fails; and the set-up and reading calls around a recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../utils/kv_log_testing.h"
#include "ecg_devsim_helpers.h"
#include "kv_cp1251.h"
#include "kv_datetime.h"
#include "kv_exceptions.h"
#include "kv_log.h"
#include "kv_utils.h"
#include "uBaseEcgStorage.h"
#include "ubaseecgstorage_testing.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using TStorage = TBaseEcgStorage;
using testing::Burst;
using testing::ExpectSameSamples;
using testing::Join;
using testing::Played;
using testing::ServeUntil;

// The error text each refused save throws; the tests count log lines containing it to check that a
// run of refusals is logged once, not once per refused call.
constexpr const char* kRefusal = "база данных недоступна";

// The owner's save callback; it refuses pieces while told to, as a failing queue would.
struct TSaver {
  std::mutex Lock;
  std::vector<TSmintM> Pieces;
  // Each refused call lowers this while it is positive, so 3 refuses exactly the next three calls
  // and then accepts; RefuseAll refuses every call while it is set.
  int RefuseNext = 0;  // this many calls fail
  bool RefuseAll = false;
  // Counts every thrown call, whichever switch caused it.
  int Refused = 0;

  // The lock is needed because the storage may call this on its check thread or on the
  // user-interface thread. A refused piece is not kept, so Pieces holds only accepted pieces in
  // arrival order. Joined pieces match the played samples only if the storage offers each refused
  // piece again.
  static void OnSave(void* c, const TSmintM& piece) {
    auto* s = static_cast<TSaver*>(c);
    std::lock_guard lock(s->Lock);
    if (s->RefuseAll || s->RefuseNext > 0) {
      if (s->RefuseNext > 0) --s->RefuseNext;
      ++s->Refused;
      throw EKvException(kRefusal);
    }
    s->Pieces.push_back(piece);
  }
  // Passes this saver as the callback context, so OnSave can reach it through the void pointer.
  void Wire(TStorage& storage) { storage.AssignOnSaveCallback(&OnSave, this); }
  void SetRefuseAll(bool refuse) {
    std::lock_guard lock(Lock);
    RefuseAll = refuse;
  }
  size_t PieceCount() {
    std::lock_guard lock(Lock);
    return Pieces.size();
  }
};

class BaseEcgStorageSaveTest : public ::testing::Test {
 protected:
  void TearDown() override {
    gFileLog = nullptr;
    FLog.reset();
  }
  // Lines of the log that contain text (UTF-8).
  int LogLinesWith(const std::string& text) {
    // Waits for the log to finish writing, so lines from storage threads are in the file before it
    // is read. Each line is converted from CP1251 before matching, because the search text is
    // UTF-8.
    EXPECT_TRUE(FLog->WaitIdle(5s));
    int n = 0;
    for (const std::string& line : testing::ReadLogLines(FFolder.LogFile()))
      if (Cp1251ToUtf8(line).find(text) != std::string::npos) ++n;
    return n;
  }

  testing::TLogFolder FFolder;
  std::unique_ptr<TFileLog> FLog = testing::TLogFolder::OpenLog();
  // The queued dispatcher that the main thread serves through ServeUntil; a storage built with it
  // hands saves to that thread.
  std::shared_ptr<TQueuedUiDispatcher> FUi = std::make_shared<TQueuedUiDispatcher>();
};

// The first 2500-sample piece is saved. The stop's last piece of 500 samples (3000 − 2500) is
// refused, yet the stop still ends collecting. Those samples stay unsaved through a failing flush
// and are saved first by the next recording.
TEST_F(BaseEcgStorageSaveTest, StopIsIdleAfterAFailedLastSaveAndThePieceWaitsForTheFlush) {
  TStorage storage(FUi);
  TSaver saver;
  saver.Wire(storage);
  Burst(storage, 0, 3000);
  storage.StartEcgCollecting();
  ASSERT_TRUE(ServeUntil(*FUi, [&] { return saver.PieceCount() == 1; }, 30s));

  saver.SetRefuseAll(true);
  EXPECT_THROW(storage.StopEcgCollecting(), EKvException);
  ASSERT_FALSE(storage.IsCollecting());
  EXPECT_NO_THROW(storage.StopEcgCollecting());
  EXPECT_THROW(storage.FlushUnsavedData(), EKvException);
  // 3000 fed minus the 2500 already saved.
  EXPECT_EQ(storage.GetCounters().UnsavedCount, 500);

  // Recording again works, and nothing of the first one is missing.
  saver.SetRefuseAll(false);
  storage.StartEcgCollecting();
  Burst(storage, 3000, 2000);
  ASSERT_TRUE(ServeUntil(*FUi, [&] { return saver.PieceCount() == 2; }, 30s));
  storage.StopEcgCollecting();
  storage.FlushUnsavedData();
  // Samples 0 to 4999 with no gap, so the 500 held samples came before the second recording's
  // data.
  ExpectSameSamples(Join(saver.Pieces), Played(0, 5000), "saved");
  EXPECT_EQ(storage.GetCounters().LostCount, 0);
}

TEST_F(BaseEcgStorageSaveTest, DestroyedWhileCollectingWithAFailingSaveLogsTheError) {
  {
    TStorage storage(FUi);
    TSaver saver;
    saver.Wire(storage);
    saver.SetRefuseAll(true);
    Burst(storage, 0, 100);
    storage.StartEcgCollecting();
  }
  // Destroying a collecting storage stops it, and the refused last piece must show up as exactly
  // one logged line, together with its error text.
  EXPECT_EQ(LogLinesWith("последний фрагмент при остановке не сохранён"), 1);
  EXPECT_EQ(LogLinesWith(kRefusal), 1);
}

TEST_F(BaseEcgStorageSaveTest, APieceRefusedOnTheCheckThreadIsOfferedAgainAndLoggedOnce) {
  TStorage storage(FUi);
  TSaver saver;
  saver.Wire(storage);
  // No new data arrives after the burst, so only the storage's own retries can get the pieces
  // saved after three refusals.
  saver.RefuseNext = 3;
  Burst(storage, 0, 5100);  // no more data comes: the retries come by themselves
  storage.StartEcgCollecting();
  // The result is kept and asserted only after stop and flush, so a timeout still leaves the
  // storage stopped.
  const bool reached = ServeUntil(*FUi, [&] { return saver.PieceCount() == 2; }, 20s);
  storage.StopEcgCollecting();
  storage.FlushUnsavedData();
  ASSERT_TRUE(reached);

  EXPECT_EQ(saver.Refused, 3);
  // Two full 2500-sample pieces while collecting, plus the 100-sample remainder from the stop.
  ASSERT_EQ(saver.Pieces.size(), 3u);
  EXPECT_EQ(saver.Pieces[0][0].size(), 2500u);
  EXPECT_EQ(saver.Pieces[1][0].size(), 2500u);
  ExpectSameSamples(Join(saver.Pieces), Played(0, 5100), "saved");
  EXPECT_EQ(storage.GetCounters().LostCount, 0);
  EXPECT_EQ(LogLinesWith("фрагмент не сохранён"), 1);
  EXPECT_EQ(LogLinesWith(kRefusal), 1);
  // One failure line, one error line and one resume line naming the 3 failed attempts, however
  // many retries there were.
  EXPECT_EQ(LogLinesWith("сохранение возобновлено после 3 неудачных попыток"), 1);
}

// Keeps the last values passed to the overflow callback and how many times it ran; they are atomic
// because the storage may call it from another thread.
struct TOverflowSeen {
  std::atomic<int> Calls{0};
  std::atomic<int> Unsaved{0}, Capacity{0};
  static void On(void* c, int unsaved, int capacity) {
    auto* o = static_cast<TOverflowSeen*>(c);
    o->Unsaved = unsaved;
    o->Capacity = capacity;
    ++o->Calls;
  }
};

TEST_F(BaseEcgStorageSaveTest, UnsavedSamplesBeyondTheCapacityAreSignalledOnceAndSavingResumesFromTheOldestHeld) {
  TStorage storage(FUi);
  TSaver saver;
  saver.Wire(storage);
  TOverflowSeen overflow;
  storage.AssignSaveOverflowCallback(&TOverflowSeen::On, &overflow);
  // Room for 4000 unsaved samples, with the first 2500-sample piece held until the busy
  // user-interface thread saves it.
  storage.SetCapacity(4000);
  Burst(storage, 0, 2500);
  storage.StartEcgCollecting();
  // The check thread hands the first piece over and waits: the user-interface thread is busy.
  ASSERT_TRUE(testing::WaitUntil(
      [&] { return storage.GetCounters().UnsavedCount == 2500 && FUi->QueuedCount() >= 1; }, 60s));
  // 2500 held plus 1480 waiting is 3980, one block short of capacity, so there is no signal yet.
  Burst(storage, 2500, 1480);
  EXPECT_EQ(overflow.Calls, 0);
  Burst(storage, 3980, 20);  // 1500 waiting in the input ring and 2500 in the raw ring: full
  EXPECT_EQ(overflow.Calls, 1);
  EXPECT_EQ(overflow.Unsaved, 4000);
  EXPECT_EQ(overflow.Capacity, 4000);
  EXPECT_TRUE(storage.GetCounters().Overflow);
  Burst(storage, 4000, 3000);  // the input ring overwrites samples 2500 to 2999
  // Overwriting more held samples does not signal again while the overflow lasts.
  EXPECT_EQ(overflow.Calls, 1);

  const bool caughtUp = ServeUntil(*FUi, [&] { return !storage.GetCounters().Overflow; }, 30s);
  storage.StopEcgCollecting();
  storage.FlushUnsavedData();
  ASSERT_TRUE(caughtUp);

  EXPECT_EQ(overflow.Calls, 1);
  const TEcgStorageCounters c = storage.GetCounters();
  // The 500 overwritten samples, 2500 to 2999, are lost; 7000 played minus 500 gives the 6500
  // saved.
  EXPECT_EQ(c.LostCount, 500);
  EXPECT_EQ(c.SavedCount, 6500);
  // Saving resumes at sample 3000, the oldest still held, so the saved stream skips exactly the
  // lost span.
  ExpectSameSamples(Join(saver.Pieces), Join({Played(0, 2500), Played(3000, 4000)}), "saved");
  EXPECT_EQ(LogLinesWith("новые данные затирают несохранённые"), 1);
  EXPECT_EQ(LogLinesWith("потеряно отсчётов: 500"), 1);
}

// A storage without a dispatcher; both rebuild calls must throw while collecting and leave the
// lead scheme and capacity at their defaults.
TEST_F(BaseEcgStorageSaveTest, TheRingsAreNotRebuiltWhileCollecting) {
  TStorage storage;
  storage.StartEcgCollecting();
  EXPECT_THROW(storage.SetEcgNature(TEcgNature::Nehb()), EKvException);
  EXPECT_THROW(storage.SetCapacity(6000), EKvException);
  storage.StopEcgCollecting();
  EXPECT_EQ(storage.GetEcgNature(), TEcgNature::Twelve());
  EXPECT_EQ(storage.GetCapacity(), TStorage::kDefaultCapacity);
}

TEST_F(BaseEcgStorageSaveTest, ANewLeadSchemeStartsTheCountersAgain) {
  TStorage storage;  // saves on the check thread
  TSaver saver;
  saver.Wire(storage);
  Burst(storage, 0, 2600);
  storage.StartEcgCollecting();
  ASSERT_TRUE(testing::WaitUntil(
      [&] { return saver.PieceCount() == 1 && storage.GetCounters().FilteredCount > 0; }, 60s));
  storage.StopEcgCollecting();
  storage.FlushUnsavedData();

  // Called after stop, so the rebuild is allowed; it zeroes every counter and empties the rings,
  // so GetData finds nothing.
  storage.SetEcgNature(TEcgNature::Nehb());
  const TEcgStorageCounters c = storage.GetCounters();
  EXPECT_EQ(c.SavedCount, 0);
  EXPECT_EQ(c.UnsavedCount, 0);
  EXPECT_EQ(c.PendingCount, 0);
  EXPECT_EQ(c.FilterPos, 0);
  EXPECT_EQ(c.UndrawnCount, 0);
  EXPECT_EQ(c.DrawPos, 0);
  TSmintM got;
  EXPECT_FALSE(storage.GetData(got, -1));

  // The next recording is saved from its first sample.
  const size_t before = saver.PieceCount();
  Burst(storage, 10000, 2600);
  storage.StartEcgCollecting();
  ASSERT_TRUE(testing::WaitUntil([&] { return saver.PieceCount() == before + 1; }, 60s));
  storage.StopEcgCollecting();
  storage.FlushUnsavedData();
  // Only the pieces saved after the scheme change, compared on the 3 leads that scheme keeps.
  ExpectSameSamples(Join(std::vector<TSmintM>(saver.Pieces.begin() + static_cast<long>(before), saver.Pieces.end())),
                    Played(10000, 2600, 3), "saved after the new scheme");
}

// Where `part` lies in `whole`, or -1.
int FindIn(const TSmintV& whole, const TSmintV& part) {
  // Matches the whole lead span as one run, so a span found in the ring is a contiguous copy of
  // its samples.
  const auto it = std::search(whole.begin(), whole.end(), part.begin(), part.end());
  return it == whole.end() ? -1 : static_cast<int>(it - whole.begin());
}

TEST_F(BaseEcgStorageSaveTest, LeadSpansAreCutToTheFilteredSamplesHeld) {
  TStorage storage(FUi);
  TSaver saver;
  saver.Wire(storage);
  storage.SetCapacity(4000);
  Burst(storage, 0, 3500);
  storage.StartEcgCollecting();
  // 1750 + 1500, the output of two filter windows over the first 3500 raw samples.
  ASSERT_TRUE(ServeUntil(*FUi, [&] { return storage.GetCounters().FilteredCount == 3250; }, 60s));
  Burst(storage, 3500, 1500);
  // Three windows: 4750 filtered samples in a ring of 4000, the newest at the end of the third.
  ASSERT_TRUE(ServeUntil(*FUi, [&] { return storage.GetCounters().FilterPos == 4500 % 4000; }, 60s));
  storage.StopEcgCollecting();
  storage.FlushUnsavedData();
  TSmintM filtered;
  // Reads the full ring oldest first, so positions from FindIn count from the oldest sample held.
  storage.GetFilteredRing().GetLastData(filtered, 4000);
  const TSmintV& ring = filtered[leadII];
  ASSERT_EQ(ring.size(), 4000u);

  struct TCase {
    const char* what;
    int startMs, endMs;  // relative to now
    bool found;
    int fromMin, fromMax;  // where the span begins in the ring, oldest = 0
    int lenMin, lenMax;
  };
  // With the newest sample at 3999, a 1000 ms span is about 500 samples and starts about 1000
  // samples before the end. The one-sample tolerances absorb the time that passes between Now and
  // the read.
  const TCase cases[] = {
      {"inside", -2000, -1000, true, 2999, 3000, 499, 501},
      {"past the newest", -1000, 4000, true, 3499, 3500, 499, 501},
      {"before the oldest", -10000, -6000, true, 0, 0, 998, 1001},
      {"all before the oldest", -20000, -19000, false, 0, 0, 0, 0},
      {"all after the newest", 1000, 2000, false, 0, 0, 0, 0},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.what);
    const TDateTime now = Now();
    TSmintV lead;
    const bool found = storage.GetLeadData(lead, leadII, now + k.endMs / kMSecsPerDay, now + k.startMs / kMSecsPerDay);
    ASSERT_EQ(found, k.found);
    if (!found) continue;
    const int len = static_cast<int>(lead.size());
    EXPECT_GE(len, k.lenMin);
    EXPECT_LE(len, k.lenMax);
    const int from = FindIn(ring, lead);
    EXPECT_GE(from, k.fromMin);
    EXPECT_LE(from, k.fromMax);
    // A span cut to the held samples never runs past the newest one.
    EXPECT_LE(from + len, 4000);
  }
}

}  // namespace
}  // namespace kv
