// libFuzzer entry: arbitrary bytes received from an ergometer of protocol version 2 after a query
// or a written record. The record found is the first whole frame's, and it packs back to the very
// bytes it was read from.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fuzz_check.h"
#include "uBicControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace v2 = kv::bicv2;
  const int len = static_cast<int>(std::min<size_t>(size, kv::TBicControl::kRxBufferSize));
  const auto record = v2::FindStateRecord(data, len);
  if (record) {
    int at = 0;
    while (!(data[at] == v2::kMarkerFrame && data[at + 1] == v2::kCmdState && data[at + 2] == kv::TBicStateRecord::kSize))
      ++at;
    KALVO_FUZZ_CHECK(at + v2::kRecordFrameSize <= len);
    std::array<uint8_t, kv::TBicStateRecord::kSize> packed{};
    record->Pack(packed.data());
    KALVO_FUZZ_CHECK(std::memcmp(packed.data(), data + at + v2::kHeaderSize, packed.size()) == 0);
    KALVO_FUZZ_CHECK(kv::TBicStateRecord::Unpack(packed.data()) == *record);
  }
  (void)v2::FindConfirmation(data, len);
  return 0;
}
