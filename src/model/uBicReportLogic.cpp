/*
 * Holds the stress-report wizard's logic apart from its windows. It reads and writes name=value
 * conclusion lines and turns snapshots into grid rows and grid edits back into snapshot values. It
 * also splits and ticks finish reasons, fills the conclusion vocabulary from the automatic
 * conclusion, and moves report options to and from gKVConfig. A grid edit changes the snapshot,
 * marks the list modified and then raises the matching conclusion event.
 */
#include "uBicReportLogic.h"

#include <algorithm>
#include <cctype>

#include "kv_config.h"
#include "kv_cp1251.h"
#include "kv_format.h"
#include "kv_strutils.h"
#include "kv_utils.h"
#include "uExamModel.h"

namespace kv {

// ---- conclusion lines ----

std::string GetConclusionValue(const std::vector<std::string>& lines, const std::string& name) {
  // Only the first line whose text before '=' equals name counts. For name "FC", "FC=2" gives "2",
  // while "FCX=1" and a bare "FC" are skipped.
  for (const std::string& line : lines)
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == '=')
      return line.substr(name.size() + 1);
  return {};
}

void SetConclusionValue(std::vector<std::string>& lines, const std::string& name, const std::string& value) {
  const auto same = [&](const std::string& line) {
    return line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == '=';
  };
  const auto it = std::find_if(lines.begin(), lines.end(), same);
  // Only the first matching line is replaced or removed; later duplicates stay.
  if (value.empty()) {
    if (it != lines.end()) lines.erase(it);
  } else if (it != lines.end()) {
    *it = name + "=" + value;
  } else {
    lines.push_back(name + "=" + value);
  }
}

// ---- stage grid ----

bool IsEditableStageColumn(int column) { return column == scLoad || column == scRate || column == scPressure; }

TStageRow StageRow(const TPhotoList& photos, int index) {
  const IPhoto& p = photos.Get(index);
  TStageRow r;
  r.Number = std::to_string(index + 1) + "  ";
  r.Active = p->GetActive();
  // The real load of every stage (a stage at the first stage's load keeps its own number).
  r.Load = std::to_string(p->GetPower());
  // Milliseconds are rounded to the nearest second: 1499 ms gives 1 s and 1500 ms gives 2 s.
  r.Duration = BuildTimeString(static_cast<int>((TimeToMSec(photos.GetStepDuration(index)) + 500) / 1000));
  // The rate stays blank until the snapshot is calculated or has an FRD.
  r.Rate = p->IsCalculated() || p->IsFRDReady() ? std::to_string(p->GetFrdChSS()) : std::string();
  r.Pressure = Format("%d/%d", p->GetPressureA(), p->GetPressureB());
  r.Bold = photos.IsMaxPower(index);
  return r;
}

