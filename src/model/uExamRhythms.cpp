// The examination-wide search for rhythm disturbances and the model's rhythm list.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dmExam.h"
#include "kv_utils.h"
#include "uExamModel.h"

namespace kv {

namespace {

// A point spanning more than this (with 100 samples either side, pauses between records included)
// is not a disturbance but a gap or an artefact.
constexpr int64_t kMaxRhythmMSec = 5000;
constexpr int32_t kRhythmMargin = 100;

}  // namespace

// When nothing is stored, the pass runs without a cancel check and its result is written back
// under the examination's ID, so the next call loads it instead. FExam is set here, because
// LoadStoredRhythms returns true when there is no examination.
void TExamModel::SureRhythmsLoaded() {
  if (LoadStoredRhythms()) return;
  AnalyseRhythms();
  TExamDM::Update(FExam->Id, GetRhythms());
}

bool TExamModel::LoadStoredRhythms() {
  // With the pass switched off or no examination, the list counts as held, so no caller starts a
  // pass. FRhythmsHeld is read under the lock because SetRhythms may run on another thread.
  if (FNoRhythms || !FExam) return true;
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FRhythmsHeld) return true;
  }
  TRhythmPointV stored;
  // False from the loader means nothing is stored yet, so only a pass can make the list.
  if (!TExamDM::LoadRhythms(FExam->Id, stored)) return false;
  SetRhythms(std::move(stored));
  return true;
}

void TExamModel::SetRhythms(TRhythmPointV rhythms) {
  std::lock_guard<std::mutex> g(FLock);
  FRhythms = std::move(rhythms);
  FRhythmsHeld = true;
}

// Windows of kRhythmWindow positions start every kRhythmStep positions, so neighbouring windows
// overlap by 1500. For a length of 20000 the windows are 0..7499, 6000..13499, 12000..19499 and
// 18000..19999. The last window is shortened to the data length.
bool TExamModel::AnalyseRhythms(const TCancelCheck& cancelled) {
  const auto stop = [&] { return cancelled && cancelled(); };
  ProgressStart("Выполняется поиск нарушений ритма..", 0.01);
  // Ends the progress display on every way out, including the cancelled returns and exceptions.
  struct TFinish {
    const TExamModel* M;
    ~TFinish() { M->ProgressFinish(); }
  } finish{this};

  TRhythmPointV list;
  const int32_t length = GetDataLength();
  const int leadCount = FGUIModel->GetNature().LeadCount;
  // Index of the first point appended by the current window. Earlier points have already passed
  // the span check below.
  size_t first = 0;
  TSmintM window(static_cast<size_t>(leadCount));
  for (int32_t i = 0; i < length; i += kRhythmStep) {
    if (stop()) return false;
    const int32_t e = std::min(i + kRhythmWindow, length);
    // The pass reads the stored samples; the filtered view is made only for what is shown.
    SureRawEcgLoaded(i, e - 1);
    if (stop()) return false;
    for (int lead = 0; lead < leadCount; ++lead) ReadEcg(lead, i, e - 1, window[static_cast<size_t>(lead)]);
    TChSSRec rec;
    rec.StartPos = i;
    rec.EndPos = i + (e - i) - 1;
    if (TChSSAnalyser::FindChSSEx(window, rec, kLeadCount12)) TChSSAnalyser::ExtractRhythms(rec, list);

    for (size_t k = first; k < list.size();) {
      const TRhythmPoint& pt = list[k];
      // Positions are clamped into 0..length-1 before being turned into absolute times. Because
      // absolute times come from each record's begin time, a point that crosses into another
      // record also spans the pause between the records and can exceed kMaxRhythmMSec.
      const TDateTime t0 = PosToAbsTime(std::clamp(pt.StartPos - kRhythmMargin, 0, length - 1));
      const TDateTime t1 = PosToAbsTime(std::clamp(pt.EndPos + kRhythmMargin, 0, length - 1));
      if (TimeToMSec(t1 - t0) > kMaxRhythmMSec)
        list.erase(list.begin() + static_cast<ptrdiff_t>(k));
      else
        ++k;
    }
    first = list.size();

    char text[160];
    std::snprintf(text, sizeof text, "Выполняется поиск нарушений ритма:\rОбнаружено нарушений - %d.",
                  static_cast<int>(list.size()));
    ProgressUpdate(text, static_cast<double>(i + kRhythmStep) / length);
  }

  // Times relative to the load: the absolute time of the start within its record.
  for (TRhythmPoint& pt : list) {
    // Counts back from the record's end time. For a record starting at position 10000 with 7500
    // samples and pos 12000, toEnd is 10000 + 7500 - 12000 = 5500 positions before its end.
    const int32_t pos = std::clamp(pt.StartPos, 0, length - 1);
    const int r = RecordOf(pos);
    const TEntityEcgData& rec = FEcgData.GetItem(r);
    const int32_t toEnd = RecordStart(r) + rec.SampleCount - pos;
    pt.Time = rec.EndTime - PositionToTime(toEnd) - FLoadStartTime;
  }

  // The held list is replaced only after a complete pass. The cancelled returns above leave it
  // unchanged.
  SetRhythms(std::move(list));
  return true;
}

