// The examination's sound thread on a virtual clock with a recording output, and the real output
// without a sound device.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../utils/kv_log_testing.h"
#include "kv_cp1251.h"
#include "uKVSound.h"
#include "uToneOutput.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// One tone as the bench recorded it.
struct TPlayed {
  uint32_t At;  // virtual ms
  int Hz;
  int Ms;
};

// Waits up to a generous real time for the condition; the virtual clock runs far faster.
bool Eventually(const std::function<bool()>& condition) {
  // Polls every millisecond for at most 60 s of real time.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A virtual clock (starting just before the tick count wraps) whose sleeps only move it on, and an
// output that records each tone with its virtual time. Outlives the sound it makes.
class TBench {
 public:
  // Starts 5000 ms before the 32-bit tick count wraps, so every test crosses the wrap; differences
  // are taken in unsigned arithmetic, e.g. a tone at tick 16 after the wrap gives 16 - kStart =
  // 5017.
  static constexpr uint32_t kStart = 0xFFFFFFFFu - 5000;

  // The sound's sleeps advance the virtual clock by the requested ms and pause 20 µs of real time,
  // so virtual time runs far faster than real time without a busy loop.
  std::unique_ptr<TKVSound> MakeSound() {
    return std::make_unique<TKVSound>(
        std::make_unique<TSink>(*this), [this] { return FNow.load(); },
        [this](uint32_t ms) {
          FNow += ms;
          std::this_thread::sleep_for(20us);
        });
  }
  uint32_t Now() const { return FNow.load(); }
  // Copies under the lock, because the sound thread may append while the test reads.
  std::vector<TPlayed> Played() const {
    std::lock_guard lock(FLock);
    return FPlayed;
  }
  // The tones of one frequency.
  std::vector<TPlayed> Played(int hz) const {
    std::vector<TPlayed> out;
    for (const TPlayed& p : Played())
      if (p.Hz == hz) out.push_back(p);
    return out;
  }
  bool WaitForTones(int hz, std::size_t count) const {
    return Eventually([&] { return Played(hz).size() >= count; });
  }

 private:
  struct TSink : IToneSink {
    explicit TSink(TBench& bench) : Bench(bench) {}
    // Stamps the virtual time at the call, i.e. the tone's start.
    void PlayTone(int frequencyHz, int durationMs) override {
      std::lock_guard lock(Bench.FLock);
      Bench.FPlayed.push_back({Bench.FNow.load(), frequencyHz, durationMs});
    }
    TBench& Bench;
  };
  // Atomic because the sound thread advances it while the test thread reads it.
  std::atomic<uint32_t> FNow{kStart};
  mutable std::mutex FLock;
  std::vector<TPlayed> FPlayed;
};

constexpr int kBeatHz = 3100;

TEST(KVSoundTest, StartsDisabledWithTheBeatAndTheSignalsOn) {
  TBench bench;
  auto sound = bench.MakeSound();
  EXPECT_EQ(sound->GetChSS(), 0);
  EXPECT_FALSE(sound->GetAlarm());
  EXPECT_FALSE(sound->GetNextStage());
  EXPECT_FALSE(sound->GetEnabled());
  EXPECT_TRUE(sound->GetChSSEnabled());
  EXPECT_TRUE(sound->GetServEnabled());
  sound->SetChSS(77);
  sound->SetChSSEnabled(false);
  EXPECT_EQ(sound->GetChSS(), 77);
  EXPECT_FALSE(sound->GetChSSEnabled());
}

// The expected interval is 60000 / ChSS truncated: 120 gives 500, 250 gives 240, 45 gives 1333, 1
// gives 60000; the first click must come after more than 3000 virtual ms.
TEST(KVSoundTest, BeatsClickAtTheRateFromThreeSecondsOn) {
  struct TCase {
    int32_t ChSS;
    uint32_t IntervalMs;
  };
  for (const TCase c : {TCase{120, 500}, TCase{250, 240}, TCase{45, 1333}, TCase{1, 60000}}) {
    SCOPED_TRACE(c.ChSS);
    TBench bench;
    auto sound = bench.MakeSound();
    sound->SetChSS(c.ChSS);
    sound->SetEnabled(true);
    ASSERT_TRUE(bench.WaitForTones(kBeatHz, 3));
    // Destroying the sound first keeps new tones from arriving during the checks.
    sound.reset();
    const auto played = bench.Played();
    ASSERT_EQ(played.size(), bench.Played(kBeatHz).size());
    EXPECT_GT(played[0].At - TBench::kStart, 3000u);
    for (std::size_t i = 0; i < played.size(); ++i) {
      EXPECT_EQ(played[i].Ms, 10);
      // The click comes on the first pass (every 10 ms) after it is due.
      if (i > 0) {
        EXPECT_GT(played[i].At - played[i - 1].At, c.IntervalMs);
        EXPECT_LE(played[i].At - played[i - 1].At, c.IntervalMs + 20);
      }
    }
  }
}

// After a signal plays, its flag reads false, and the next beat starts 3000 to 3020 ms after the
// last signal tone ends.
TEST(KVSoundTest, SignalsPlayTheirTonesOnceThenHoldTheBeatBackForThreeSeconds) {
  struct TCase {
    const char* Name;
    // Member-function pointers let one loop drive both signals.
    void (TKVSound::*Set)(bool);
    bool (TKVSound::*Get)() const;
    std::vector<TPlayed> Tones;  // At: from the first tone's start
  };
  const TCase cases[] = {
      {"alarm", &TKVSound::SetAlarm, &TKVSound::GetAlarm, {{0, 4000, 5}, {55, 4000, 5}, {110, 4000, 5}}},
      {"next stage", &TKVSound::SetNextStage, &TKVSound::GetNextStage, {{0, 3000, 10}, {60, 2000, 20}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBench bench;
    auto sound = bench.MakeSound();
    sound->SetChSS(120);
    sound->SetEnabled(true);
    // Two beats before the signal put its first tone at index 2 or later.
    ASSERT_TRUE(bench.WaitForTones(kBeatHz, 2));
    ((*sound).*c.Set)(true);
    // The signal's tones are the first that are not beats; two beats follow them.
    const auto firstSignal = [](const std::vector<TPlayed>& played) {
      std::size_t i = 0;
      while (i < played.size() && played[i].Hz == kBeatHz) ++i;
      return i;
    };
    ASSERT_TRUE(Eventually([&] {
      const auto played = bench.Played();
      // Done once the signal's tones and two beats after them are recorded.
      return played.size() >= firstSignal(played) + c.Tones.size() + 2;
    }));
    EXPECT_FALSE(((*sound).*c.Get)());
    sound.reset();

    const auto played = bench.Played();
    const std::size_t first = firstSignal(played);
    EXPECT_GE(first, 2u);
    for (std::size_t i = 0; i < c.Tones.size(); ++i) {
      const TPlayed& p = played[first + i];
      EXPECT_EQ(p.Hz, c.Tones[i].Hz);
      EXPECT_EQ(p.Ms, c.Tones[i].Ms);
      EXPECT_EQ(p.At - played[first].At, c.Tones[i].At);
    }
    const TPlayed& last = played[first + c.Tones.size() - 1];
    const TPlayed& beat = played[first + c.Tones.size()];
    EXPECT_EQ(beat.Hz, kBeatHz);
    // For the alarm the last tone starts at +110 and lasts 5 ms, so the beat must start between
    // +3115 and +3135.
    EXPECT_GE(beat.At - (last.At + static_cast<uint32_t>(last.Ms)), 3000u);
    EXPECT_LE(beat.At - (last.At + static_cast<uint32_t>(last.Ms)), 3020u);
    for (std::size_t i = first + c.Tones.size(); i < played.size(); ++i) EXPECT_EQ(played[i].Hz, kBeatHz);
  }
}

// For 20 s of virtual time nothing may play: disabled even with both signals set, a rate of 0, 251
// or -60, or the beat switched off.
TEST(KVSoundTest, NothingIsPlayedWhileDisabledOrWithoutAValidRate) {
  struct TCase {
    const char* Name;
    std::function<void(TKVSound&)> Setup;
  };
  const TCase cases[] = {
      {"disabled",
       [](TKVSound& s) {
         s.SetChSS(120);
         s.SetAlarm(true);
         s.SetNextStage(true);
       }},
      {"rate 0", [](TKVSound& s) { s.SetEnabled(true); }},
      {"rate 251",
       [](TKVSound& s) {
         s.SetChSS(251);
         s.SetEnabled(true);
       }},
      {"rate -60",
       [](TKVSound& s) {
         s.SetChSS(-60);
         s.SetEnabled(true);
       }},
      {"beat off",
       [](TKVSound& s) {
         s.SetChSS(120);
         s.SetChSSEnabled(false);
         s.SetEnabled(true);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBench bench;
    auto sound = bench.MakeSound();
    c.Setup(*sound);
    // 20000 virtual ms outlasts the three-second hold and many beat intervals at rate 120.
    ASSERT_TRUE(Eventually([&] { return bench.Now() - TBench::kStart > 20000; }));
    sound.reset();
    EXPECT_TRUE(bench.Played().empty());
  }
}

// With signals switched off the flags stay set while only beats play; once switched on, the alarm
// plays before the next stage although the next stage was set first.
TEST(KVSoundTest, SignalsWaitWhileSwitchedOffButTheBeatGoesOn) {
  TBench bench;
  auto sound = bench.MakeSound();
  sound->SetServEnabled(false);
  sound->SetChSS(120);
  sound->SetNextStage(true);
  sound->SetAlarm(true);
  sound->SetEnabled(true);
  ASSERT_TRUE(bench.WaitForTones(kBeatHz, 4));
  EXPECT_EQ(bench.Played().size(), bench.Played(kBeatHz).size());
  EXPECT_TRUE(sound->GetAlarm());
  EXPECT_TRUE(sound->GetNextStage());

  // Switched on, the alarm goes first, then the next stage.
  sound->SetServEnabled(true);
  // 2000 Hz is the last tone of the next stage, so both signals have played by then.
  ASSERT_TRUE(bench.WaitForTones(2000, 1));
  sound.reset();
  std::vector<int> signals;
  for (const TPlayed& p : bench.Played())
    if (p.Hz != kBeatHz) signals.push_back(p.Hz);
  EXPECT_EQ(signals, (std::vector<int>{4000, 4000, 4000, 3000, 2000}));
}

// Destroying the sound mid-alarm allows at most the alarm's three tones, and none are added
// afterwards.
TEST(KVSoundTest, DestroyingDuringAnAlarmEndsTheThread) {
  TBench bench;
  auto sound = bench.MakeSound();
  sound->SetAlarm(true);
  sound->SetEnabled(true);
  ASSERT_TRUE(bench.WaitForTones(4000, 1));
  sound.reset();
  const std::size_t count = bench.Played().size();
  EXPECT_LE(count, 3u);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(bench.Played().size(), count);
}

// A file not yet created reads as empty, so the polling below simply waits.
std::vector<std::string> ReadLines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The log name is taken when the sound is created, so unsetting the variable afterwards does not
// stop the logging; with rate 0 no beats play, leaving exactly the two next-stage tones.
TEST(KVSoundTest, TheToneLogNamedAtCreationGetsALinePerTone) {
  testing::TTempDir dir;
  const std::string file = dir.File("tones.log");
  ::setenv(kToneLogVariable, file.c_str(), 1);
  auto sound = std::make_unique<TKVSound>();
  ::unsetenv(kToneLogVariable);
  sound->SetEnabled(true);
  sound->SetNextStage(true);
  ASSERT_TRUE(Eventually([&] { return ReadLines(file).size() >= 2; }));
  sound.reset();
  const auto lines = ReadLines(file);
  ASSERT_EQ(lines.size(), 2u);
  // Hours 00 to 23, then minutes, seconds and milliseconds.
  const std::string time = R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{3})";
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(time + " 3000 Hz 10 ms"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(time + " 2000 Hz 20 ms"))) << lines[1];
}

// An unknown PCM device makes the output silent: all three tones still reach the tone log, and the
// main log gets exactly one warning, stored in CP1251.
TEST(KVSoundTest, WithoutASoundDeviceTonesAreOnlyLoggedAndTheWarningComesOnce) {
  testing::TLogFolder folder;
  auto log = testing::TLogFolder::OpenLog();
  const std::string tones = folder.File("tones.log");
  {
    TToneOutput output("kalvo_no_such_pcm", tones);
    for (int i = 0; i < 3; ++i) output.PlayTone(3100, 10);
    EXPECT_TRUE(output.IsSilent());
  }
  // The log is written asynchronously, so it must be idle before the global is cleared, the log
  // closed and the file read.
  ASSERT_TRUE(log->WaitIdle(std::chrono::seconds(5)));
  gFileLog = nullptr;
  log.reset();
  const auto lines = testing::ReadLogLines(folder.LogFile());
  ASSERT_EQ(lines.size(), 1u);
  const std::string line = Cp1251ToUtf8(lines[0]);
  EXPECT_NE(line.find("WAR"), std::string::npos) << line;
  EXPECT_NE(line.find("Звук недоступен: "), std::string::npos) << line;
  EXPECT_EQ(ReadLines(tones).size(), 3u);
}

// Each pause is the tone's length plus 50 ms, so one tone finishes before the next; a working
// device leaves the output audible and the log empty.
TEST(KVSoundTest, ThroughAWorkingDeviceTheOutputKeepsPlaying) {
  testing::TLogFolder folder;
  auto log = testing::TLogFolder::OpenLog();
  {
    // ALSA's null device takes the samples like a sound card and plays nothing.
    TToneOutput output("null");
    for (const int ms : {5, 10, 20, 5}) {
      output.PlayTone(4000, ms);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms + 50));
    }
    EXPECT_FALSE(output.IsSilent());
  }
  ASSERT_TRUE(log->WaitIdle(std::chrono::seconds(5)));
  gFileLog = nullptr;
  log.reset();
  EXPECT_TRUE(testing::ReadLogLines(folder.LogFile()).empty());
}

}  // namespace
}  // namespace kv
