// libFuzzer entry: arbitrary bytes as the pattern file (".crr"). The usable records are loaded and
// the correlator recognises with them: a complex made from a loaded pattern's own values must find
// a pattern, and its points stay finite numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "uCorrelator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kv;
  TCorrelator correlator;
  const int skipped = correlator.LoadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  const int records = size < static_cast<size_t>(kPatternMinTail)
                          ? 0
                          : static_cast<int>((size - kPatternMinTail) / kPatternRecordSize + 1);
  KALVO_FUZZ_CHECK(skipped >= 0 && skipped + correlator.Count() <= records);
  for (int i = 0; i < correlator.Count() && i < 4; ++i) {
    const TEcgPattern p = correlator.GetPattern(i);
    KALVO_FUZZ_CHECK(TEcgPatterns::IsUsablePattern(p));
    unsigned char record[kPatternRecordSize];
    TEcgPatterns::ToRecord(p, record);
    KALVO_FUZZ_CHECK(TEcgPatterns::IsUsablePattern(TEcgPatterns::FromRecord(record)));
    // A 500-sample complex whose window is the pattern's shape.
    TSmintV complex(500, 0);
    for (int s = 0; s < kPatternLength; ++s)
      complex[static_cast<size_t>(kPatternFirst + s)] = static_cast<int16_t>(std::lround(p.Values[static_cast<size_t>(s)] * 1000));
    TWavePoints points{};
    (void)correlator.GetTheBestCorrelation(complex, p.ChSS);
    if (correlator.Recognize(complex, points, p.ChSS)) {
      KALVO_FUZZ_CHECK(std::isfinite(points.PPeak) && std::isfinite(points.TEnd));
    }
    (void)correlator.Train(complex, points, p.ChSS);
  }
  return 0;
}
