/*
 * Converts sample matrices between memory and a little-endian byte layout, and between recorded
 * and full lead sets. ToStream always writes the tagged current layout. FromStream measures the
 * bytes left with StreamRemaining, tries the tag, and falls back to the untagged rows-by-columns
 * layout, checking every count against the bytes left before it reads. The conversion pair maps
 * lead indices through kRecordedLeads12 or kRecordedLeadsNehb, and Convert8ChannelsTo12 fills in
 * the remaining leads with CalculateExtChannels. Samples are byte-swapped only on big-endian
 * hosts, so the stored form is the same on both.
 */
#include "kv_smintmatrix.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

namespace kv {
namespace {

// Mixed-endian hosts are refused at compile time, because the swap below handles only these two
// byte orders.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

// Keeps the low 16 bits: 40000 becomes -25536.
int16_t Wrap16(int32_t v) {
  return static_cast<int16_t>(v);
}

void SwapSamplesIfBigEndian([[maybe_unused]] int16_t* data, [[maybe_unused]] size_t n) {
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < n; ++i) {
      const auto u = static_cast<uint16_t>(data[i]);
      // Exchanges the two bytes of each sample: 0x1234 becomes 0x3412.
      data[i] = static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
    }
  }
}

// Least significant byte first whatever the host order; -1 is written as FF FF FF FF.
void WriteInt32(std::ostream& s, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
  s.write(b, 4);
}

int32_t ReadInt32(std::istream& s) {
  unsigned char b[4] = {};
  // On a short read the missing bytes stay zero and the stream's fail bit is set; the callers
  // check the bytes left before calling.
  s.read(reinterpret_cast<char*>(b), 4);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

bool ReadSamples(std::istream& s, TSmintV& lead, int64_t count) {
  lead.resize(static_cast<size_t>(count));
  // Samples are read straight into the vector as raw int16 bytes and then put into host order; the
  // result says whether all count * 2 bytes arrived.
  s.read(reinterpret_cast<char*>(lead.data()), static_cast<std::streamsize>(count * 2));
  SwapSamplesIfBigEndian(lead.data(), lead.size());
  return static_cast<bool>(s);
}


TSmintM ReadCurrentLayout(std::istream& s, int64_t left) {
  // left is the byte budget after the tag; each count is checked against it before anything is
  // allocated, so a damaged length cannot force a huge resize.
  if (left < 4) return {};
  const int32_t n = ReadInt32(s);
  left -= 4;
  // The lengths must fit in what is left: n = 3 needs 12 more bytes after the count.
  if (n < 0 || left < 4 * static_cast<int64_t>(n)) return {};
  std::vector<int32_t> lengths(static_cast<size_t>(n));
  for (auto& len : lengths) len = ReadInt32(s);
  left -= 4 * static_cast<int64_t>(n);
  TSmintM m(static_cast<size_t>(n));
  for (size_t l = 0; l < lengths.size(); ++l) {
    // Computed in 64 bits so that doubling a length near the int32 maximum cannot overflow.
    const int64_t bytes = 2 * static_cast<int64_t>(lengths[l]);
    if (lengths[l] < 0 || left < bytes) return {};
    // A zero-length lead stays empty and does not touch the stream.
    if (lengths[l] > 0 && !ReadSamples(s, m[l], lengths[l])) return {};
    left -= bytes;
  }
  return m;
}

}  // namespace

int64_t StreamRemaining(std::istream& s) {
  const std::streampos pos = s.tellg();
  // tellg gives -1 when the stream cannot report a position, for example after a failure.
  if (pos == std::streampos(-1)) return -1;
  s.seekg(0, std::ios::end);
  const std::streampos end = s.tellg();
  // Seeks back so the caller goes on reading from where it was.
  s.seekg(pos);
  if (end == std::streampos(-1) || !s) return -1;
  return static_cast<int64_t>(end - pos);
}

void CalculateExtChannels(TSmintM& m) {
  if (m.size() == kLeadCountNehb) {
    // In the Nehb order A sits at index 1, between D and I, so the loop runs over the shortest of
    // all three leads.
    const size_t n = std::min({m[0].size(), m[1].size(), m[2].size()});
    for (size_t i = 0; i < n; ++i) m[leadNehbA][i] = Wrap16(int32_t{m[leadNehbI][i]} + m[leadNehbD][i]);
    return;
  }
  // Fewer than 6 leads cannot hold aVF, so nothing is computed.
  if (m.size() < 6) return;
  size_t n = m[0].size();
  for (int l = leadII; l <= leadAVF; ++l) n = std::min(n, m[static_cast<size_t>(l)].size());
  for (size_t i = 0; i < n; ++i) {
    const int32_t one = m[leadI][i];
    const int32_t three = m[leadIII][i];
    // II is written first and then read back, so the later formulas use its wrapped value: I =
    // 30000 and III = 10000 give II = -25536.
    m[leadII][i] = Wrap16(three + one);
    const int32_t two = m[leadII][i];
    // With I = 3 and III = 1: II = 4, aVR = -(7 / 2) = -3, aVL = 1, aVF = 2.
    m[leadAVR][i] = Wrap16(-((two + one) / 2));
    m[leadAVL][i] = Wrap16((one - three) / 2);
    m[leadAVF][i] = Wrap16((two + three) / 2);
  }
}

