/*
 * Serialises recognition and rhythm records to streams and reads them back, using fixed
 * little-endian layouts. Writers collect bytes in TBytesOut and write them in a single call.
 * Readers first take the needed bytes from the stream and then decode them with TBytesIn, which
 * throws when the bytes run out. Conclusions are stored as length-prefixed comma text and integer
 * arrays as count-prefixed values. The heart-rate record adds a version and four such arrays, and
 * the trend has no count at all. The recognition record must be exactly 2336 bytes, and the rhythm
 * list is a 36-byte tag followed by 24-byte records. EachField keeps a single field order that
 * both writing and reading follow.
 */
#include "uStreamHelper.h"

#include "kv_smintmatrix.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

#include "kv_cp1251.h"

namespace kv {
namespace {

constexpr int32_t kChSSVersion = 1;
// 7 fields of 4 bytes plus a 1-byte Valid gives 28 + 1 = 29.
constexpr size_t kChSSFixedSize = 29;  // after the version: 7 int32 fields and Valid
constexpr size_t kFrdSize = sizeof(TFRD);
constexpr size_t kTrendPointSize = 4;
constexpr size_t kRhythmSize = sizeof(TRhythmPoint);
constexpr size_t kRhythmsTagSize = std::char_traits<char>::length(kRhythmsTag);
// These sizes fix the on-disk format; a change to the structs breaks compilation here instead of
// silently changing the layout.
static_assert(kRhythmsTagSize == 36 && kRhythmSize == 24 && kFrdSize == 2336);


// Everything from the current position to the end.
std::string ReadRest(std::istream& s) {
  return std::string(std::istreambuf_iterator<char>(s), std::istreambuf_iterator<char>());
}

// Exactly n bytes; EReadError when the stream ends first. Memory grows with what is really read,
// so a damaged length cannot ask for a huge buffer.
std::string ReadExactly(std::istream& s, size_t n) {
  const int64_t left = StreamRemaining(s);
  // A negative remaining size means unknown; the check then falls to the reads below.
  if (left >= 0 && static_cast<uint64_t>(left) < n) throw EReadError();
  std::string out;
  char chunk[65536];
  while (out.size() < n) {
    // For example, n = 100000 is read as 65536 bytes and then 34464.
    const size_t want = std::min(sizeof chunk, n - out.size());
    s.read(chunk, static_cast<std::streamsize>(want));
    const auto got = static_cast<size_t>(s.gcount());
    out.append(chunk, got);
    if (got < want) throw EReadError();
  }
  return out;
}

int32_t Int32Count(size_t n) {
  // Lengths above 2147483647 cannot be stored in the int32 prefix.
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw EStreamError("Слишком много данных для записи в поток");
  return static_cast<int32_t>(n);
}

// Three bytes of padding inside the recognition record.
struct TPad3 {};

// Little-endian writer.
class TBytesOut {
 public:
  void Put(uint8_t v) { FBytes += static_cast<char>(v); }
  void Put(bool v) { Put(static_cast<uint8_t>(v ? 1 : 0)); }
  void Put(uint32_t v) {
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) Put(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Put(int32_t v) { Put(static_cast<uint32_t>(v)); }
  void Put(float v) { Put(std::bit_cast<uint32_t>(v)); }
  void Put(double v) {
    const auto u = std::bit_cast<uint64_t>(v);
    // Low word first, so the double as a whole is stored in little-endian order.
    Put(static_cast<uint32_t>(u));
    Put(static_cast<uint32_t>(u >> 32));
  }
  template <size_t N>
  void Put(const std::array<char, N>& v) {
    FBytes.append(v.data(), N);
  }
  template <size_t N>
  void Put(const std::array<uint8_t, N>& v) {
    FBytes.append(reinterpret_cast<const char*>(v.data()), N);
  }
  // Written as zeros; reading skips the three bytes without checking them.
  void Put(TPad3) { FBytes.append(3, '\0'); }

  void WriteTo(std::ostream& s) const { s.write(FBytes.data(), static_cast<std::streamsize>(FBytes.size())); }

 private:
  std::string FBytes;
};

// Little-endian reader over bytes already taken from the stream; running out is EBuffTooSmall.
class TBytesIn {
 public:
  explicit TBytesIn(std::string_view bytes) : FRest(bytes) {}

