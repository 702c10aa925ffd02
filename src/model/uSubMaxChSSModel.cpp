/*
 * Builds two 51-entry tables of maximal heart rate, one per sex, for ages 20 to 70, by linear
 * interpolation between six anchors set ten years apart. The tables are built on first use as
 * function statics. Get looks an age up in them, LevelPercent parses a percent from a level text,
 * and Threshold scales the first by the second to an integer.
 */
#include "uSubMaxChSSModel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "kv_strutils.h"

namespace kv {
namespace {

// The table is linear between the anchor ages, each value rounded to one decimal.
std::array<double, 51> BuildTable(const std::array<double, 6>& anchors) {
  std::array<double, 51> t{};
  for (int i = 0; i <= 50; ++i) {
    // seg is capped at 4, so i = 50 uses the last segment with frac 1.0 and lands exactly on
    // anchors[5]. Example for men: i = 25 gives seg 2, frac 0.5, so 178 + (170 - 178) x 0.5 =
    // 174.0.
    const int seg = std::min(i / 10, 4);
    const double frac = (i - seg * 10) / 10.0;
    const double v = anchors[static_cast<size_t>(seg)] +
                     (anchors[static_cast<size_t>(seg) + 1] - anchors[static_cast<size_t>(seg)]) * frac;
    t[static_cast<size_t>(i)] = std::round(v * 10.0) / 10.0;
  }
  return t;
}

const std::array<double, 51>& Men() {
  static const auto t = BuildTable({195.0, 187.0, 178.0, 170.0, 162.0, 157.0});
  return t;
}

const std::array<double, 51>& Women() {
  static const auto t = BuildTable({198.0, 189.0, 179.0, 171.0, 163.0, 157.0});
  return t;
}

}  // namespace

double TSubMaxChSSModel::Get(int age, bool male) {
  // Example: age 45 gives index 25; age 15 gives 0 and age 90 gives 50.
  const int index = std::clamp(age - 20, 0, 50);
  return (male ? Men() : Women())[static_cast<size_t>(index)];
}

int TSubMaxChSSModel::LevelPercent(const std::string& levelText) {
  const std::string head(Trim(std::string_view(levelText).substr(0, 3)));
  int v = 0;
  const auto r = std::from_chars(head.data(), head.data() + head.size(), v);
  // "75 %" takes "75 " and trims it to "75", giving 75. "100 %" gives 100. "abc", an empty text or
  // "7a" (trailing non-digit) fall back to 75.
  if (head.empty() || r.ec != std::errc() || r.ptr != head.data() + head.size()) return 75;
  return v;
}

int TSubMaxChSSModel::Threshold(int age, bool male, const std::string& levelText) {
  // Example: a male aged 45 at "75 %" gives 174.0 x 75 / 100 = 130.5. Under the default rounding
  // mode nearbyint takes that to 130.
  return static_cast<int>(std::nearbyint(Get(age, male) * LevelPercent(levelText) / 100.0));
}

}  // namespace kv