void TSmintMatrix::ToStream(const TSmintM& matrix, std::ostream& stream) {
  stream.write(kVer2Tag, static_cast<std::streamsize>(std::strlen(kVer2Tag)));
  WriteInt32(stream, static_cast<int32_t>(matrix.size()));
  for (const auto& lead : matrix) WriteInt32(stream, static_cast<int32_t>(lead.size()));
  for (const auto& lead : matrix) {
    // Empty leads add no bytes; their zero length in the header is enough to read them back.
    if (lead.empty()) continue;
    if constexpr (std::endian::native == std::endian::little) {
      stream.write(reinterpret_cast<const char*>(lead.data()), static_cast<std::streamsize>(lead.size() * 2));
    } else {
      // Big-endian hosts swap a copy so the caller's matrix is left unchanged.
      TSmintV copy = lead;
      SwapSamplesIfBigEndian(copy.data(), copy.size());
      stream.write(reinterpret_cast<const char*>(copy.data()), static_cast<std::streamsize>(copy.size() * 2));
    }
  }
}

TSmintM TSmintMatrix::FromStream(std::istream& stream) {
  // Kept so that a failed tag match can rewind and read the old layout.
  const std::streampos start = stream.tellg();
  int64_t left = StreamRemaining(stream);
  if (left < 0) return {};

  const std::string_view tag(kVer2Tag);
  const auto tagLen = static_cast<int64_t>(tag.size());
  if (left >= tagLen) {
    // 64 bytes is more than the 41-byte tag.
    char buf[64] = {};
    stream.read(buf, static_cast<std::streamsize>(tag.size()));
    if (stream && std::string_view(buf, tag.size()) == tag) return ReadCurrentLayout(stream, left - tagLen);
    // clear() comes first because seekg fails on a stream whose fail bit is set.
    stream.clear();
    stream.seekg(start);
  }

  if (left > 8) {
    const int32_t rows = ReadInt32(stream);
    const int32_t cols = ReadInt32(stream);
    // 64-bit product, so rows x columns cannot overflow; 8 rows x 5000 columns need 80000 bytes
    // after the 8-byte header.
    const int64_t samples = static_cast<int64_t>(rows) * cols;
    if (stream && rows > 0 && cols > 0 && left - 8 >= samples * 2) {
      TSmintM m(static_cast<size_t>(rows));
      for (auto& lead : m)
        if (!ReadSamples(stream, lead, cols)) return {};
      return m;
    }
  }
  return {};
}

TSmintM TSmintMatrix::Convert12ChannelsTo8(const TSmintM& matrix) {
  TSmintM out;
  if (matrix.size() == kLeadCount12) {
    // Copies the leads in kRecordedLeads12 order: indices 0, 2, then 6 to 11.
    for (int idx : kRecordedLeads12) out.push_back(matrix[static_cast<size_t>(idx)]);
  } else if (matrix.size() == kLeadCountNehb) {
    for (int idx : kRecordedLeadsNehb) out.push_back(matrix[static_cast<size_t>(idx)]);
  }
  return out;
}

TSmintM TSmintMatrix::Convert8ChannelsTo12(const TSmintM& matrix) {
  TSmintM out;
  auto expand = [&](const auto& map, size_t total) {
    // Every output lead first gets the first input lead's length, filled with zeros.
    out.assign(total, TSmintV(matrix[0].size(), 0));
    // Input lead i goes to output index map[i]: for Nehb, lead 0 goes to D (0) and lead 1 goes to
    // I (2).
    for (size_t i = 0; i < map.size(); ++i) out[static_cast<size_t>(map[i])] = matrix[i];
    CalculateExtChannels(out);
  };
  if (matrix.size() == kRecordedLeads12.size()) {
    expand(kRecordedLeads12, kLeadCount12);
  } else if (matrix.size() == kRecordedLeadsNehb.size()) {
    expand(kRecordedLeadsNehb, kLeadCountNehb);
  }
  return out;
}

}  // namespace kv