// Only points lying wholly inside from..to are appended. A point that straddles either bound is
// left out.
void TExamModel::BuildRhythmsInRange(int32_t from, int32_t to, TRhythmPointV& out) const {
  std::lock_guard<std::mutex> g(FLock);
  for (const TRhythmPoint& pt : FRhythms)
    if (pt.StartPos >= from && pt.EndPos <= to) out.push_back(pt);
}

TRhythmPointV TExamModel::GetRhythms() const {
  std::lock_guard<std::mutex> g(FLock);
  return FRhythms;
}

int TExamModel::AddLiveRhythms(const TRhythmPointV& points) {
  int added = 0;
  std::lock_guard<std::mutex> g(FLock);
  for (const TRhythmPoint& p : points) {
    // FLiveRhythms is kept in time order, so a near-duplicate can only be the first held point not
    // earlier than p.Time or the one just before it.
    auto at = std::lower_bound(FLiveRhythms.begin(), FLiveRhythms.end(), p.Time,
                               [](const TRhythmPoint& held, TDateTime t) { return held.Time < t; });
    // A difference in days times kMSecsPerDay gives milliseconds. Points 150 ms apart count as the
    // same; points 250 ms apart do not.
    auto same = [&](const TRhythmPoint& held) { return std::fabs(held.Time - p.Time) * kMSecsPerDay <= kSameRhythmMSec; };
    if ((at != FLiveRhythms.end() && same(*at)) || (at != FLiveRhythms.begin() && same(*(at - 1)))) continue;
    FLiveRhythms.insert(at, p);
    ++added;
  }
  return added;
}

void TExamModel::MakeRhythmTimesAbsolute(TRhythmPointV& points, TDateTime fragmentEnd) {
  // ExtractRhythms writes negative spans, so adding them moves back from the fragment's end. With
  // an end at 10:00:15 and a Time of -12 s, the result is 10:00:03.
  for (TRhythmPoint& p : points) p.Time = fragmentEnd + p.Time;
}

bool TExamModel::SafeGetLastRhythms(TRhythmPointV& out, int seconds) const {
  return SafeGetLastRhythms(out, seconds, Now());
}

bool TExamModel::SafeGetLastRhythms(TRhythmPointV& out, int seconds, TDateTime now) const {
  std::lock_guard<std::mutex> g(FLock);
  const TDateTime since = now - MSecToTime(static_cast<int64_t>(seconds) * 1000);
  // Finds the first point strictly later than since, so a point exactly at since is excluded. This
  // relies on the list's time order.
  const auto it = std::upper_bound(FLiveRhythms.begin(), FLiveRhythms.end(), since,
                                   [](TDateTime t, const TRhythmPoint& p) { return t < p.Time; });
  out.assign(it, FLiveRhythms.end());
  return !out.empty();
}

}  // namespace kv
