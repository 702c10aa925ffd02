#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kv_loopedmatrix.h"

namespace kv {
namespace {

// n samples per lead; lead l, sample i holds first + i + 1000 * l.
TSmintM Block(int leads, int n, int first) {
  TSmintM m(static_cast<size_t>(leads));
  for (int l = 0; l < leads; ++l)
    for (int i = 0; i < n; ++i)
      m[static_cast<size_t>(l)].push_back(static_cast<int16_t>(first + i + 1000 * l));
  return m;
}

// The values of one lead as ints, for readable failures.
std::vector<int> Lead(const TSmintM& m, size_t lead) {
  return {m[lead].begin(), m[lead].end()};
}

TEST(LoopedSmMatrix, AppendAcrossTheEndWrapsAndFillsTheRing) {
  TLoopedSmMatrix ring(2, 8);
  ring.Append(Block(2, 5, 1));  // samples 1..5 at positions 0..4
  ASSERT_EQ(ring.GetWritePos(), 5);
  ring.Append(Block(2, 6, 6));  // 6..8 at positions 5..7, 9..11 at 0..2

  EXPECT_EQ(ring.GetWritePos(), 3);
  EXPECT_EQ(ring.GetCount(), 8);
  const int expectedAtPos[8] = {9, 10, 11, 4, 5, 6, 7, 8};
  for (int pos = 0; pos < 8; ++pos) {
    EXPECT_EQ(ring.GetData(0, pos), expectedAtPos[pos]) << pos;
    EXPECT_EQ(ring.GetData(1, pos), expectedAtPos[pos] + 1000) << pos;
  }
  EXPECT_EQ(ring.GetData(0, -1), 8);  // ring index taken modulo the capacity

  TSmintM last;
  ring.GetLastData(last, 8);
  EXPECT_EQ(Lead(last, 0), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11}));  // oldest first
  EXPECT_EQ(Lead(last, 1).back(), 1011);
}

TEST(LoopedSmMatrix, ReadsAreCutToTheFilledCount) {
  TLoopedSmMatrix ring(3, 8);
  ring.Append(Block(3, 5, 1));
  struct Case {
    int n;
    std::vector<int> lead0;
  };
  const Case cases[] = {
      {20, {1, 2, 3, 4, 5}},  // more than filled: only what is there
      {1, {5}},               // exactly the newest one
      {0, {}},                // every lead empty
      {-4, {}},
  };
  for (const auto& c : cases) {
    TSmintM out;
    ring.GetLastData(out, c.n);
    ASSERT_EQ(out.size(), 3u) << c.n;
    EXPECT_EQ(Lead(out, 0), c.lead0) << c.n;
    EXPECT_EQ(out[2].size(), c.lead0.size()) << c.n;
  }
}

TEST(LoopedSmMatrix, GetDataAtPosWrapsAndTakesNegativePositions) {
  TLoopedSmMatrix ring(1, 8);
  ring.Append(Block(1, 8, 0));  // position p holds p
  struct Case {
    int pos, n;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {6, 4, {6, 7, 0, 1}},
      {-2, 3, {6, 7, 0}},
      {-10, 2, {6, 7}},
      {17, 2, {1, 2}},
      {3, 50, {3, 4, 5, 6, 7, 0, 1, 2}},
  };
  for (const auto& c : cases) {
    TSmintM out;
    ring.GetDataAtPos(out, c.pos, c.n);
    EXPECT_EQ(Lead(out, 0), c.expected) << c.pos << "," << c.n;
  }
}

TEST(LoopedSmMatrix, BlockLeadCountsAndOversizedBlocks) {
  TLoopedSmMatrix ring(2, 4);
  ring.Append(Block(3, 2, 1));  // the third block lead is ignored
  ring.Append(Block(1, 2, 3));  // only lead 0 is written
  TSmintM out;
  ring.GetLastData(out, 4);
  EXPECT_EQ(Lead(out, 0), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Lead(out, 1), (std::vector<int>{1001, 1002, 0, 0}));

  // Of a block longer than the ring only its newest samples stay, in ring order.
  ring.Append(Block(2, 6, 10));
  ring.GetLastData(out, 4);
  EXPECT_EQ(Lead(out, 0), (std::vector<int>{12, 13, 14, 15}));
  EXPECT_EQ(ring.GetWritePos(), 2);

  ring.Reset();
  EXPECT_EQ(ring.GetCount(), 0);
  ring.GetLastData(out, 4);
  EXPECT_TRUE(out[0].empty());

  TLoopedSmMatrix empty(12, 0);  // a ring not sized yet
  empty.Append(Block(12, 20, 0));
  empty.GetLastData(out, 20);
  EXPECT_EQ(out.size(), 12u);
  EXPECT_TRUE(out[0].empty());
}

// One writer appends a running counter to every lead; readers must always see consecutive values,
// equal across leads (no torn copy).
TEST(LoopedSmMatrix, ConcurrentReadersSeeWholeAppends) {
  constexpr int kLeads = 12, kCapacity = 500, kBlock = 20, kBlocks = 2000;
  TLoopedSmMatrix ring(kLeads, kCapacity);
  std::atomic<bool> done{false};
  std::atomic<int> faults{0};

  auto reader = [&] {
    TSmintM out;
    while (!done) {
      ring.GetLastData(out, 200);
      for (size_t i = 1; i < out[0].size(); ++i) {
        if (static_cast<int16_t>(out[0][i - 1] + 1) != out[0][i]) ++faults;
        if (out[kLeads - 1][i] != out[0][i]) ++faults;
      }
    }
  };
  std::thread r1(reader), r2(reader);
  TSmintM block(kLeads, TSmintV(kBlock));
  int16_t counter = 0;
  for (int b = 0; b < kBlocks; ++b) {
    for (int i = 0; i < kBlock; ++i, ++counter)
      for (auto& lead : block) lead[static_cast<size_t>(i)] = counter;
    ring.Append(block);
  }
  done = true;
  r1.join();
  r2.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(ring.GetCount(), kCapacity);
}

}  // namespace
}  // namespace kv
