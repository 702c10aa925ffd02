/*
 * Implements the computed parts of the database entities: joining conclusion values into text,
 * conditioning an ECG record's preview lead and deriving its start time, and mapping between
 * sample positions and times across a collection of records. Positions count samples from the
 * first record's start, each record adding its SampleCount, and start times come from EndTime
 * minus SampleCount samples at kSamplesPerSecond. The total length is cached by GetDataLength and
 * reset by Clear and Add.
 */
#include "dbEntities.h"

#include <utility>

#include "kv_utils.h"
#include "uFilters.h"

namespace kv {
namespace {

constexpr const char* kUnit = "src/db/Entities/dbEntities";

// Display conditioning of a preview lead: the baseline taken off, then a light smoothing.
constexpr int kPreviewLevelWindow = 150;
constexpr int kPreviewSoftWindow = 10;

// The lead of the stored preview: II, or A in Nehb mode.
constexpr int kPreviewLead = 1;

// The moment sampleCount samples before time (2 ms a sample, whole milliseconds).
TDateTime SamplesBefore(TDateTime time, int64_t sampleCount) {
  // Multiplying before dividing keeps the truncation to less than one millisecond.
  const int64_t ms = sampleCount * 1000 / kSamplesPerSecond;
  // TDateTime counts days, so the milliseconds become a fraction of a day.
  return time - static_cast<double>(ms) / kMSecsPerDay;
}

}  // namespace

// ---- TEntityExam ----

std::string TEntityExam::GetHumanLikeConclusion() const {
  std::string out;
  for (const std::string& line : Conclusion) {
    const size_t eq = line.find('=');
    // Lines without '=' or ending in it are skipped: "Rhythm=sinus" gives "sinus", "Axis=" gives
    // nothing.
    if (eq == std::string::npos || eq + 1 == line.size()) continue;
    // The separator goes only between kept values, so the text never starts with CR LF.
    if (!out.empty()) out += "\r\n";
    out.append(line, eq + 1, std::string::npos);
  }
  return out;
}

// ---- TEntityEcgData ----

TEntityEcgData::TEntityEcgData(int32_t id, TSmintM ecg, TSmintM preview, TDateTime endTime, TDateTime begTime,
                               int32_t pressureB, int32_t pressureA, int32_t power, int32_t examId)
    : Id(id),
      ExamId(examId),
      Power(power),
      PressureA(pressureA),
      PressureB(pressureB),
      BegTime(begTime),
      EndTime(endTime),
      Ecg(std::move(ecg)),
      Preview(std::move(preview)) {
  // Only the first lead with samples is conditioned and timed; other leads stay as given.
  for (size_t i = 0; i < Preview.size(); ++i) {
    TSmintV& lead = Preview[i];
    if (lead.empty()) continue;
    SampleCount = static_cast<int32_t>(lead.size());
    PreviewChannel = static_cast<int32_t>(i);
    DeletePermanentLevel(lead, kPreviewLevelWindow);
    MakeSoftGraphic(lead, kPreviewSoftWindow);
    // A begTime passed in is replaced here; it stays only when every preview lead is empty.
    BegTime = SamplesBefore(EndTime, SampleCount);
    break;
  }
}

void TEntityEcgData::SurePreviewDataCreated() {
  if (Ecg.empty())
    throw EAssertionFailed("Can't create Ecg preview, the object was not initialized yet!", kUnit, 248);
  // Any earlier preview is replaced by one empty lead per Ecg lead.
  Preview.assign(Ecg.size(), TSmintV());
  // A matrix of a single lead has no lead II to show: its preview stays empty.
  if (Ecg.size() <= kPreviewLead) return;
  Preview[kPreviewLead] = Ecg[kPreviewLead];
  // An empty lead II leaves SampleCount, PreviewChannel and BegTime unchanged.
  if (Preview[kPreviewLead].empty()) return;
  SampleCount = static_cast<int32_t>(Preview[kPreviewLead].size());
  PreviewChannel = kPreviewLead;
  BegTime = SamplesBefore(EndTime, SampleCount);
}

// ---- TEntityEcgDataCollection ----

void TEntityEcgDataCollection::Clear() {
  FItems.clear();
  FDataLength = -1;
}

void TEntityEcgDataCollection::Add(std::unique_ptr<TEntityEcgData> item) {
  FItems.push_back(std::move(item));
  // The cached length no longer counts every record.
  FDataLength = -1;
}

TEntityEcgData& TEntityEcgDataCollection::GetItem(int i) const {
  return *FItems.at(static_cast<size_t>(i));
}

int TEntityEcgDataCollection::IndexOf(TDateTime time) const {
  for (int i = 0; i < Count(); ++i) {
    const TEntityEcgData& item = GetItem(i);
    // Spans after the first start at the previous EndTime; both ends are inclusive, so a time
    // equal to one record's end matches that earlier record.
    const TDateTime from = i == 0 ? SamplesBefore(item.EndTime, item.SampleCount) : GetItem(i - 1).EndTime;
    if (time >= from && time <= item.EndTime) return i;
  }
  return -1;
}

int TEntityEcgDataCollection::IndexOfPosition(int64_t position) const {
  if (position < 0) return -1;
  int64_t sum = 0;
  for (int i = 0; i < Count(); ++i) {
    sum += GetItem(i).SampleCount;
    // With counts 100 and 200, position 99 gives 0, 100 and 299 give 1, 300 gives -1.
    if (sum > position) return i;
  }
  return -1;
}

int64_t TEntityEcgDataCollection::StartPosition(int i) const {
  if (i >= Count()) throw EAssertionFailed("ObjIndex>FEcgData.Count!!", kUnit, 331);
  int64_t sum = 0;
  // With counts 100 and 200, record 1 starts at 100.
  for (int j = 0; j < i; ++j) sum += GetItem(j).SampleCount;
  return sum;
}

TDateTime TEntityEcgDataCollection::PosToTime(int64_t position) const {
  const int i = IndexOfPosition(position);
  // A position outside every record gives time 0 instead of throwing.
  if (i < 0) return 0;
  return GetItem(i).BegTime + PositionToTime(static_cast<double>(position - StartPosition(i)));
}

int64_t TEntityEcgDataCollection::GetDataLength() const {
  // -1 marks the cache stale; the field is mutable so this const method can refill it.
  if (FDataLength < 0) {
    int64_t sum = 0;
    for (const auto& item : FItems) sum += item->SampleCount;
    FDataLength = sum;
  }
  return FDataLength;
}

}  // namespace kv
