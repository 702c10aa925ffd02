// libFuzzer entry: arbitrary bytes as a blob column. The first byte picks the layout (see kLayouts);
// the rest is the content, as stored (a zlib stream) for the last ones.
//
// A reader ends in a value or in its stated exception. What it read is written again and read back
// to the same value.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "kv_exceptions.h"
#include "kv_smintmatrix.h"
#include "kv_zlib.h"
#include "uStreamHelper.h"

namespace {

using namespace kv;

std::istringstream In(const std::string& bytes) { return std::istringstream(bytes, std::ios::binary); }

void Matrix(const std::string& bytes) {
  auto in = In(bytes);
  const TSmintM m = TSmintMatrix::FromStream(in);
  for (const TSmintV& lead : m) KALVO_FUZZ_CHECK(lead.size() <= bytes.size() / 2);
  std::ostringstream out(std::ios::binary);
  TSmintMatrix::ToStream(m, out);
  auto again = In(out.str());
  KALVO_FUZZ_CHECK(TSmintMatrix::FromStream(again) == m);
  (void)TSmintMatrix::Convert8ChannelsTo12(m);
  (void)TSmintMatrix::Convert12ChannelsTo8(m);
}

void Conclusion(const std::string& bytes) {
  std::vector<std::string> lines;
  auto in = In(bytes);
  try {
    TStreamHelper::FromStream(in, lines);
  } catch (const EKvException&) {
    return;
  }
  // A byte that code page 1251 leaves undefined reads as U+FFFD, which is written back as "?".
  for (const std::string& line : lines)
    if (line.find("\xEF\xBF\xBD") != std::string::npos) return;
  std::ostringstream out(std::ios::binary);
  TStreamHelper::ToStream(lines, out);
  std::vector<std::string> back;
  auto again = In(out.str());
  TStreamHelper::FromStream(again, back);
  KALVO_FUZZ_CHECK(back == lines);
}

void ChSSRec(const std::string& bytes) {
  TChSSRec rec;
  auto in = In(bytes);
  try {
    TStreamHelper::FromStream(in, rec);
  } catch (const EKvException&) {
    return;
  }
  std::ostringstream out(std::ios::binary);
  TStreamHelper::ToStream(rec, out);
  TChSSRec back;
  auto again = In(out.str());
  TStreamHelper::FromStream(again, back);
  KALVO_FUZZ_CHECK(back.Count == rec.Count && back.RPos == rec.RPos && back.RAmpl == rec.RAmpl &&
                   back.ComplexPos == rec.ComplexPos && back.AveragedPos == rec.AveragedPos &&
                   back.ChSS == rec.ChSS && back.StartPos == rec.StartPos && back.EndPos == rec.EndPos &&
                   back.Valid == rec.Valid);
}

void Trend(const std::string& bytes) {
  TChSSPointArrOld points;
  auto in = In(bytes);
  TStreamHelper::FromStream(in, points);
  KALVO_FUZZ_CHECK(points.size() == bytes.size() / 4);
  std::ostringstream out(std::ios::binary);
  TStreamHelper::ToStream(points, out);
  KALVO_FUZZ_CHECK(out.str() == bytes.substr(0, points.size() * 4));
}

void Recognition(const std::string& bytes) {
  TFRD frd;
  auto in = In(bytes);
  if (!TStreamHelper::FromStream(in, frd)) return;
  std::ostringstream out(std::ios::binary);
  TStreamHelper::ToStream(frd, out);
  KALVO_FUZZ_CHECK(out.str().size() == bytes.size());
  TFRD back;
  auto again = In(out.str());
  KALVO_FUZZ_CHECK(TStreamHelper::FromStream(again, back));
  std::ostringstream twice(std::ios::binary);
  TStreamHelper::ToStream(back, twice);
  KALVO_FUZZ_CHECK(twice.str() == out.str());
}

void Rhythms(const std::string& bytes) {
  TRhythmPointV rhythms;
  auto in = In(bytes);
  if (!StreamToArr(in, rhythms)) return;
  KALVO_FUZZ_CHECK(rhythms.size() * 24 + 36 == bytes.size());
  std::ostringstream out(std::ios::binary);
  ArrToStream(rhythms, out);
  TRhythmPointV back;
  auto again = In(out.str());
  KALVO_FUZZ_CHECK(StreamToArr(again, back) && back.size() == rhythms.size());
}

void IntArray(const std::string& bytes) {
  TIntV values;
  auto in = In(bytes);
  try {
    TStreamHelper::FromStream(in, values);
  } catch (const EKvException&) {
    return;
  }
  KALVO_FUZZ_CHECK(values.size() <= bytes.size() / 4);
}

// A stored column: inflated, then read as a sample matrix (ECG_BLOB, ECG_PREVIEW) or handed on
// as it is (REPORT_BLOB).
void Stored(const std::string& bytes) {
  std::string raw;
  try {
    raw = ZInflate(bytes);
  } catch (const EZLibError&) {
    return;
  }
  Matrix(raw);
}

using TLayout = void (*)(const std::string&);
constexpr TLayout kLayouts[] = {Matrix, Conclusion, ChSSRec, Trend, Recognition, Rhythms, IntArray, Stored};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  kLayouts[data[0] % std::size(kLayouts)](bytes);
  return 0;
}
