// libFuzzer entry: arbitrary bytes from the serial electrocardiograph's line.
//
// The first byte picks the sizes of the reads the bytes arrive in; the scanner, carrying the cut
// frame of one read over to the next as the reading thread does, must find the same frames as in
// one read of everything, and never keep a whole frame's worth of bytes for the next read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "uSerialEcgSource.h"

namespace {

constexpr size_t kFrame = kv::TSerialEcgSourceBase::kFrameSize;
constexpr size_t kChunk = kv::TSerialEcgSourceBase::kReadChunk;
using TSamples = std::array<int16_t, 8>;

TSamples Samples(const uint8_t* frame) {
  TSamples s{};
  for (int i = 0; i < 8; ++i) s[static_cast<size_t>(i)] = kv::EcgFrameSample(frame, i);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t sizes = data[0];
  ++data;
  --size;

  std::vector<TSamples> whole;
  const size_t done = kv::ScanEcgFrames(data, size, [&](const uint8_t* f) { whole.push_back(Samples(f)); });
  KALVO_FUZZ_CHECK(done <= size && size - done < kFrame);
  KALVO_FUZZ_CHECK(done == size || data[done] == 0xAA);

  // The reading thread's buffer: the carried bytes, then at most one read.
  std::vector<uint8_t> buf(kChunk + kFrame);
  std::vector<TSamples> chunked;
  size_t carry = 0, at = 0, k = 0;
  while (at < size) {
    const size_t want = 1 + (static_cast<size_t>((sizes >> (k++ % 8)) & 0x7) * 7 + at) % kChunk;
    const size_t got = want < size - at ? want : size - at;
    std::memcpy(buf.data() + carry, data + at, got);
    at += got;
    const size_t n = carry + got;
    const size_t used = kv::ScanEcgFrames(buf.data(), n, [&](const uint8_t* f) { chunked.push_back(Samples(f)); });
    KALVO_FUZZ_CHECK(used <= n);
    carry = n - used;
    KALVO_FUZZ_CHECK(carry < kFrame);
    if (carry > 0) std::memmove(buf.data(), buf.data() + used, carry);
  }
  KALVO_FUZZ_CHECK(chunked == whole);
  return 0;
}