std::optional<int32_t> ParseWhole(const std::string& text) {
  const std::string_view t = Trim(text);
  // The trimmed text may have at most nine characters. The digits therefore never exceed
  // 999999999, and v*10 cannot overflow int32.
  if (t.empty() || t.size() > 9) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (t[0] == '-' || t[0] == '+') {
    negative = t[0] == '-';
    i = 1;
  }
  // A sign alone is not a number.
  if (i == t.size()) return std::nullopt;
  int32_t v = 0;
  for (; i < t.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  // Examples: " -12 " gives -12 and "+7" gives 7, while "12a" and "" give nothing.
  return negative ? -v : v;
}

void ParsePressure(const std::string& text, std::optional<int32_t>& systolic, std::optional<int32_t>& diastolic) {
  systolic.reset();
  diastolic.reset();
  size_t i = 0;
  auto nextRun = [&]() -> std::optional<int32_t> {
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
      v = std::min<int64_t>(v * 10 + (text[i] - '0'), 1000000);
    return static_cast<int32_t>(v);
  };
  systolic = nextRun();
  // A diastolic value is sought only after a systolic one. "140" gives 140 and no diastolic, and
  // text without digits gives neither.
  if (systolic) diastolic = nextRun();
}

int32_t ClampMeasured(int32_t value, int32_t low, int32_t high) {
  // With range 30..250, 20 becomes 30, 300 becomes 250 and 0 stays 0.
  return value == 0 ? 0 : std::clamp(value, low, high);
}

bool ApplyStageEdit(TPhotoList& photos, TAutoConclusionModel& conclusion, int index, int column, const std::string& text) {
  const IPhoto& p = photos.Get(index);
  switch (column) {
    case scLoad: {
      const int32_t old = p->GetPower();
      // Text that is not a whole number keeps the old load, so the call returns false. "500"
      // becomes 400.
      const int32_t v = std::clamp(ParseWhole(text).value_or(old), 0, 400);
      if (v == old) return false;
      p->InitPower(v);
      photos.SetModified(true);
      conclusion.RaiseEvent_PhotosPowerChanged();
      return true;
    }
    case scRate: {
      TFRD frd;
      {
        TPhotoLock lock(*p);
        frd = p->GetFrd();
      }
      const int32_t old = frd.ChSS;
      const int32_t v = ClampMeasured(ParseWhole(text).value_or(old), 30, 250);
      if (v == old) return false;
      frd.ChSS = v;
      p->InitFrd(frd);
      photos.SetModified(true);
      conclusion.RaiseEvent_PhotosHRChanged();
      return true;
    }
    case scPressure: {
      std::optional<int32_t> a, b;
      ParsePressure(text, a, b);
      const int32_t oldA = p->GetPressureA(), oldB = p->GetPressureB();
      // A missing part keeps its old value: "150" with an old 130/80 gives 150/80.
      const int32_t va = ClampMeasured(a.value_or(oldA), 50, 250);
      const int32_t vb = ClampMeasured(b.value_or(oldB), 50, 250);
      // When nothing changed, neither the modified flag nor a conclusion event is raised.
      if (va == oldA && vb == oldB) return false;
      p->InitPressure(va, vb);
      photos.SetModified(true);
      conclusion.RaiseEvent_PhotosBPChanged();
      return true;
    }
    default:
      return false;
  }
}

void ToggleStageActive(TPhotoList& photos, int index) {
  const IPhoto& p = photos.Get(index);
  p->InitActive(!p->GetActive());
  // Unlike ApplyStageEdit, this raises no conclusion event.
  photos.SetModified(true);
}

// ---- finish reasons ----

std::vector<std::string> SplitReasonList(const std::string& list) {
  std::vector<std::string> items;
  size_t from = 0;
  // The <= test lets a last line without a line end be read, and from = size()+1 then ends the
  // loop. CR LF leaves an empty piece between CR and LF, which the empty check drops. An empty
  // list gives no items.
  while (from <= list.size()) {
    size_t end = list.find_first_of("\r\n", from);
    if (end == std::string::npos) end = list.size();
    const std::string_view line = Trim(std::string_view(list).substr(from, end - from));
    if (!line.empty()) items.emplace_back(line);
    from = end + 1;
  }
  return items;
}

std::vector<bool> ReasonsChecked(const std::vector<std::string>& items, const std::string& stored,
                                 bool noConclusionText, bool subMaxReached) {
  static const std::string kSubMax = UpperText("достижение субмаксимальной ЧСС");
  const std::string upperStored = UpperText(stored);
  std::vector<bool> checked;
  for (const std::string& item : items) {
    const std::string upper = UpperText(item);
    // With no conclusion text, the sub-maximal rate item takes its tick from subMaxReached instead
    // of the stored text.
    if (noConclusionText && upper.find(kSubMax) != std::string::npos)
      checked.push_back(subMaxReached);
    else
      checked.push_back(upperStored.find(upper) != std::string::npos);
  }
  return checked;
}

std::string ReasonsText(const std::vector<std::string>& items, const std::vector<bool>& checked) {
  std::string text;
  // Items past the end of checked count as unticked.
  for (size_t i = 0; i < items.size() && i < checked.size(); ++i) {
    if (!checked[i]) continue;
    if (!text.empty()) text += ' ';
    text += items[i];
  }
  return text.empty() ? text : "Причины прекращения пробы - " + text;
}

// ---- conclusion ----

std::string FormatPerformedWork(double wattMinutes) {
  // 1 W*min = 60 J; 1 kg*m = 9.80665 J.
  const double joules = wattMinutes * 60.0;
  // 100 W*min is 6000 J, or 611.8 kg*m, and prints as "6000 Дж (612 кг*м)".
  return Format("%1.0f Дж (%1.0f кг*м)", joules, joules / 9.80665);
}

TVocabulary PrepareVocabulary(const TAutoConclusionModel& c, bool noRhythms) {
  TVocabulary v;
  // These four names never get an automatic value.
  for (const char* name : {"ISCHEMIA_REST_TIME", "FC", "VMT_CONCLUSION", "COMMENT"}) v[name] = " ";
  const char* autoNames[] = {"PERF_WORK", "THR_POWER", "DOUBLE_MULT", "HR_REST_TIME", "BP_REST_TIME",
                             "ARRHYTHMIA_CONCLUSION", "PWC_CONCLUSION", "TOLERANCE", "BP_REACTION"};
  // The automatic values are filled only when GetNoConclusionText() is true. Otherwise every
  // automatic name is a blank.
  if (!c.GetNoConclusionText()) {
    for (const char* name : autoNames) v[name] = " ";
    return v;
  }
  static const char* kPwc[] = {"не установлена ", "снижена ", "удовлетворительная "};
  static const char* kTolerance[] = {"низкая (ПМ<=50 Вт)", "средняя (ПМ в пределах 51..124 Вт)", "высокая (ПМ>=125 Вт)"};
  static const char* kReaction[] = {"не установлена ", "физиологическая ", "гипертензивная ", "дистоническая ",
                                    "астеническая "};
  // A recovery time of 0 minutes prints "не восстановился".
  const auto minutes = [](int32_t m) { return m == 0 ? std::string("не восстановился") : std::to_string(m); };
  v["PERF_WORK"] = FormatPerformedWork(c.GetPerformedWork());
  v["THR_POWER"] = c.GetThreshPower() == 0 ? " " : Format("%d", c.GetThreshPower());
  v["DOUBLE_MULT"] = std::to_string(c.GetDoubleMult());
  v["HR_REST_TIME"] = minutes(c.GetHRRecoveryTime());
  v["BP_REST_TIME"] = minutes(c.GetBPRecoveryTime());
  v["ARRHYTHMIA_CONCLUSION"] = noRhythms ? "отсутствовали " : " ";
  const int32_t pwc = c.GetPWCClass();
  // A class outside 0..2 gives a blank instead of indexing the table.
  v["PWC_CONCLUSION"] = pwc >= 0 && pwc <= 2 ? kPwc[pwc] : " ";
  // There is no tolerance text without a threshold power.
  v["TOLERANCE"] = c.GetThreshPower() != 0 && c.GetTolerance() <= 2 ? kTolerance[c.GetTolerance()] : " ";
  v["BP_REACTION"] = c.GetBPReaction() <= 4 ? kReaction[c.GetBPReaction()] : " ";
  return v;
}

// ---- examination ----

void CalculateReportPhotos(TExamModel& model) {
  model.SureReportPhotosLoaded();
  bool calculated = false;
  for (const IPhoto& p : model.GetReportPhotos()) {
    // Snapshots that are already calculated are left as they are.
    if (p->IsCalculated()) continue;
    std::optional<TFRD> stored;
    if (p->IsFRDReady()) {
      TPhotoLock lock(*p);
      stored = p->GetFrd();
    }
    p->Calculate();
    // An FRD present before Calculate is put back afterwards, so the operator's stored measurement
    // replaces the calculated one.
    if (stored) p->InitFrd(*stored);
    calculated = true;
  }
  // No event is raised when every snapshot was already calculated.
  if (!calculated) return;
  TAutoConclusionModel& c = model.GetAutoConclusion();
  c.BeginUpdate();
  c.RaiseEvent_PhotosHRChanged();
  c.RaiseEvent_PhotosBPChanged();
  c.EndUpdate();
}

// ---- wizard ----

int StepPageAtY(int y, int pictureHeight, int pageCount) {
  // A pictureHeight below pageCount would make the band 0, and the division below would divide by
  // zero.
  if (pageCount <= 0 || pictureHeight < pageCount || y < 0) return -1;
  const int page = y / (pictureHeight / pageCount);
  // Height 300 with 3 pages gives bands of 100: y 150 is page 1, and y 300 gives 3, which returns
  // -1. With height 310 the band is 103, and y 309 also falls past the last page.
  return page < pageCount ? page : -1;
}

TBicReportOptions TBicReportOptions::FromConfig() {
  TBicReportOptions o;
  // Without a configuration, the struct's defaults are returned.
  if (gKVConfig == nullptr) return o;
  o.Ampl = gKVConfig->GetBEcgReportAmpl();
  o.Speed = gKVConfig->GetBEcgReportSpeed();
  o.Trends = gKVConfig->GetBEcgReportEnableTrends();
  o.TrendMarkers = gKVConfig->GetBEcgReportEnableTrendMarkers();
  o.Complexes = gKVConfig->GetBEcgReportEnableMPicks();
  o.Table = gKVConfig->GatBEcgReportEnableIschemiaTable();
  o.TableColoring = gKVConfig->GatBEcgReportEnableIschemiaTableColoring();
  return o;
}

void TBicReportOptions::ToConfig() const {
  // Without a configuration, nothing is stored.
  if (gKVConfig == nullptr) return;
  gKVConfig->SetBEcgReportAmpl(Ampl);
  gKVConfig->SetBEcgReportSpeed(Speed);
  gKVConfig->SetBEcgReportEnableTrends(Trends);
  gKVConfig->SetBEcgReportEnableTrendMarkers(TrendMarkers);
  gKVConfig->SetBReportEnableMPicks(Complexes);
  gKVConfig->SetBEcgReportEnableIschemiaTable(Table);
  gKVConfig->SetBEcgReportEnableIschemiaTableColoring(TableColoring);
}

std::string LockWarningText() {
  return "Внимание! При повторном открытии текущего обследования, изменение данных \r\n"
         "обследования будет заблокировано. Подготовка отчета будет недоступна, вместо \r\n"
         "этого всегда будет отображаться отчет подготовленный в текущей сессии. \r\n"
         "Блокировка включается только для текущего обследования, разблокировать \r\n"
         "обследование будет нельзя.\r\n";
}

}  // namespace kv
