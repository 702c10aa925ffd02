// libFuzzer entry: arbitrary bytes as a CSV ECG file (the file source and the exchange package's
// samples read this way). The result is a matrix of equal columns or an EConvertError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "kv_exceptions.h"
#include "kv_utils.h"

namespace {

template <class TMatrix>
void CheckShape(const TMatrix& m, std::string_view text) {
  if (m.empty()) return;
  for (const auto& column : m) KALVO_FUZZ_CHECK(column.size() == m[0].size());
  // Every value came from at least one character and one separator or line end.
  KALVO_FUZZ_CHECK(m.size() * m[0].size() <= text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool header : {false, true}) {
    try {
      CheckShape(kv::ParseCSV(text, header, "fuzz.csv"), text);
    } catch (const kv::EConvertError&) {
    }
    try {
      CheckShape(kv::ParseCSVInt(text, header, "fuzz.csv"), text);
    } catch (const kv::EConvertError&) {
    }
  }
  return 0;
}
