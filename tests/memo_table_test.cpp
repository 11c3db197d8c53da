// The memo table against std::unordered_map: random keys that collide in the low bits and
// in the hash's slots, results replaced, the table grown many times over, then cleared and
// filled again; and the key it cannot hold refused. The pair cache through a resize: what
// it finds is always the result stored for that pair.
#include "sets/memo_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ramivo {
namespace {

TEST(MemoTable, HoldsWhatAMapHoldsThroughEveryGrowth) {
  std::mt19937_64 random(99);
  MemoTable table;
  std::unordered_map<std::uint64_t, std::uint32_t> expected;
  for (int i = 0; i < 200000; ++i) {
    // Keys of diagram memos: two small references packed, many sharing one half; now and
    // then one already stored gets a new result.
    const std::uint64_t key = random() % 4 == 0 && !expected.empty()
                                  ? expected.begin()->first
                                  : (random() % 3000) << 32 | (random() % 3000);
    const auto value = static_cast<std::uint32_t>(random());
    table.Insert(key, value);
    expected[key] = value;
    if (i % 997 == 0) {
      std::uint32_t found = 0;
      const std::uint64_t absent = std::uint64_t{5000} << 32 | i;
      EXPECT_FALSE(table.Find(absent, found)) << i;
    }
  }
  ASSERT_EQ(table.size(), expected.size());
  for (const auto& [key, value] : expected) {
    std::uint32_t found = 0;
    ASSERT_TRUE(table.Find(key, found)) << key;
    ASSERT_EQ(found, value) << key;
  }
  std::uint32_t found = 0;
  EXPECT_THROW(table.Insert(MemoTable::kFree, 1), std::invalid_argument);
  EXPECT_FALSE(table.Find(MemoTable::kFree, found));

  table.Clear();
  EXPECT_EQ(table.size(), 0u);
  for (const auto& [key, value] : expected) ASSERT_FALSE(table.Find(key, found)) << key;
  for (std::uint64_t key = 0; key < 5000; ++key) table.Insert(key, static_cast<std::uint32_t>(key));
  for (std::uint64_t key = 0; key < 5000; ++key) {
    ASSERT_TRUE(table.Find(key, found));
    ASSERT_EQ(found, key);
  }
}

TEST(PairCache, FindsOnlyTrueResultsThroughResizes) {
  std::mt19937 random(5);
  PairCache cache(64);
  auto result_of = [](int a, int b) { return a * 7919 + b; };
  std::vector<std::pair<int, int>> inserted;
  for (const std::size_t slots : {64u, 4096u, 128u, 8192u}) {
    cache.Resize(slots);
    ASSERT_EQ(cache.size(), slots);
    for (int i = 0; i < 3000; ++i) {
      const int a = static_cast<int>(random() % 500), b = static_cast<int>(random() % 500);
      cache.Insert(a, b, result_of(a, b));
      inserted.emplace_back(a, b);
    }
    int held = 0;
    for (const auto& [a, b] : inserted) {
      int result = -1;
      if (cache.Find(a, b, result)) {
        ASSERT_EQ(result, result_of(a, b)) << a << " " << b;
        ++held;
      }
    }
    // The last pair inserted is always there.
    int result = -1;
    EXPECT_TRUE(cache.Find(inserted.back().first, inserted.back().second, result));
    EXPECT_GT(held, 0);
  }
  // Growing keeps every entry that no other pair displaced: each pair the small table still
  // holds is found, with its result, in a table far larger (where these few do not meet).
  PairCache few(16);
  for (int a = 0; a < 12; ++a) few.Insert(a, a + 1, result_of(a, a + 1));
  std::vector<int> held_before;
  for (int a = 0; a < 12; ++a) {
    int result = -1;
    if (few.Find(a, a + 1, result)) held_before.push_back(a);
  }
  ASSERT_GE(held_before.size(), 2u);
  ASSERT_LT(held_before.size(), 12u) << "no pair displaced another: the case shows nothing";
  few.Resize(1 << 16);
  for (const int a : held_before) {
    int result = -1;
    EXPECT_TRUE(few.Find(a, a + 1, result)) << a;
    EXPECT_EQ(result, result_of(a, a + 1)) << a;
  }
}

}  // namespace
}  // namespace ramivo
