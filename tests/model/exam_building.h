#pragma once
// Stored examinations for the model's tests, the benchmarks and the command-line tool's check: a
// recording cut into pieces of 2500 samples, each stored as an ECG record the way a live run
// stores them. Needs this thread's database connection.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dmEcgData.h"
#include "dmExam.h"
#include "kvDb.h"
#include "kv_utils.h"

namespace kv::testing {

// The shared 10-s LUDB recording of the analysis tests.
inline std::string LudbRecording() {
  const std::string here = __FILE__;
  return here.substr(0, here.find_last_of('/')) + "/../analysis/data/1.csv";
}

// A CSV recording: one line per sample, 12 integer columns separated by ";".
inline TSmintM ReadCsv12(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in) throw std::runtime_error("cannot open " + fileName);
  TSmintM m(kLeadCount12);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string f;
    for (int lead = 0; lead < kLeadCount12 && std::getline(fields, f, ';'); ++lead)
      m[static_cast<size_t>(lead)].push_back(static_cast<int16_t>(std::stoi(f)));
  }
  return m;
}

// The recording repeated until it has n samples.
inline TSmintM Tile(const TSmintM& src, size_t n) {
  TSmintM m(src.size());
  for (size_t l = 0; l < src.size(); ++l)
    for (size_t i = 0; i < n; ++i) m[l].push_back(src[l][i % src[l].size()]);
  return m;
}

// A stored patient without examinations; returns its ID.
inline int32_t AddPacient() {
  TKvDb& db = TKvDb::GetThreadConn();
  const int32_t pacient = db.GetGenID("GEN_PACIENT");
  db.ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (?, 'Пациент')", {pacient});
  return pacient;
}

// An examination of the patient, of the kind (0 resting, 1 stress), by a doctor; returns its ID.
inline int32_t AddExamFor(int32_t pacient, uint8_t etype = 0, int32_t subMaxChSS = 150) {
  TEntityExam e;
  e.PacientId = pacient;
  e.DoctorName = "Врач";
  e.EType = etype;
  e.SubMaxChSS = subMaxChSS;
  return TExamDM::AppendNewExam(e);
}

// A patient, a doctor and an examination of the kind (0 resting, 1 stress); returns its ID.
inline int32_t AddExam(uint8_t etype, int32_t subMaxChSS = 150) { return AddExamFor(AddPacient(), etype, subMaxChSS); }

// A stored classic program (ID id) of stages of the powers given, each `seconds` long; returns id.
inline int32_t AddClassicProgram(int32_t id, const std::vector<int>& powers, int seconds) {
  TKvDb& db = TKvDb::GetThreadConn();
  db.ExecSQL("insert into STRESS_PROGRAM (ID, PTYPE, NAME, DESCR) values (?, 2, 'Проверочная', '')", {id});
  for (size_t i = 0; i < powers.size(); ++i)
    db.ExecSQL("insert into STRESS_PROGRAM_STEP (ID, STEP_POWER, STEP_TIME, REF_STRESS_PROGRAM) values (?, ?, ?, ?)",
               {id * 100 + static_cast<int32_t>(i), powers[i], seconds, id});
  return id;
}

struct TPieceOpts {
  int32_t Power = 0;
  int32_t Systolic = 120, Diastolic = 80;
  TDateTime PauseBefore = 0;  // time between the previous record's end and this one's start
};

// Appends samples from..from+count-1 of the recording as one record ending at end; returns its ID.
inline int32_t AddPiece(int32_t examId, const TSmintM& rec, size_t from, size_t count, TDateTime end,
                        const TPieceOpts& o) {
  TSmintM ecg(rec.size());
  for (size_t l = 0; l < rec.size(); ++l)
    ecg[l].assign(rec[l].begin() + static_cast<ptrdiff_t>(from), rec[l].begin() + static_cast<ptrdiff_t>(from + count));
  TSmintM preview(rec.size());
  preview[1] = ecg[1];
  TEntityEcgData e(-1, std::move(ecg), std::move(preview), end, 0, o.Diastolic, o.Systolic, o.Power, examId);
  return TEcgDataDM::AddOrUpdate(e);
}

// The whole recording as records of 2500 samples from start on; opts(i) describes record i.
template <class TOpts>
void AddRecording(int32_t examId, const TSmintM& rec, TDateTime start, TOpts opts) {
  const size_t n = rec[0].size();
  TDateTime end = start;
  for (size_t from = 0, i = 0; from < n; from += 2500, ++i) {
    const size_t count = std::min<size_t>(2500, n - from);
    const TPieceOpts o = opts(static_cast<int>(i));
    end += o.PauseBefore + PositionToTime(static_cast<double>(count));
    AddPiece(examId, rec, from, count, end, o);
  }
}

}  // namespace kv::testing
