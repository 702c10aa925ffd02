#include "demo_db.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "BackgrDbWriter.h"
#include "dbEntities.h"
#include "dmEcgData.h"
#include "dmExam.h"
#include "dmPacients.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_datetime.h"
#include "kv_resources.h"
#include "kv_types.h"
#include "kv_utils.h"

namespace kv::demo {

namespace {

constexpr int kRate = 500;     // samples per second
constexpr int kPiece = 2500;   // samples per stored piece (5 s)
constexpr int kBeforeR = 100;  // samples (0.2 s) of a beat taken before its R peak: the whole P wave
// The shortest cycle cut from a beat of the stress test's recording: from kBeforeR before the R peak
// to the end of the T wave, which its annotations put 230 samples after the R peak.
constexpr int kShortestCycle = kBeforeR + 240;
constexpr int kTrendEverySec = 2;  // the live analysis gives a heart rate every 2 s
constexpr int kRateWindowSec = 6;  // the heart rate of a point: the beats of the last 6 s

struct TRecording {
  TSmintM Ecg;
  std::vector<int> Beats;  // R peaks of lead II, sample positions
};

TSmintM ReadCsvResource(const std::string& name) {
  THFResourceStream in(name, true);
  TSmintM m(kLeadCount12);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line == "\r") continue;
    std::istringstream fields(line);
    std::string f;
    for (size_t lead = 0; lead < m.size(); ++lead) {
      if (!std::getline(fields, f, ';')) throw std::runtime_error(name + ": a line of fewer than 12 columns");
      m[lead].push_back(static_cast<int16_t>(std::stoi(f)));
    }
  }
  if (m[0].empty()) throw std::runtime_error(name + ": no samples");
  return m;
}

std::vector<int> ReadBeatsResource(const std::string& name) {
  THFResourceStream in(name, true);
  std::vector<int> beats;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.find(";N;") != std::string::npos) beats.push_back(std::stoi(line));
  }
  if (beats.size() < 2) throw std::runtime_error(name + ": fewer than two beats");
  return beats;
}

TRecording ReadRecording(const std::string& stem) {
  return {ReadCsvResource("DEMO_" + stem + "_CSV"), ReadBeatsResource("DEMO_" + stem + "_ANN")};
}

// Heart-rate trend points every 2 s from first to last second: the mean rate of the beats of the
// last 6 s (none while fewer than two beats lie there). beats: sample positions on the same axis,
// offset: the sample position of second 0.
TChSSPointArrOld RateTrend(const std::vector<int>& beats, int offset, int first, int last) {
  TChSSPointArrOld out;
  for (int s = first; s <= last; s += kTrendEverySec) {
    const int to = offset + s * kRate, from = to - kRateWindowSec * kRate;
    auto a = std::upper_bound(beats.begin(), beats.end(), from);
    auto b = std::upper_bound(beats.begin(), beats.end(), to);
    if (b - a < 2) continue;
    const double rr = static_cast<double>(*(b - 1) - *a) / static_cast<double>(b - a - 1);
    out.push_back(CreateChSSPointOld(static_cast<int>(std::lround(60.0 * kRate / rr)), s));
  }
  return out;
}

// What the live window holds while it records: the piece end times, the current pressures, the
// program's power, the trend shown so far; each piece is handed over as the window saves it.
class TLiveRun {
 public:
  TLiveRun(int32_t examId, TDateTime firstEnd, int systolic, int diastolic)
      : FExamId(examId), FNextEnd(firstEnd), FSystolic(systolic), FDiastolic(diastolic) {}
  void SetPressure(int systolic, int diastolic) {
    FSystolic = systolic;
    FDiastolic = diastolic;
  }
  // Saves samples from..from+count-1 of ecg with the power; the trend is stored after it. Returns
  // the piece's end time.
  TDateTime SavePiece(const TSmintM& ecg, size_t from, size_t count, int power,
                      const TChSSPointArrOld& trend) {
    TSmintM part(ecg.size());
    for (size_t l = 0; l < ecg.size(); ++l)
      part[l].assign(ecg[l].begin() + static_cast<ptrdiff_t>(from),
                     ecg[l].begin() + static_cast<ptrdiff_t>(from + count));
    const TDateTime end = FNextEnd;
    auto e = std::make_unique<TEntityEcgData>(-1, std::move(part), TSmintM{}, end, 0, FDiastolic, FSystolic,
                                              power, FExamId);
    e->SurePreviewDataCreated();
    TBackgrDbWrited::Inqueue(std::move(e));
    TBackgrDbWrited::Inqueue(std::make_unique<TEntityChSSPointArr>(FExamId, trend));
    ++FPieces;
    return end;
  }
  // Advances the end of the next piece by its length.
  void Next(size_t count) { FNextEnd += PositionToTime(static_cast<double>(count)); }
  int Pieces() const { return FPieces; }

 private:
  int32_t FExamId;
  TDateTime FNextEnd;
  int FSystolic, FDiastolic;
  int FPieces = 0;
};