  void Get(uint8_t& v) { v = static_cast<uint8_t>(Take(1)[0]); }
  void Get(bool& v) {
    uint8_t b = 0;
    Get(b);
    // Any non-zero byte reads as true.
    v = b != 0;
  }
  void Get(uint32_t& v) {
    const std::string_view b = Take(4);
    v = 0;
    // Builds the value from the highest byte down, which undoes Put(uint32_t).
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
  }
  void Get(int32_t& v) {
    uint32_t u = 0;
    Get(u);
    v = static_cast<int32_t>(u);
  }
  void Get(float& v) {
    uint32_t u = 0;
    Get(u);
    v = std::bit_cast<float>(u);
  }
  void Get(double& v) {
    uint32_t lo = 0, hi = 0;
    Get(lo);
    Get(hi);
    v = std::bit_cast<double>(static_cast<uint64_t>(hi) << 32 | lo);
  }
  template <size_t N>
  void Get(std::array<char, N>& v) {
    std::memcpy(v.data(), Take(N).data(), N);
  }
  void Get(TPad3&) { Skip(3); }
  void Skip(size_t n) { Take(n); }

 private:
  std::string_view Take(size_t n) {
    // Throws before consuming anything, so a short buffer leaves FRest as it was.
    if (FRest.size() < n) throw EBuffTooSmall();
    const std::string_view out = FRest.substr(0, n);
    FRest.remove_prefix(n);
    return out;
  }
  std::string_view FRest;
};

// The fields of the recognition record in stored order; one list serves writing and reading.
template <class M, class V>
void EachField(M& m, V&& v) requires std::is_same_v<std::remove_const_t<M>, TWaveMeasures> {
  // The order here is the stored order; reordering this list changes the format and makes older
  // records unreadable.
  for (auto* f : {&m.LenP, &m.LenPQ, &m.LenQ, &m.LenR, &m.LenS, &m.LenR2, &m.LenS2, &m.LenT,
                  &m.LenQT, &m.Spare1, &m.LenQRS, &m.AmplP, &m.Spare2, &m.AmplQ, &m.AmplR, &m.AmplS,
                  &m.AmplR2, &m.AmplS2, &m.AmplJ, &m.AmplST, &m.AmplT, &m.AmplQRS, &m.Spare3, &m.Spare4})
    v(*f);
}

template <class P, class V>
void EachField(P& p, V&& v) requires std::is_same_v<std::remove_const_t<P>, TWavePoints> {
  v(p.Center);
  for (auto* f : {&p.TCenter, &p.PEnd, &p.QRSOnset, &p.QEnd, &p.REnd, &p.SEnd, &p.R2End, &p.S2End,
                  &p.JPoint, &p.IPoint, &p.TEnd, &p.PPeak, &p.QPeak, &p.RPeak, &p.SPeak, &p.R2Peak,
                  &p.S2Peak, &p.TPeak})
    v(*f);
  v(p.Flags);
  v(p.QRSType);
  v(p.Isoline);
  v(p.Lead);
}

template <class F, class V>
void EachField(F& frd, V&& v) requires std::is_same_v<std::remove_const_t<F>, TFRD> {
  // All Measures come first, then all Points, then the scalar fields; together they must total
  // 2336 bytes.
  for (auto& m : frd.Measures) EachField(m, v);
  for (auto& p : frd.Points) EachField(p, v);
  v(frd.ChSS);
  v(frd.ChSSMin);
  v(frd.ChSSMax);
  v(frd.SPS);
  v(frd.Alpha);
  v(frd.Spare1);
  v(frd.SPSAltNorm);
  TPad3 pad;
  v(pad);
  v(frd.Spare2);
}

int32_t ReadInt32(std::istream& s) {
  char b[4];
  TStreamHelper::ReadWithCheck(s, b, sizeof b);
  int32_t v = 0;
  // ReadWithCheck guarantees 4 bytes, so decoding cannot run short.
  TBytesIn(std::string_view(b, sizeof b)).Get(v);
  return v;
}

// ---- comma text ----

bool IsBlank(char c) {
  // Any byte up to space counts as blank, control characters included; the unsigned cast keeps
  // Windows-1251 letters (0x80 and above) from counting as blank.
  return static_cast<unsigned char>(c) <= ' ';
}

bool NeedsQuotes(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) { return IsBlank(c) || c == '"' || c == ','; });
}

std::string ToCommaText(const std::vector<std::string>& lines) {
  // A single empty line is written as "" so that it reads back as one empty line and not as none;
  // an empty list gives empty text.
  if (lines.size() == 1 && lines[0].empty()) return "\"\"";
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += ',';
    const std::string line = Utf8ToCp1251(lines[i]);
    if (!NeedsQuotes(line)) {
      text += line;
      continue;
    }
    text += '"';
    // Quotes are doubled: the line say "hi" is written as "say ""hi""".
    for (char c : line) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

std::vector<std::string> FromCommaText(std::string_view text) {
  std::vector<std::string> lines;
  size_t p = 0;
  auto skipBlanks = [&] {
    while (p < text.size() && IsBlank(text[p])) ++p;
  };
  skipBlanks();
  while (p < text.size()) {
    std::string item;
    if (text[p] == '"') {
      // Runs to the closing quote; a doubled quote stands for one. An unclosed quote runs to the end.
      for (++p; p < text.size(); ++p) {
        if (text[p] != '"') {
          item += text[p];
        } else if (p + 1 < text.size() && text[p + 1] == '"') {
          item += '"';
          ++p;
        } else {
          ++p;
          break;
        }
      }
    } else {
      const size_t start = p;
      while (p < text.size() && !IsBlank(text[p]) && text[p] != ',') ++p;
      item.assign(text.substr(start, p - start));
    }
    lines.push_back(Cp1251ToUtf8(item));
    skipBlanks();
    if (p < text.size() && text[p] == ',') {
      // For example, x, reads as {"x", ""}.
      if (p + 1 == text.size()) lines.emplace_back();  // a final comma ends with an empty line
      ++p;
      skipBlanks();
    }
  }
  return lines;
}

}  // namespace

void TStreamHelper::ReadWithCheck(std::istream& stream, void* buffer, std::size_t count) {
  const int64_t left = StreamRemaining(stream);
  // A known remaining size that is too small fails before anything is read.
  if (left >= 0 && static_cast<uint64_t>(left) < count) throw EBuffTooSmall();
  stream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
  if (static_cast<size_t>(stream.gcount()) != count) throw EBuffTooSmall();
}

// ---- conclusion ----

void TStreamHelper::ToStream(const std::vector<std::string>& lines, std::ostream& stream) {
  // The prefix counts the Windows-1251 bytes, not the UTF-8 input.
  const std::string text = ToCommaText(lines);
  TBytesOut out;
  out.Put(Int32Count(text.size()));
  out.WriteTo(stream);
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void TStreamHelper::FromStream(std::istream& stream, std::vector<std::string>& lines) {
  const int32_t length = ReadInt32(stream);
  // Length 0 gives no lines, while the two-byte text "" gives one empty line.
  lines = length <= 0 ? std::vector<std::string>{}
                      : FromCommaText(ReadExactly(stream, static_cast<size_t>(length)));
}

// ---- integer array ----

void TStreamHelper::ToStream(const TIntV& values, std::ostream& stream) {
  TBytesOut out;
  out.Put(Int32Count(values.size()));
  // For example, {5, -1} becomes 02 00 00 00 05 00 00 00 FF FF FF FF, 12 bytes.
  for (int32_t v : values) out.Put(v);
  out.WriteTo(stream);
}

void TStreamHelper::FromStream(std::istream& stream, TIntV& values) {
  const int32_t count = ReadInt32(stream);
  if (count <= 0) return;
  // A count of at most 2147483647 times 4 fits in size_t.
  const size_t bytes = static_cast<size_t>(count) * 4;
  try {
    const int64_t left = StreamRemaining(stream);
    if (left >= 0 && static_cast<uint64_t>(left) < bytes) throw EBuffTooSmall();
    std::string raw(bytes, '\0');
    ReadWithCheck(stream, raw.data(), bytes);
    TBytesIn in(raw);
    values.assign(static_cast<size_t>(count), 0);
    for (int32_t& v : values) in.Get(v);
  } catch (...) {
    // A failed read leaves the array empty, not partly filled.
    values.clear();
    throw;
  }
}

// ---- heart-rate record ----

void TStreamHelper::ToStream(const TChSSRec& rec, std::ostream& stream) {
  TBytesOut out;
  for (int32_t v : {kChSSVersion, rec.Count, rec.ChSS, rec.ChSSMin, rec.ChSSMax,
                    rec.Reserved, rec.StartPos, rec.EndPos})
    out.Put(v);
  out.Put(rec.Valid);
  out.WriteTo(stream);
  // Each array carries its own count after the 33-byte head (4-byte version plus 29 bytes).
  for (const TIntV* arr : {&rec.RPos, &rec.RAmpl, &rec.ComplexPos, &rec.AveragedPos}) ToStream(*arr, stream);
}

void TStreamHelper::FromStream(std::istream& stream, TChSSRec& rec) {
  const int32_t version = ReadInt32(stream);
  // The version is checked before any field is read, so an unknown version leaves rec untouched.
  if (version != kChSSVersion)
    throw EStreamError("Ошибка чтения информации о ЧСС из потока, версия " + std::to_string(version) +
                       " не поддерживается");
  char fixed[kChSSFixedSize];
  ReadWithCheck(stream, fixed, sizeof fixed);
  TBytesIn in(std::string_view(fixed, sizeof fixed));
  for (int32_t* f : {&rec.Count, &rec.ChSS, &rec.ChSSMin, &rec.ChSSMax, &rec.Reserved, &rec.StartPos,
                     &rec.EndPos})
    in.Get(*f);
  in.Get(rec.Valid);
  for (TIntV* arr : {&rec.RPos, &rec.RAmpl, &rec.ComplexPos, &rec.AveragedPos}) FromStream(stream, *arr);
}

// ---- heart-rate trend ----

void TStreamHelper::ToStream(const TChSSPointArrOld& points, std::ostream& stream) {
  TBytesOut out;
  for (const auto& p : points) out.Put(p.Value);
  out.WriteTo(stream);
}

void TStreamHelper::FromStream(std::istream& stream, TChSSPointArrOld& points) {
  // The trend has no count and runs to the end of the stream.
  const std::string raw = ReadRest(stream);
  TBytesIn in(raw);
  // Trailing bytes beyond whole points are dropped: 10 bytes give 2 points.
  points.assign(raw.size() / kTrendPointSize, TChSSPointOld{});
  for (auto& p : points) in.Get(p.Value);
}

// ---- recognition record ----

void TStreamHelper::ToStream(const TFRD& frd, std::ostream& stream) {
  TBytesOut out;
  EachField(frd, [&](const auto& f) { out.Put(f); });
  out.WriteTo(stream);
}

bool TStreamHelper::FromStream(std::istream& stream, TFRD& frd) {
  const int64_t left = StreamRemaining(stream);
  // An unknown size falls through to reading and checking the bytes themselves.
  if (left >= 0 && left != static_cast<int64_t>(kFrdSize)) return false;
  const std::string raw = ReadRest(stream);
  if (raw.size() != kFrdSize) return false;
  // Decoded into a temporary, so frd changes only when true is returned.
  TFRD read;
  TBytesIn in(raw);
  EachField(read, [&](auto& f) { in.Get(f); });
  frd = read;
  return true;
}

// ---- rhythm disturbances ----

void ArrToStream(const TRhythmPointV& rhythms, std::ostream& stream) {
  TBytesOut out;
  for (size_t i = 0; i < kRhythmsTagSize; ++i) out.Put(static_cast<uint8_t>(kRhythmsTag[i]));
  for (const auto& r : rhythms) {
    out.Put(r.StartPos);
    out.Put(r.EndPos);
    out.Put(r.Time);
    // Each record ends with 8 zero bytes, which bring it to 24.
    out.Put(std::array<uint8_t, 8>{});
  }
  out.WriteTo(stream);
}

bool StreamToArr(std::istream& stream, TRhythmPointV& rhythms) {
  // Clearing the error flags lets the seek succeed even after an earlier read reached the end.
  stream.clear();
  stream.seekg(0);
  const std::string raw = ReadRest(stream);
  // The tag bytes are only skipped, not compared; for example, 36 + 48 bytes give 2 records, while
  // 36 + 30 bytes are rejected.
  if (raw.size() < kRhythmsTagSize || (raw.size() - kRhythmsTagSize) % kRhythmSize != 0) return false;
  TBytesIn in(std::string_view(raw).substr(kRhythmsTagSize));
  TRhythmPointV read((raw.size() - kRhythmsTagSize) / kRhythmSize);
  for (auto& r : read) {
    in.Get(r.StartPos);
    in.Get(r.EndPos);
    in.Get(r.Time);
    in.Skip(sizeof r.Reserved);  // spare bytes; the record keeps them zero
  }
  // On false, rhythms keeps its old contents.
  rhythms = std::move(read);
  return true;
}

}  // namespace kv
