/*
 * Tests the pattern correlator: 500-sample complexes become z-scored patterns, training replaces a
 * close match or adds a new pattern, and recognition copies the wave points of the best pattern
 * into the caller's points. The pattern file is a plain run of fixed 1524-byte records; the tests
 * check its byte layout, an exact round trip and how damaged files are loaded. Synthetic complexes
 * and points come from the helpers below. A fixture gives each file test its own temporary
 * directory, and a last test runs recognizers and trainers on one correlator at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "kv_fileutils.h"
#include "uCorrelator.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A 500-sample complex: P, QRS and T as Gaussian waves, scaled and offset. Shape 1 turns the R
// wave into a deep S-like wave, shape 2 moves the R wave 15 samples later.
TSmintV MakeComplex(int shape = 0, double scale = 1.0, int offset = 0, int noise = 0) {
  // Unnormalised Gaussian of height 1 at `at`, with `width` as its standard deviation.
  auto g = [](int i, double at, double width) { return std::exp(-(i - at) * (i - at) / (2 * width * width)); };
  TSmintV c(500);
  uint32_t seed = 7;
  for (int i = 0; i < 500; ++i) {
    const double r = shape == 1 ? 600 * g(i, 250, 5) : -600 * g(i, shape == 2 ? 265 : 250, 5);
    const double v = -40 * g(i, 150, 12) + 60 * g(i, 236, 3) + r + 150 * g(i, 265, 4) - 120 * g(i, 400, 25);
    // Linear congruential step from a fixed seed, so every call with the same noise gives the same
    // noise. With noise 2, the value mod 5 is 0..4, so the added noise n is -2..2.
    seed = seed * 1103515245u + 12345u;
    const int n = noise ? static_cast<int>((seed >> 16) % (2 * noise + 1)) - noise : 0;
    // Scale is applied before rounding and the offset after it, so a scaled, offset copy is an
    // affine image of the base complex, apart from rounding and noise.
    c[i] = static_cast<int16_t>(std::lround(v * scale) + offset + n);
  }
  return c;
}

// Every time is fixed, so the isoline, the lead and the TCenter shift are the only fields that
// tell one set of points from another.
TWavePoints MakePoints(int isoline, int32_t lead = 1, float shift = 0) {
  TWavePoints p;
  p.Center = 250;
  p.TCenter = 0.2f + shift;
  p.PEnd = 0.1f;
  p.QRSOnset = 0.16f;
  p.QEnd = 0.17f;
  p.REnd = 0.2f;
  p.SEnd = 0.24f;
  p.JPoint = 0.25f;
  p.IPoint = 0.29f;
  p.TEnd = 0.6f;
  p.PPeak = 0.05f;
  p.RPeak = 0.2f;
  p.TPeak = 0.5f;
  p.Flags = 2 | 4 | 8 | 64;
  std::memcpy(p.QRSType.data(), "qRs", 3);
  p.Isoline = isoline;
  p.Lead = lead;
  return p;
}

bool SamePoints(const TWavePoints& a, const TWavePoints& b) {
  // Byte comparison, so the float fields must match bit for bit.
  return std::memcmp(&a, &b, sizeof(TWavePoints)) == 0;
}

class CorrelatorFile : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and separate tests apart. Removing the
    // directory first clears anything a crashed run left behind.
    FDir = fs::temp_directory_path() /
           ("kalvo_corr_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  std::string File(const std::string& name) const { return (FDir / name).string(); }
  fs::path FDir;
};

// ---- patterns and correlation ----

TEST(Correlator, PatternAndCorrelationOfScaledCopies) {
  // From 500 samples the pattern keeps 350 values. Its self-correlation is expected to be 349/350
  // rather than 1.
  const PEcgPattern a = TCorrelator::ToPattern(MakeComplex(), 70);
  const PEcgPattern b = TCorrelator::ToPattern(MakeComplex(0, 2.5, -300), 70);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Values.size(), 350u);
  EXPECT_EQ(a->ChSS, 70);
  EXPECT_NEAR(TCorrelator::CorrelationOptimized(a->Values, *a), 349.0 / 350.0, 1e-6);
  // A scaled, offset copy correlates as the original does, because the pattern removes level and
  // scale. The looser bound allows for rounding to 16 bits after scaling by 2.5.
  EXPECT_NEAR(TCorrelator::CorrelationOptimized(b->Values, *a), 349.0 / 350.0, 1e-5);
  const PEcgPattern c = TCorrelator::ToPattern(MakeComplex(1), 70);
  EXPECT_LT(TCorrelator::CorrelationOptimized(c->Values, *a), 0.5);

  // A constant complex has no deviation to normalise by, so no pattern is made.
  EXPECT_EQ(TCorrelator::ToPattern(TSmintV(500, 42), 70), nullptr);  // flat
  EXPECT_EQ(TCorrelator::ToPattern(TSmintV(450, 1), 70), nullptr);   // too short
}

TEST(Correlator, TrainingReplacesNearIdenticalAndAddsDifferent) {
  TCorrelator corr;
  ASSERT_TRUE(corr.Train(MakeComplex(), MakePoints(10), 70));
  EXPECT_TRUE(corr.Modified());
  // The same shape again (noisy, scaled, another rate inside +-20) replaces the first pattern.
  ASSERT_TRUE(corr.Train(MakeComplex(0, 1.2, 5, 2), MakePoints(20, 2), 85));
  ASSERT_EQ(corr.Count(), 1);
  const TEcgPattern p = corr.GetPattern(0);
  EXPECT_EQ(p.ChSS, 85);
  EXPECT_EQ(p.Points.Lead, 2);
  // The stored values are z-scores: the mean is exactly 0 and the deviation is 1.
  EXPECT_EQ(p.Mean, 0.0);
  EXPECT_NEAR(p.StdDev, 1.0, 1e-6);
  // A different shape, or the same shape at a rate 21 away, is added.
  ASSERT_TRUE(corr.Train(MakeComplex(2), MakePoints(0), 85));
  // The replaced pattern now has rate 85, and 106 - 85 = 21 is one past the reach of ±20, so this
  // is a third pattern.
  ASSERT_TRUE(corr.Train(MakeComplex(), MakePoints(0), 106));
  EXPECT_EQ(corr.Count(), 3);
  EXPECT_FALSE(corr.Train(TSmintV(500, 3), MakePoints(0), 70));  // flat: nothing stored
  EXPECT_EQ(corr.Count(), 3);
}

TEST(Correlator, RecognizeTakesThePointsOfTheBestPattern) {
  TCorrelator corr;
  TWavePoints points = MakePoints(0, 3);
  EXPECT_FALSE(corr.Recognize(MakeComplex(), points, 70));  // no pattern yet

  // Trained at isoline 7 on a complex of mean m and deviation s: IsolineZ = (7 - m) / s.
  const TWavePoints trained = MakePoints(7, 1);
  ASSERT_TRUE(corr.Train(MakeComplex(), trained, 70));
  // A second pattern of another shape, whose points differ in isoline, lead and TCenter, so a
  // wrong match would show.
  ASSERT_TRUE(corr.Train(MakeComplex(1), MakePoints(-50, 4, 0.01f), 70));

  struct Case {
    TSmintV complex;
    int rate;
    bool found;
    int isoline;  // expected when found
  };
  const Case cases[] = {
      {MakeComplex(), 70, true, 7},
      {MakeComplex(0, 2.0, 100), 90, true, 114},  // isoline follows the scale and offset
      {MakeComplex(0, 1.0, 0, 3), 50, true, 7},   // noisy copy at the lower rate limit
      {MakeComplex(), 91, false, 0},              // rate out of reach
      {MakeComplex(), 49, false, 0},
      {MakeComplex(2), 70, false, 0},             // R wave moved: a different complex
      {TSmintV(500, 0), 70, false, 0},            // flat
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // A sentinel lead and isoline in the output show whether a failed call left the points
    // untouched.
    TWavePoints out = MakePoints(-1, 9);
    const TWavePoints before = out;
    ASSERT_EQ(corr.Recognize(c.complex, out, c.rate), c.found);
    if (!c.found) {
      EXPECT_TRUE(SamePoints(out, before));
      continue;
    }
    // Everything except the isoline comes from the stored pattern, not from the points passed in.
    TWavePoints expected = trained;
    expected.Isoline = c.isoline;
    EXPECT_TRUE(SamePoints(out, expected)) << out.Isoline;
  }
}

// ---- the pattern file ----

uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Assembles the bytes little-endian, whatever the host's byte order.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

float SingleAt(const std::string& s, size_t at) {
  const uint32_t v = U32At(s, at);
  float f;
  // Reinterprets the bits as a float through memcpy rather than a pointer cast.
  std::memcpy(&f, &v, 4);
  return f;
}

// Three different shapes, so no training replaces another. The second has rate 60, isoline -30,
// lead 5 and TCenter 0.22.
void Train3(TCorrelator& corr) {
  ASSERT_TRUE(corr.Train(MakeComplex(), MakePoints(7, 1), 72));
  ASSERT_TRUE(corr.Train(MakeComplex(1), MakePoints(-30, 5, 0.02f), 60));
  ASSERT_TRUE(corr.Train(MakeComplex(2), MakePoints(12, 11), 130));
}

TEST_F(CorrelatorFile, RecordLayoutAndByteExactRoundTrip) {
  TCorrelator corr;
  Train3(corr);
  corr.Save(File("a.crr"));
  EXPECT_FALSE(corr.Modified());
  const std::string a = TFileUtils::FileToStr(File("a.crr"));
  ASSERT_EQ(a.size(), 3u * 1524u);

  // Fields of the second record at their places.
  const size_t r = 1524;
  const TEcgPattern p = corr.GetPattern(1);
  EXPECT_EQ(SingleAt(a, r + 4 * 17), p.Values[17]);
  double mean, dev;
  std::memcpy(&mean, a.data() + r + 1400, 8);
  std::memcpy(&dev, a.data() + r + 1408, 8);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(dev, p.StdDev);
  EXPECT_EQ(U32At(a, r + 1416), 250u);                   // Center
  EXPECT_EQ(SingleAt(a, r + 1420), 0.22f);               // TCenter
  EXPECT_EQ(SingleAt(a, r + 1424), 0.1f);                // PEnd
  EXPECT_EQ(SingleAt(a, r + 1424 + 4 * 8), 0.29f);       // IPoint
  EXPECT_EQ(SingleAt(a, r + 1488), 0.5f);                // TPeak
  EXPECT_EQ(U32At(a, r + 1492), 2u | 4u | 8u | 64u);     // Flags
  EXPECT_EQ(a.substr(r + 1496, 8), std::string("qRs\0\0\0\0\0", 8));
  EXPECT_EQ(static_cast<int32_t>(U32At(a, r + 1504)), -30);  // Isoline
  EXPECT_EQ(U32At(a, r + 1508), 5u);                     // Lead
  EXPECT_EQ(SingleAt(a, r + 1512), p.IsolineZ);
  EXPECT_EQ(U32At(a, r + 1516), 60u);                    // ChSS
  EXPECT_EQ(U32At(a, r + 1520), 0u);

  TCorrelator loaded;
  EXPECT_EQ(loaded.Load(File("a.crr")), 0);
  EXPECT_EQ(loaded.Count(), 3);
  EXPECT_FALSE(loaded.Modified());
  // Save writes only when something changed. WriteFile always writes, and its output must match
  // the first file byte for byte.
  loaded.Save(File("unchanged.crr"));  // nothing changed: nothing written
  EXPECT_FALSE(fs::exists(File("unchanged.crr")));
  loaded.WriteFile(File("b.crr"));
  EXPECT_EQ(TFileUtils::FileToStr(File("b.crr")), a);

  TWavePoints out;
  ASSERT_TRUE(loaded.Recognize(MakeComplex(), out, 72));
  EXPECT_EQ(out.Isoline, 7);

  // Loading a missing file still empties the correlator.
  EXPECT_EQ(loaded.Load(File("missing.crr")), 0);  // a missing file is no error
  EXPECT_EQ(loaded.Count(), 0);
}

TEST_F(CorrelatorFile, DamagedFilesLoadOnlyUsablePatterns) {
  TCorrelator corr;
  Train3(corr);
  corr.WriteFile(File("good.crr"));
  const std::string good = TFileUtils::FileToStr(File("good.crr"));

  // Copies the good file and overwrites n bytes at an offset inside the given record.
  auto patch = [&](size_t record, size_t offset, const void* bytes, size_t n) {
    std::string s = good;
    std::memcpy(s.data() + record * 1524 + offset, bytes, n);
    return s;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double zero = 0.0;
  const float inf = std::numeric_limits<float>::infinity();
  const float farTime = 1e30f;
  const int32_t farCenter = 1000000000;
  const float bigValue = 1000.0f;
  // 5000 bytes hold three full records and a 428-byte tail, so all three records are rejected.
  std::string garbage(5000, '\0');
  uint32_t seed = 99;
  for (char& ch : garbage) {
    seed = seed * 1103515245u + 12345u;
    ch = static_cast<char>(seed >> 24);
  }
  std::string cutValues = good + good.substr(0, 1000);   // tail without its deviation
  // The 1000-byte tail ends inside the values. The 1450-byte tail reaches past the deviation,
  // which ends at byte 1416, and is loaded as a fourth pattern.
  std::string cutPoints = good + good.substr(0, 1450);   // tail with values and deviation

  struct Case {
    const char* name;
    std::string data;
    int count;
    int skipped;
  };
  const Case cases[] = {
      {"short tail ignored", good + std::string(819, '\x7f'), 3, 0},
      {"cut record without deviation", cutValues, 3, 1},
      {"cut record with values kept", cutPoints, 4, 0},
      {"NaN deviation", patch(1, 1408, &nan, 8), 2, 1},
      {"zero deviation", patch(0, 1408, &zero, 8), 2, 1},
      {"infinite value", patch(2, 40, &inf, 4), 2, 1},
      {"value far from a z-score", patch(1, 0, &bigValue, 4), 2, 1},
      {"absurd point time", patch(0, 1424 + 4 * 9, &farTime, 4), 2, 1},
      {"absurd centre", patch(2, 1416, &farCenter, 4), 2, 1},
      {"garbage", garbage, 0, 3},
      {"empty", std::string(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFileUtils::StrToFile(File("bad.crr"), c.data);
    TCorrelator loaded;
    EXPECT_EQ(loaded.Load(File("bad.crr")), c.skipped);
    EXPECT_EQ(loaded.Count(), c.count);
    for (int i = 0; i < loaded.Count(); ++i)
      EXPECT_TRUE(TEcgPatterns::IsUsablePattern(loaded.GetPattern(i)));
    // Whatever survived never gives points from a bad record.
    TWavePoints out;
    // Only record 0 was trained on this shape near rate 72, so any match must give its points.
    if (loaded.Recognize(MakeComplex(), out, 72)) {
      EXPECT_TRUE(SamePoints(out, MakePoints(7, 1)));
    }
  }
}

TEST_F(CorrelatorFile, GlobalCorrelatorLoadsAndSavesItsFile) {
  TCorrelator seed;
  Train3(seed);
  seed.WriteFile(File("prog.crr"));
  // Loads the three records. The added training is at rate 200, far from every stored rate, so it
  // adds a fourth pattern. Freeing the correlator writes it back.
  CreateGlobalCorrelator(File("prog.crr"));
  ASSERT_NE(GetGlobalCorrelator(), nullptr);
  EXPECT_EQ(GetGlobalCorrelator()->Count(), 3);
  ASSERT_TRUE(GetGlobalCorrelator()->Train(MakeComplex(0, 1, 0, 40), MakePoints(1), 200));
  FreeGlobalCorrelator();
  EXPECT_EQ(GetGlobalCorrelator(), nullptr);
  EXPECT_EQ(fs::file_size(File("prog.crr")), 4u * 1524u);
}

// ---- sharing between threads ----

TEST(Correlator, ConcurrentRecognizeAndTrain) {
  TCorrelator corr;
  ASSERT_TRUE(corr.Train(MakeComplex(), MakePoints(7, 1), 70));
  const TSmintV known = MakeComplex(0, 1.5, 40);
  std::atomic<int> misses{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        TWavePoints out;
        // The trainers only add other shapes or replace this one by an equal one.
        if (!corr.Recognize(known, out, 70) || out.Lead != 1) ++misses;
      }
    });
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // Shapes 1 and 2 at rates 70..74, all within reach of each other, so each shape keeps
        // replacing its own pattern.
        corr.Train(MakeComplex(1 + (i % 2), 1.0 + 0.1 * t, i), MakePoints(i, 4), 70 + i % 5);
        corr.Train(MakeComplex(), MakePoints(7, 1), 70);
        (void)corr.Count();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(misses.load(), 0);
  EXPECT_LE(corr.Count(), 3);  // replacements, not growth: one pattern per shape
}

}  // namespace
}  // namespace kv