int32_t AddPatientExam(const std::string& name, const std::string& birth, bool female, uint8_t etype,
                       int height, int weight, int subMax, const std::string& diagnose, TDateTime created) {
  TPacientsDM patients;
  TEntityExam e;
  e.PacientId = patients.AppendNewPacient(female, name, birth, created);
  e.DateCreate = created;
  e.DoctorName = "Демонстрационный врач";
  e.EType = etype;
  e.Height = height;
  e.Weight = weight;
  e.PressureA = 120;
  e.PressureB = 80;
  e.SubMaxChSS = subMax;
  e.Diagnose = diagnose;
  e.Comment = "Демонстрационное обследование (записи LUDB, PhysioNet, ODC-By)";
  return TExamDM::AppendNewExam(e);
}

void AddResting(int32_t id, TDateTime start, const std::function<void(const std::string&)>& print) {
  const TRecording rec = ReadRecording("LUDB_7");
  const size_t n = rec.Ecg[0].size();
  TLiveRun run(id, start + PositionToTime(static_cast<double>(std::min<size_t>(kPiece, n))), 120, 80);
  TChSSPointArrOld trend;
  for (size_t from = 0; from < n; from += kPiece) {
    const size_t count = std::min<size_t>(kPiece, n - from);
    // Seconds since the recording began (the resting trend's axis).
    trend = RateTrend(rec.Beats, 0, kTrendEverySec, static_cast<int>((from + count) / kRate));
    run.SavePiece(rec.Ecg, from, count, 0, trend);
    if (from + count < n) run.Next(std::min<size_t>(kPiece, n - from - count));
  }
  print("Пациент 1: ЭКГ покоя, " + std::to_string(n / kRate) + " с, записей ЭКГ: " +
        std::to_string(run.Pieces()) + ", точек тренда ЧСС: " + std::to_string(trend.size()));
}

// The stress test: rest before the load, the stages, recovery; the heart rate planned as straight
// pieces between the points of kRatePlan; the pressures the operator enters and the markers.
struct TStage {
  int Power;   // W
  int Length;  // s
};
constexpr int kRestSec = 40;
constexpr TStage kStages[] = {{50, 60}, {100, 60}, {150, 60}};
constexpr int kRecoverySec = 120;
struct TRatePoint {
  int Sec;  // from the start of the recording (the rest before the load included)
  double Bpm;
};
constexpr TRatePoint kRatePlan[] = {{0, 60},   {40, 61},  {55, 68},  {100, 71}, {115, 76}, {160, 79},
                                    {175, 84}, {220, 86}, {250, 72}, {290, 65}, {340, 62}};
struct TPressure {
  int Sec;  // program time (from the load start) at which the operator entered it
  int Systolic, Diastolic;
};
constexpr TPressure kPressures[] = {
    {45, 135, 80}, {105, 150, 82}, {165, 165, 85}, {200, 145, 80}, {290, 125, 78}};
constexpr int kMarkerSecs[] = {90, 215};  // program time

double PlannedRate(double sec) {
  for (size_t i = 1; i < std::size(kRatePlan); ++i)
    if (sec <= kRatePlan[i].Sec) {
      const TRatePoint& a = kRatePlan[i - 1];
      const TRatePoint& b = kRatePlan[i];
      return a.Bpm + (b.Bpm - a.Bpm) * (sec - a.Sec) / (b.Sec - a.Sec);
    }
  return kRatePlan[std::size(kRatePlan) - 1].Bpm;
}

// The recording's beats repeated in turn, each cut to the planned cycle length at its time: the end
// of the cycle (the diastole before the next P wave) is dropped, the complex kept. Fills the beat
// positions of the result.
TSmintM RepeatBeats(const TRecording& rec, size_t total, std::vector<int>& beats) {
  TSmintM out(rec.Ecg.size());
  const size_t cycles = rec.Beats.size() - 1;
  size_t pos = 0;
  for (size_t k = 0; pos < total; ++k) {
    const int r = rec.Beats[k % cycles], next = rec.Beats[k % cycles + 1];
    const int natural = next - r;
    const int planned =
        std::max(kShortestCycle,
                 static_cast<int>(std::lround(60.0 * kRate / PlannedRate(static_cast<double>(pos) / kRate))));
    const size_t len = std::min<size_t>(static_cast<size_t>(std::min(natural, planned)), total - pos);
    const size_t begin = static_cast<size_t>(r - kBeforeR);
    for (size_t l = 0; l < out.size(); ++l)
      out[l].insert(out[l].end(), rec.Ecg[l].begin() + static_cast<ptrdiff_t>(begin),
                    rec.Ecg[l].begin() + static_cast<ptrdiff_t>(begin + len));
    beats.push_back(static_cast<int>(pos) + kBeforeR);
    pos += len;
  }
  return out;
}

