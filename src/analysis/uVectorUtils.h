#pragma once
// Small vector routines shared by the beat detector, the wave recognition and the averaged complex.
// None of them raises: empty input gives empty (or neutral) output.
#include <cstdint>

#include "kv_types.h"

namespace kv {

// First differences: out[0] = 0, out[i] = v[i] - v[i-1]. The 16-bit form keeps the low 16 bits
// of each difference, as a 16-bit sample array holds it.
TSmintV ToDerivative(const TSmintV& values);
TIntV ToDerivative(const TIntV& values);

// Lowest and highest value. The search starts from 65535 and -65535, so an empty array gives
// exactly those two values.
struct TMinMax {
  int Min = 65535;
  int Max = -65535;
};
TMinMax FindMinMax(const TSmintV& values);

// Every element divided by d, truncating toward zero. d = 0 leaves the values as they are.
void DevideVec(TIntV& values, int d);
// Appends x.
void IncLength(TIntV& values, int x);
void IncLength(TSmintV& values, int16_t x);

// Adaptive band of a derivative, one entry per block of blockSize samples (length =
// values.size() div blockSize + 1). Entry k describes the `window` values just before position
// blockSize*k (the first full window for the entries before it, the last computed one for the
// entries after the end). lower is the lowest level v in -128..0 for which more than `fraction`
// of the window is <= v, upper the highest level v in 128..0 for which more than `fraction` of the
// window is >= v (0 when no level qualifies). Each value is counted by its low 8 bits read as a
// signed byte. A block size below 1 gives empty arrays.
void GetDistribution(const TSmintV& values, int blockSize, int window, double fraction, TIntV& lower,
                     TIntV& upper);

}  // namespace kv
