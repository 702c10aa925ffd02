// The pattern correlator and its ".crr" file.
//
// Record of the file (1524 bytes, little-endian, no header):
//     0  350 singles  Values
//  1400  double       Mean
//  1408  double       StdDev
//  1416  96 bytes     Points: Center (int32), TCenter, PEnd, QRSOnset, QEnd, REnd, SEnd, R2End,
//                     S2End, JPoint, IPoint, TEnd, PPeak, QPeak, RPeak, SPeak, R2Peak, S2Peak,
//                     TPeak (singles), Flags (int32), QRSType (8 characters), Isoline, Lead (int32)
//  1512  single       IsolineZ
//  1516  int32        ChSS
//  1520  int32        spare, 0
#include "uCorrelator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "kv_fileutils.h"
#include "kv_paths.h"
#include "uAveraging.h"
#include "uChSSAnalyser.h"

namespace kv {

namespace {

// Each offset follows from the size of the field before it. The static_asserts below pin them to
// the layout in the file's header comment, so a change to kPatternLength or TWavePoints that moves
// a field fails to compile.
constexpr std::size_t kOffValues = 0;
constexpr std::size_t kOffMean = kOffValues + 4 * kPatternLength;
constexpr std::size_t kOffStdDev = kOffMean + 8;
constexpr std::size_t kOffPoints = kOffStdDev + 8;
constexpr std::size_t kOffCenter = kOffPoints;
constexpr std::size_t kOffTimes = kOffCenter + 4;  // TCenter and the 17 point times
constexpr std::size_t kTimeCount = 18;
constexpr std::size_t kOffFlags = kOffTimes + 4 * kTimeCount;
constexpr std::size_t kOffQRSType = kOffFlags + 4;
constexpr std::size_t kOffIsoline = kOffQRSType + 8;
constexpr std::size_t kOffLead = kOffIsoline + 4;
constexpr std::size_t kOffIsolineZ = kOffLead + 4;
constexpr std::size_t kOffChSS = kOffIsolineZ + 4;
constexpr std::size_t kOffSpare = kOffChSS + 4;

static_assert(kOffMean == 1400 && kOffStdDev == 1408 && kOffPoints == 1416);
static_assert(kOffTimes + 4 * 15 == 1480, "PEnd..SPeak (14 singles) end where R2Peak begins");
static_assert(kOffFlags == 1492 && kOffQRSType == 1496 && kOffIsoline == 1504 && kOffLead == 1508);
static_assert(kOffIsolineZ == 1512 && kOffChSS == 1516 && kOffSpare == 1520);
static_assert(kOffSpare + 4 == kPatternRecordSize);
// The points block is written field by field, but its byte count must still equal
// sizeof(TWavePoints) for the later fields to stay in place.
static_assert(kOffIsolineZ - kOffPoints == sizeof(TWavePoints));
static_assert(sizeof(TWavePoints{}.QRSType) == 8);

// The times of TWavePoints in file order, TCenter first.
constexpr std::array<float TWavePoints::*, kTimeCount> kTimes = {
    &TWavePoints::TCenter, &TWavePoints::PEnd,   &TWavePoints::QRSOnset, &TWavePoints::QEnd,
    &TWavePoints::REnd,    &TWavePoints::SEnd,   &TWavePoints::R2End,    &TWavePoints::S2End,
    &TWavePoints::JPoint,  &TWavePoints::IPoint, &TWavePoints::TEnd,     &TWavePoints::PPeak,
    &TWavePoints::QPeak,   &TWavePoints::RPeak,  &TWavePoints::SPeak,    &TWavePoints::R2Peak,
    &TWavePoints::S2Peak,  &TWavePoints::TPeak};

// The bytes are written and read one at a time, lowest first, so the file is little-endian
// whatever the host byte order.
void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutU64(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t GetU32(const unsigned char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}
uint64_t GetU64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}
// bit_cast keeps the exact IEEE bit pattern, so infinities and NaNs survive the round trip and are
// rejected later by IsUsablePattern.
void PutSingle(unsigned char* p, float v) { PutU32(p, std::bit_cast<uint32_t>(v)); }
void PutDouble(unsigned char* p, double v) { PutU64(p, std::bit_cast<uint64_t>(v)); }
void PutInt(unsigned char* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
float GetSingle(const unsigned char* p) { return std::bit_cast<float>(GetU32(p)); }
double GetDouble(const unsigned char* p) { return std::bit_cast<double>(GetU64(p)); }
int32_t GetInt(const unsigned char* p) { return static_cast<int32_t>(GetU32(p)); }

// Nearest integer, halves to even, whatever the floating-point rounding mode.
double RoundHalfEven(double x) {
  // An exact half is sent to the even neighbour by rounding x/2 and doubling. For example, 2.5
  // gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4. Other values have a single
  // nearest integer.
  if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
  return std::round(x);
}

// Limits of a record that can come from a 500-sample complex. A z-score of n samples lies within
// (n-1)/sqrt(n), and z-scores have mean 0 and a sum of squares of n-1; the tolerance covers the
// single-precision storage.
constexpr double kZScoreTolerance = 0.01;
constexpr float kMaxPointTime = 2.0f;   // seconds; a complex spans 1 s
constexpr double kMaxIsolineZ = 1e5;
constexpr int32_t kMaxCenter = kAveragedLength - 1;

}  // namespace

// ---- TEcgPatterns -------------------------------------------------------------------------------

void TEcgPatterns::ToRecord(const TEcgPattern& pattern, unsigned char* record) {
  // Zeroing first leaves the spare bytes at 0. A Values vector shorter than kPatternLength is
  // padded with zeros; a longer one is cut.
  std::memset(record, 0, kPatternRecordSize);
  for (int i = 0; i < kPatternLength; ++i) {
    const float v = i < static_cast<int>(pattern.Values.size()) ? pattern.Values[i] : 0.0f;
    PutSingle(record + kOffValues + 4 * i, v);
  }
  PutDouble(record + kOffMean, pattern.Mean);
  PutDouble(record + kOffStdDev, pattern.StdDev);
  const TWavePoints& pt = pattern.Points;
  PutInt(record + kOffCenter, pt.Center);
  for (std::size_t i = 0; i < kTimeCount; ++i) PutSingle(record + kOffTimes + 4 * i, pt.*kTimes[i]);
  PutInt(record + kOffFlags, pt.Flags);
  std::memcpy(record + kOffQRSType, pt.QRSType.data(), 8);
  PutInt(record + kOffIsoline, pt.Isoline);
  PutInt(record + kOffLead, pt.Lead);
  PutSingle(record + kOffIsolineZ, pattern.IsolineZ);
  PutInt(record + kOffChSS, pattern.ChSS);
  PutInt(record + kOffSpare, pattern.Spare);
}

TEcgPattern TEcgPatterns::FromRecord(const unsigned char* record) {
  TEcgPattern p;
  // No check is made here; LoadBytes passes the result through IsUsablePattern.
  p.Values.resize(kPatternLength);
  for (int i = 0; i < kPatternLength; ++i) p.Values[i] = GetSingle(record + kOffValues + 4 * i);
  p.Mean = GetDouble(record + kOffMean);
  p.StdDev = GetDouble(record + kOffStdDev);
  TWavePoints& pt = p.Points;
  pt.Center = GetInt(record + kOffCenter);
  for (std::size_t i = 0; i < kTimeCount; ++i) pt.*kTimes[i] = GetSingle(record + kOffTimes + 4 * i);
  pt.Flags = GetInt(record + kOffFlags);
  std::memcpy(pt.QRSType.data(), record + kOffQRSType, 8);
  pt.Isoline = GetInt(record + kOffIsoline);
  pt.Lead = GetInt(record + kOffLead);
  p.IsolineZ = GetSingle(record + kOffIsolineZ);
  p.ChSS = GetInt(record + kOffChSS);
  p.Spare = GetInt(record + kOffSpare);
  return p;
}

bool TEcgPatterns::IsUsablePattern(const TEcgPattern& p) {
  if (static_cast<int>(p.Values.size()) != kPatternLength) return false;
  // A zero or negative StdDev is refused, since Recognize multiplies by the matched complex's
  // scale and the stored one must describe a real shape.
  if (!std::isfinite(p.Mean) || !std::isfinite(p.StdDev) || !(p.StdDev > 0)) return false;
  double sum = 0, sq = 0;
  for (float v : p.Values) {
    if (!std::isfinite(v)) return false;
    sum += v;
    sq += static_cast<double>(v) * v;
  }
  const double n1 = kPatternLength - 1;
  // The values must be z-scores: their mean within 0.01 of 0, and their sum of squares over n-1
  // within 0.01 of 1.
  if (std::fabs(sum / kPatternLength) > kZScoreTolerance || std::fabs(sq / n1 - 1.0) > kZScoreTolerance)
    return false;
  if (!std::isfinite(p.IsolineZ) || std::fabs(p.IsolineZ) > kMaxIsolineZ) return false;
  const TWavePoints& pt = p.Points;
  // Center must index a sample of the averaged complex, 0..kAveragedLength-1.
  if (pt.Center < 0 || pt.Center > kMaxCenter) return false;
  for (float TWavePoints::*t : kTimes)
    if (!std::isfinite(pt.*t) || std::fabs(pt.*t) > kMaxPointTime) return false;
  if (pt.Lead < 0 || pt.Lead >= kRecognLeadCount) return false;
  // Isoline must fit a 16-bit sample, the range Recognize also clamps to.
  if (pt.Isoline < std::numeric_limits<int16_t>::min() || pt.Isoline > std::numeric_limits<int16_t>::max())
    return false;
  return true;
}

int TEcgPatterns::Load(const std::string& fileName) {
  // When FileSize reports a negative size, nothing is read and 0 records count as skipped. Items
  // already held stay.
  if (TFileUtils::FileSize(fileName) >= 0) return LoadBytes(TFileUtils::FileToStr(fileName));
  FModified = false;
  return 0;
}

int TEcgPatterns::LoadBytes(std::string_view data) {
  int skipped = 0;
  std::array<unsigned char, kPatternRecordSize> record{};
  // Records are read back to back while at least kPatternMinTail bytes remain; a shorter tail is
  // ignored. Usable records are appended after any items already held.
  for (std::size_t at = 0; data.size() - at >= static_cast<std::size_t>(kPatternMinTail); at += kPatternRecordSize) {
    const std::size_t n = std::min<std::size_t>(kPatternRecordSize, data.size() - at);
    record.fill(0);  // a record cut short reads its missing bytes as 0
    std::memcpy(record.data(), data.data() + at, n);
    auto p = std::make_unique<TEcgPattern>(FromRecord(record.data()));
    if (IsUsablePattern(*p))
      FItems.push_back(std::move(p));
    else
      ++skipped;
    // A record cut short can only be the last one.
    if (n < static_cast<std::size_t>(kPatternRecordSize)) break;
  }
  FModified = false;
  // The return value counts the rejected records, not the loaded ones.
  return skipped;
}

void TEcgPatterns::WriteFile(const std::string& fileName) const {
  // The whole file is built in memory as records with no header, so an empty list writes an empty
  // file.
  std::string data(FItems.size() * kPatternRecordSize, '\0');
  for (std::size_t i = 0; i < FItems.size(); ++i)
    ToRecord(*FItems[i], reinterpret_cast<unsigned char*>(data.data()) + i * kPatternRecordSize);
  TFileUtils::StrToFile(fileName, data);
}

void TEcgPatterns::Save(const std::string& fileName) {
  // Save writes only after Add or SetItem; WriteFile writes unconditionally.
  if (!FModified) return;
  WriteFile(fileName);
  FModified = false;
}

void TEcgPatterns::Add(PEcgPattern pattern) {
  FItems.push_back(std::move(pattern));
  FModified = true;
}

const TEcgPattern& TEcgPatterns::GetItem(int index) const { return *FItems.at(index); }

void TEcgPatterns::SetItem(int index, PEcgPattern pattern) {
  FItems.at(index) = std::move(pattern);
  FModified = true;
}

void TEcgPatterns::Clear() { FItems.clear(); }

// ---- TCorrelator --------------------------------------------------------------------------------

PEcgPattern TCorrelator::ToPattern(const TSmintV& complex, int rate) {
  // The complex must reach kPatternLast. Only the samples kPatternFirst..kPatternLast are
  // compared.
  if (complex.size() <= static_cast<std::size_t>(kPatternLast)) return nullptr;
  const TSmintV part(complex.begin() + kPatternFirst, complex.begin() + kPatternLast + 1);
  const TMeanStDev ms = VecMeanStDev(part);
  if (!std::isfinite(ms.StdDev) || !(ms.StdDev > 0)) return nullptr;  // flat: no shape to compare
  auto p = std::make_unique<TEcgPattern>();
  p->Mean = ms.Mean;
  p->StdDev = ms.StdDev;
  p->Values.resize(kPatternLength);
  // Each value becomes (sample - mean) / stddev, so patterns compare by shape and not by level or
  // gain.
  for (int i = 0; i < kPatternLength; ++i)
    p->Values[i] = static_cast<float>((part[i] - ms.Mean) / ms.StdDev);
  p->ChSS = rate;
  return p;
}

double TCorrelator::CorrelationOptimized(const TSingleV& values, const TEcgPattern& pattern) {
  const std::size_t n = std::min({values.size(), pattern.Values.size(), std::size_t{kPatternLength}});
  double s = 0;
  // For two z-scored shapes, the sum of products divided by kPatternLength is close to their
  // Pearson correlation. Missing values count as zero, because the divisor stays fixed.
  for (std::size_t i = 0; i < n; ++i) s += static_cast<double>(values[i]) * pattern.Values[i];
  return s / kPatternLength;
}

TBestCorrelation TCorrelator::BestUnlocked(const TEcgPattern& n, int rate) const {
  TBestCorrelation best;
  for (int i = 0; i < FPatterns.Count(); ++i) {
    const TEcgPattern& stored = FPatterns.GetItem(i);
    // Only stored patterns whose rate lies within kRateTolerance of the request are compared. The
    // 64-bit arithmetic keeps rate ± tolerance from overflowing.
    if (stored.ChSS < static_cast<int64_t>(rate) - kRateTolerance ||
        stored.ChSS > static_cast<int64_t>(rate) + kRateTolerance)
      continue;
    const double r = CorrelationOptimized(stored.Values, n);
    if (r > best.Best) {
      best.Best = r;
      best.Index = i;
    }
    // The first pattern reaching kReplaceLevel ends the scan, so an earlier close match wins over
    // a later, better one.
    if (r >= kReplaceLevel) break;
  }
  return best;
}

TBestCorrelation TCorrelator::GetTheBestCorrelation(const TSmintV& complex, int rate) const {
  const PEcgPattern n = ToPattern(complex, rate);
  if (!n) return {};
  std::shared_lock lock(FLock);
  return BestUnlocked(*n, rate);
}

bool TCorrelator::Train(const TSmintV& complex, const TWavePoints& points, int rate) {
  PEcgPattern p = ToPattern(complex, rate);
  if (!p) return false;
  p->Points = points;
  // IsolineZ must use the complex's own mean and stddev before they are replaced. Afterwards the
  // record holds 0 and the spread of the z-scores, near 1.
  p->IsolineZ = static_cast<float>((points.Isoline - p->Mean) / p->StdDev);
  p->StdDev = StdDev(p->Values);
  p->Mean = 0;
  // A second z-scored copy is scanned with, because p is moved into the list.
  const PEcgPattern n = ToPattern(complex, rate);
  // Holding the exclusive lock across the scan and the change keeps another Train from adding a
  // near-duplicate in between.
  std::unique_lock lock(FLock);  // the scan and the change form one step
  const TBestCorrelation best = BestUnlocked(*n, rate);
  // A match above kReplaceLevel is overwritten by the new pattern; otherwise the pattern is
  // appended.
  if (best.Index < 0 || best.Best <= kReplaceLevel)
    FPatterns.Add(std::move(p));
  else
    FPatterns.SetItem(best.Index, std::move(p));
  return true;
}

bool TCorrelator::Recognize(const TSmintV& complex, TWavePoints& points, int rate) const {
  const PEcgPattern n = ToPattern(complex, rate);
  if (!n) return false;
  std::shared_lock lock(FLock);
  const TBestCorrelation best = BestUnlocked(*n, rate);
  if (best.Index < 0 || best.Best <= kRecognizeLevel) return false;
  const TEcgPattern& pattern = FPatterns.GetItem(best.Index);
  points = pattern.Points;
  // The stored z-score is mapped back onto this complex's scale. For example, IsolineZ -0.5 with
  // mean 100 and stddev 40 gives 80, which is rounded and clamped to 16 bits.
  const double iso = RoundHalfEven(pattern.IsolineZ * n->StdDev + n->Mean);
  points.Isoline = static_cast<int32_t>(std::clamp<double>(iso, std::numeric_limits<int16_t>::min(),
                                                           std::numeric_limits<int16_t>::max()));
  return true;
}

int TCorrelator::Load(const std::string& fileName) {
  // The file is read into a local list outside the lock, so readers wait only for the swap. The
  // old patterns are replaced, not merged.
  TEcgPatterns loaded;
  const int skipped = loaded.Load(fileName);
  std::unique_lock lock(FLock);
  FPatterns = std::move(loaded);
  return skipped;
}

int TCorrelator::LoadBytes(std::string_view data) {
  TEcgPatterns loaded;
  const int skipped = loaded.LoadBytes(data);
  std::unique_lock lock(FLock);
  FPatterns = std::move(loaded);
  return skipped;
}

void TCorrelator::Save(const std::string& fileName) {
  // Save takes the exclusive lock because it clears the modified flag.
  std::unique_lock lock(FLock);
  FPatterns.Save(fileName);
}

void TCorrelator::WriteFile(const std::string& fileName) const {
  std::shared_lock lock(FLock);
  FPatterns.WriteFile(fileName);
}

int TCorrelator::Count() const {
  std::shared_lock lock(FLock);
  return FPatterns.Count();
}

bool TCorrelator::Modified() const {
  std::shared_lock lock(FLock);
  return FPatterns.Modified();
}

TEcgPattern TCorrelator::GetPattern(int index) const {
  std::shared_lock lock(FLock);
  // A copy is returned, so it stays valid after the lock is released and the item is replaced.
  return FPatterns.GetItem(index);
}

void TCorrelator::Clear() {
  std::unique_lock lock(FLock);
  FPatterns.Clear();
}

// ---- The program's correlator -------------------------------------------------------------------

namespace {
std::atomic<TCorrelator*> gCorrelator{nullptr};
std::string gCorrelatorFile;  // touched only at start-up and shut-down
}  // namespace

void CreateGlobalCorrelator(const std::string& fileName) {
  // Any previous correlator is saved to its own file and deleted before gCorrelatorFile changes.
  FreeGlobalCorrelator();
  gCorrelatorFile = fileName.empty() ? ProgramFileWithExt(".crr") : fileName;
  auto correlator = std::make_unique<TCorrelator>();
  TCorrelator* raw = correlator.get();
  // The correlator is published before loading. Until Load swaps its list in under the lock,
  // callers see it empty.
  gCorrelator.store(correlator.release());
  raw->Load(gCorrelatorFile);
}

void FreeGlobalCorrelator() {
  // Taking the pointer out first means GetGlobalCorrelator returns nullptr while the old one is
  // saved and then deleted at scope end.
  std::unique_ptr<TCorrelator> correlator(gCorrelator.exchange(nullptr));
  if (correlator) correlator->Save(gCorrelatorFile);
}

// The result is nullptr before CreateGlobalCorrelator and after FreeGlobalCorrelator.
TCorrelator* GetGlobalCorrelator() { return gCorrelator.load(); }

}  // namespace kv