void AddStress(int32_t id, TDateTime start, const std::function<void(const std::string&)>& print) {
  const TRecording rec = ReadRecording("LUDB_1");
  if (rec.Beats.front() < kBeforeR)
    throw std::runtime_error("the first beat of the demo recording is too early");
  int loadSec = 0;
  for (const TStage& s : kStages) loadSec += s.Length;
  const int totalSec = kRestSec + loadSec + kRecoverySec;
  std::vector<int> beats;
  const TSmintM ecg = RepeatBeats(rec, static_cast<size_t>(totalSec) * kRate, beats);
  TLiveRun run(id, start + PositionToTime(kPiece), 120, 80);
  const int loadStart = kRestSec * kRate;  // sample position of the program's START
  TChSSPointArrOld trend;
  size_t nextPressure = 0, nextMarker = 0;
  for (size_t from = 0; from < ecg[0].size(); from += kPiece) {
    const size_t count = std::min<size_t>(kPiece, ecg[0].size() - from);
    const int endSec = static_cast<int>(from + count) / kRate - kRestSec;  // program time at the piece's end
    // The program's power while the piece was recorded: 0 before START and in recovery.
    int power = 0;
    for (int stageEnd = 0; const TStage& s : kStages) {
      const int stageStart = stageEnd;
      stageEnd += s.Length;
      if (endSec > stageStart && endSec <= stageEnd) power = s.Power;
    }
    // Pressures entered during the piece go into it (the window stores the current ones).
    for (; nextPressure < std::size(kPressures) && kPressures[nextPressure].Sec < endSec; ++nextPressure)
      run.SetPressure(kPressures[nextPressure].Systolic, kPressures[nextPressure].Diastolic);
    // The trend: one point per analysis while the program runs (program time above 0).
    if (endSec > 0) trend = RateTrend(beats, loadStart, kTrendEverySec, endSec);
    const TDateTime end = run.SavePiece(ecg, from, count, power, trend);
    for (; nextMarker < std::size(kMarkerSecs) && kMarkerSecs[nextMarker] < endSec; ++nextMarker) {
      const TDateTime at =
          end - PositionToTime(static_cast<double>((endSec - kMarkerSecs[nextMarker]) * kRate));
      TBackgrDbWrited::Inqueue(std::make_unique<TMarker>(id, 1, at, at, std::string()));
    }
    run.Next(std::min<size_t>(kPiece, ecg[0].size() - std::min(ecg[0].size(), from + count)));
  }
  print("Пациент 2: велоэргометрия, " + std::to_string(totalSec) + " с: покой " + std::to_string(kRestSec) +
        " с, ступени 50, 100, 150 Вт по 60 с, восстановление " + std::to_string(kRecoverySec) +
        " с; записей ЭКГ: " + std::to_string(run.Pieces()) + ", точек тренда ЧСС: " +
        std::to_string(trend.size()) + ", измерений АД: " + std::to_string(std::size(kPressures) + 1) +
        ", маркеров: " + std::to_string(std::size(kMarkerSecs)));
  print(
      "Внимание: нагрузочная проба составлена из повторенных комплексов записи покоя LUDB 1 (частота "
      "повышена укорочением диастолы), АД, мощность и маркеры заданы программой, а не измерены.");
}

}  // namespace

void CreateDemoDatabase(const std::string& location, const std::function<void(const std::string&)>& print) {
  // The data modules read settings (the compression of the blobs): without the workstation's INI
  // file the built-in defaults, from a file that is never written.
  std::unique_ptr<TKVConfig> defaults;
  if (gKVConfig == nullptr) {
    defaults = std::make_unique<TKVConfig>(
        (std::filesystem::temp_directory_path() / "kalvo-db-demo-defaults-unused.ini").string());
    gKVConfig = defaults.get();
  }
  struct TReset {
    bool On;
    ~TReset() {
      if (On) gKVConfig = nullptr;
    }
  } reset{defaults != nullptr};
  TKvDb::CreateDatabase(location);
  TKvDb& db = TKvDb::CreateThreadConn();
  try {
    db.ConnString().SetSerializedConnString("Location=" + location);
    db.Connect();
    // The patient cards first, then each recording as the live window stores it: through the
    // background writer, which has a connection of its own.
    const TDateTime now = Now();
    const TDateTime resting = now - EncodeTime(1, 0, 0, 0), stress = now - EncodeTime(0, 30, 0, 0);
    const int32_t restingId =
        AddPatientExam("Демо Покой", "12.04.1968", true, 0, 165, 62, 140, "Демонстрация: ЭКГ покоя", resting);
    const int32_t stressId = AddPatientExam("Демо Нагрузка", "03.09.1971", false, 1, 178, 84, 140,
                                            "Демонстрация: велоэргометрия", stress);
    db.GetFIBDatabase().DefaultTransaction().Commit();
    TBackgrDbWrited::SureOpened();
    try {
      AddResting(restingId, resting, print);
      AddStress(stressId, stress, print);
    } catch (...) {
      TBackgrDbWrited::SureClosed();
      throw;
    }
    if (const int lost = TBackgrDbWrited::SureClosed(); lost > 0)
      throw std::runtime_error("не сохранено в базе данных: " + std::to_string(lost));
  } catch (...) {
    TKvDb::DestroyThreadConn();
    throw;
  }
  TKvDb::DestroyThreadConn();
  print("Создана демонстрационная база данных " + location);
}

}  // namespace kv::demo
