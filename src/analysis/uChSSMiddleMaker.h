#pragma once
// Robust average of a series (heart rates, amplitudes, interval lengths).
#include "kv_types.h"

namespace kv {

class TChSSMiddleMaker {
public:
  // Weighted mean of the distinct value levels: the range min..max is cut into 101 bins of
  // (max - min) / 100; every occupied bin b contributes its level min + b*step with the weight
  // base^(count_b / largest count). So the most populated bin weighs `base` and a bin holding few
  // values a little over 1. Rounded to nearest, halves to even. Empty input gives 0, a series of
  // one repeated value gives that value. Callers pass base = 3.
  static int GetExtMiddleSum(const TSmintV& values, int base);
};

}  // namespace kv
