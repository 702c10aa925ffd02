#pragma once
// Sample matrix services: the computed leads, the reduction to the recorded leads and back, and the
// byte layout of a matrix in the database blobs.
#include <istream>
#include <ostream>

#include "kv_types.h"

namespace kv {

// Computes the derived leads in place, sample by sample. 3 leads (Nehb): A = I + D.
// 6 or more leads: II = III + I; aVR = -((II + I) / 2); aVL = (I - III) / 2; aVF = (II + III) / 2.
// Operands are 16-bit, sums 32-bit; II is stored wrapped to 16 bits and the later formulas use the
// stored value; divisions truncate toward zero. Runs over the shortest lead involved; any other
// lead count is left alone.
void CalculateExtChannels(TSmintM& matrix);

// Bytes from the stream's position to its end; -1 when the stream cannot tell. The blob readers
// check it before every read, so damaged content never makes them read past the end.
int64_t StreamRemaining(std::istream& s);

class TSmintMatrix {
 public:
  // Tag that opens the current layout (41 ASCII bytes, no terminator).
  static constexpr const char* kVer2Tag = "VER2 9F2EC8B0-88A2-41D5-9B9B-8D3E1956D149";

  // Current layout: tag, lead count (int32), each lead's length (int32), then the samples of each
  // lead (int16), all little-endian.
  static void ToStream(const TSmintM& matrix, std::ostream& stream);
  // Reads the current layout or the old one (rows, columns, rows x columns samples) from the
  // stream's position. A stream that fits neither, or that ends inside a lead, gives an empty matrix.
  static TSmintM FromStream(std::istream& stream);

  // 12 leads -> I, III, V1..V6; 3 leads -> D, I; any other count -> empty.
  static TSmintM Convert12ChannelsTo8(const TSmintM& matrix);
  // The inverse: the missing leads get the length of the first lead and are computed by
  // CalculateExtChannels; a count other than 8 or 2 gives an empty matrix.
  static TSmintM Convert8ChannelsTo12(const TSmintM& matrix);
};

}  // namespace kv
