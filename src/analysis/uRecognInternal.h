#pragma once
// Small helpers shared by the recognition units (not part of the public interface).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "kv_types.h"

namespace kv::recogn {

inline int Last(const TSmintV& v) { return static_cast<int>(v.size()) - 1; }
inline int Last(const TIntV& v) { return static_cast<int>(v.size()) - 1; }
inline int Sign(int v) { return v < 0 ? -1 : 1; }

// Window lo..hi of the complex clamped to it; Start is the complex index of element 0.
struct TWin {
  int Start = 0;
  TIntV W;
  int N() const { return static_cast<int>(W.size()); }
};

// Samples lo..hi (clamped) minus level.
inline TWin Cut(const TSmintV& complex, int lo, int hi, int level = 0) {
  TWin r;
  lo = std::max(lo, 0);
  hi = std::min(hi, Last(complex));
  r.Start = lo;
  if (lo > hi) return r;
  r.W.reserve(static_cast<size_t>(hi - lo + 1));
  for (int i = lo; i <= hi; ++i) r.W.push_back(complex[static_cast<size_t>(i)] - level);
  return r;
}

inline int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Index of the extreme of v over a..b (clamped to v); -1 when the range is empty.
// kind: 0 highest, 1 lowest, 2 largest magnitude; later = ties keep the later index.
inline int ExtremeIndex(const TIntV& v, int a, int b, int kind, bool later) {
  a = std::max(a, 0);
  b = std::min(b, Last(v));
  if (a > b) return -1;
  int best = a;
  auto key = [&](int i) -> int64_t {
    const int64_t x = v[static_cast<size_t>(i)];
    return kind == 0 ? x : (kind == 1 ? -x : (x < 0 ? -x : x));
  };
  for (int i = a + 1; i <= b; ++i) {
    const int64_t ki = key(i), kb = key(best);
    if (ki > kb || (later && ki == kb)) best = i;
  }
  return best;
}

// Index of the extreme of a working array (level-free window or its derivative) over a..b, with
// the tie rules of the shared vector search: highest keeps the earlier index, lowest and largest
// magnitude keep the later one. -1 when the range is empty.
inline int ArrayExtreme(const TIntV& v, int a, int b, int kind) { return ExtremeIndex(v, a, b, kind, kind != 0); }

// Index of the highest (or lowest) value of the complex in a..b (clamped), ties the earlier;
// a itself (clamped) when the range is empty.
inline int ComplexExtreme(const TSmintV& complex, int a, int b, bool highest) {
  const TWin w = Cut(complex, a, b);
  const int i = ExtremeIndex(w.W, 0, w.N() - 1, highest ? 0 : 1, false);
  if (i < 0) return std::clamp(a, 0, std::max(0, Last(complex)));
  return w.Start + i;
}

inline int Abs(int v) { return v < 0 ? -v : v; }

}  // namespace kv::recogn
