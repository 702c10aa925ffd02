// Fragment measurement for the command-line analyser.
#include "uMeasureRun.h"

#include <charconv>
#include <cmath>
#include <string>

#include "kv_exceptions.h"

namespace kv {

// Checks run in a fixed order (lead count, equal lengths, non-empty, start, length), so the first
// failing rule decides the message. The snapshot has no event, so it calculates on this thread,
// and its exceptions reach the caller.
TMeasureResult MeasureFragment(const TSmintM& leads, int start, int length, const TCorrelator* correlator) {
  if (leads.size() != static_cast<size_t>(kLeadCount12))
    throw EConvertError(std::to_string(leads.size()) + " leads, expected " + std::to_string(kLeadCount12));
  // Lead 0 sets the length every lead must match; it is read only after the count check has
  // passed.
  const size_t samples = leads[0].size();
  for (const TSmintV& lead : leads)
    if (lead.size() != samples) throw EConvertError("leads of different lengths");
  // This comes before the start check, so an empty recording reports "no samples" rather than a
  // start outside the recording.
  if (samples == 0) throw EConvertError("no samples");
  if (start < 0 || static_cast<size_t>(start) >= samples)
    throw EConvertError("start " + std::to_string(start) + " outside the recording of " +
                        std::to_string(samples) + " samples");
  if (length < 1 || length > kMeasureMaxLength)
    throw EConvertError("length " + std::to_string(length) + " not in 1.." + std::to_string(kMeasureMaxLength));

  TMeasureResult r;
  r.Start = start;
  // The fragment is cut at the recording's end. For example, samples 10000, start 8000 and length
  // 7500 give Length 2000. Since start < samples, the subtraction cannot wrap.
  r.Length = static_cast<int>(std::min<size_t>(static_cast<size_t>(length), samples - static_cast<size_t>(start)));
  TSmintM frag(leads.size());
  for (size_t i = 0; i < leads.size(); ++i)
    frag[i].assign(leads[i].begin() + start, leads[i].begin() + start + r.Length);
  r.Photo = TPhoto::Create();
  // The samples are given as raw, so CalculateLocked filters the recorded leads and derives the
  // others itself.
  r.Photo->InitByReadEcg(frag);
  r.Photo->InitCorrelator(correlator);
  r.Photo->Calculate();
  // GetChSS and GetFrd hand out the snapshot's own records, so they are copied while its lock is
  // held.
  TPhotoLock lock(*r.Photo);
  r.Rec = CreateCopy(r.Photo->GetChSS());
  r.Complexes = r.Photo->GetMData();
  // Pads or cuts the averaged complexes to twelve entries, so a lead without a complex is an empty
  // vector here.
  r.Complexes.resize(kLeadCount12);
  r.FRD = r.Photo->GetFrd();
  return r;
}

namespace {

// JSON has no NaN or infinity, so such values become null. std::to_chars without a format writes
// the shortest text that reads back as the same float.
void Num(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// Each field ends with a comma. CloseObject removes the last one, so callers can append fields
// without tracking which is first. Names are written unescaped.
void Field(std::string& out, const char* name, float v) {
  out += '"';
  out += name;
  out += "\":";
  Num(out, v);
  out += ',';
}

void Field(std::string& out, const char* name, int v) {
  out += '"';
  out += name;
  out += "\":" + std::to_string(v) + ",";
}

// An object with no fields is just "{", which has no trailing comma, so it becomes "{}".
void CloseObject(std::string& out) {
  if (!out.empty() && out.back() == ',') out.pop_back();
  out += '}';
}

// QRSType is a fixed character array, read up to its first NUL or its full length. Quotes and
// backslashes are escaped with a backslash.
std::string QrsTypeJson(const TWavePoints& p) {
  std::string s = "\"";
  for (const char c : p.QRSType) {
    if (c == '\0') break;
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"";
}

void PointsJson(std::string& out, const TWavePoints& p) {
  out += '{';
  Field(out, "Center", p.Center);
  const std::pair<const char*, float> times[] = {
      {"TCenter", p.TCenter}, {"PEnd", p.PEnd},     {"QRSOnset", p.QRSOnset}, {"QEnd", p.QEnd},
      {"REnd", p.REnd},       {"SEnd", p.SEnd},     {"R2End", p.R2End},       {"S2End", p.S2End},
      {"JPoint", p.JPoint},   {"IPoint", p.IPoint}, {"TEnd", p.TEnd},         {"PPeak", p.PPeak},
      {"QPeak", p.QPeak},     {"RPeak", p.RPeak},   {"SPeak", p.SPeak},       {"R2Peak", p.R2Peak},
      {"S2Peak", p.S2Peak},   {"TPeak", p.TPeak}};
  for (const auto& [name, v] : times) Field(out, name, v);
  Field(out, "Flags", p.Flags);
  out += "\"QRSType\":" + QrsTypeJson(p) + ",";
  Field(out, "Isoline", p.Isoline);
  Field(out, "Lead", p.Lead);
  CloseObject(out);
}

void MeasuresJson(std::string& out, const TWaveMeasures& m) {
  out += '{';
  const std::pair<const char*, float> values[] = {
      {"LenP", m.LenP},     {"LenPQ", m.LenPQ},   {"LenQ", m.LenQ},     {"LenR", m.LenR},
      {"LenS", m.LenS},     {"LenR2", m.LenR2},   {"LenS2", m.LenS2},   {"LenT", m.LenT},
      {"LenQT", m.LenQT},   {"LenQRS", m.LenQRS}, {"AmplP", m.AmplP},   {"AmplQ", m.AmplQ},
      {"AmplR", m.AmplR},   {"AmplS", m.AmplS},   {"AmplR2", m.AmplR2}, {"AmplS2", m.AmplS2},
      {"AmplJ", m.AmplJ},   {"AmplST", m.AmplST}, {"AmplT", m.AmplT},   {"AmplQRS", m.AmplQRS}};
  for (const auto& [name, v] : values) Field(out, name, v);
  CloseObject(out);
}

}  // namespace

// Beat positions are shifted back into the recording. For example, start 1000 and a fragment beat
// at 250 are written as 1250.
std::string MeasureResultToJson(const TMeasureResult& r) {
  std::string out = "{";
  Field(out, "ChSS", r.FRD.ChSS);
  Field(out, "ChSSMin", r.FRD.ChSSMin);
  Field(out, "ChSSMax", r.FRD.ChSSMax);
  Field(out, "Alpha", r.FRD.Alpha);
  Field(out, "SPS", r.FRD.SPS);
  out += "\"beats\":[";
  for (size_t i = 0; i < r.Rec.RPos.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(r.Start + r.Rec.RPos[i]);
  }
  out += "],\"leads\":[";
  for (int i = 0; i < kLeadCount12; ++i) {
    if (i) out += ',';
    out += "{\"name\":\"";
    out += kLeadNames12[static_cast<size_t>(i)];
    out += "\",\"Points\":";
    PointsJson(out, r.FRD.Points[static_cast<size_t>(i)]);
    out += ",\"Measures\":";
    MeasuresJson(out, r.FRD.Measures[static_cast<size_t>(i)]);
    out += '}';
  }
  out += "]}";
  return out;
}

namespace {
void Bool(std::string& out, const char* name, bool v) {
  out += '"';
  out += name;
  out += v ? "\":true," : "\":false,";
}
// Writes "name":{...} followed by a comma, so the next key can be appended directly.
void FragmentJson(std::string& out, const char* name, const TMeasureResult& r) {
  out += '"';
  out += name;
  out += "\":{";
  Field(out, "start", r.Start);
  Field(out, "length", r.Length);
  Field(out, "ChSS", r.FRD.ChSS);
  CloseObject(out);
  out += ',';
}
}  // namespace

std::string StComparisonToJson(const TMeasureResult& reference, const TMeasureResult& current,
                               const TSTAlarmOpts& opts) {
  std::string out = "{";
  FragmentJson(out, "reference", reference);
  FragmentJson(out, "current", current);
  // A null reference gives zero ST, so the limits are the options around 0: StShift 0.1 mV gives
  // IUpper 1 and ILower -1 (tenths). These match the relative alarm state below.
  const TSTAlarmLevels lv = current.Photo->GetAlarmLevels(nullptr, 0, opts);
  out += "\"limits\":{";
  Field(out, "JUpper", static_cast<float>(lv.JUpper));
  Field(out, "JLower", static_cast<float>(lv.JLower));
  Field(out, "IUpper", static_cast<float>(lv.IUpper));
  Field(out, "ILower", static_cast<float>(lv.ILower));
  Bool(out, "JUpEnable", opts.JUpEnable);
  Bool(out, "JDownEnable", opts.JDownEnable);
  Bool(out, "IUpEnable", opts.IUpEnable);
  Bool(out, "IDownEnable", opts.IDownEnable);
  CloseObject(out);
  out += ",\"leads\":[";
  // The lead count comes from the current snapshot's nature. A lead beyond its recognition limit
  // yields zero ST values and alarm 0.
  const TEcgNature nature = current.Photo->GetNature();
  for (int i = 0; i < nature.LeadCount; ++i) {
    // st is already current minus reference; ref is the reference's own absolute level.
    const TSTProperty st = current.Photo->GetSTProperty(reference.Photo.get(), i);
    const TSTProperty ref = reference.Photo->GetSTProperty(nullptr, i);
    // With relative true, st is compared with the limits around 0 written above.
    const int32_t state = current.Photo->GetAlarmState(reference.Photo.get(), i, true, opts);
    if (i) out += ',';
    out += "{\"name\":\"" + nature.LeadNames[static_cast<size_t>(i)] + "\",";
    Field(out, "StJ", st.StJ);
    Field(out, "StI", st.StI);
    Field(out, "RefStJ", ref.StJ);
    Field(out, "RefStI", ref.StI);
    Field(out, "alarm", state);
    Bool(out, "alarmJ", (state & kStAlarmJ) != 0);
    Bool(out, "alarmI", (state & kStAlarmI) != 0);
    CloseObject(out);
  }
  out += "]}";
  return out;
}

}  // namespace kv
