#pragma once
// A stored stress test for the report tests: 5-s records of rest (30 s), 50 W (30 s), 100 W (30 s),
// 150 W (60 s, two program stages) and a recovery cut into 60-s stage snapshots.
#include <memory>
#include <string>

#include "../model/exam_building.h"
#include "uExamModel.h"

namespace kv::testing {

inline const TDateTime kStressStart = EncodeDate(2026, 12, 13) + EncodeTime(10, 0, 0, 0);

// recoveryMinutes: snapshots of the recovery. Returns the examination's ID.
inline int32_t AddStressExam(int recoveryMinutes = 2) {
  const int records = 30 + 12 * recoveryMinutes;
  const TSmintM rec = Tile(ReadCsv12(LudbRecording()), static_cast<size_t>(records) * 2500);
  const int32_t id = AddExam(1, 150);
  AddRecording(id, rec, kStressStart, [](int i) {
    TPieceOpts o;
    if (i < 6) {
      o.Power = 0;
    } else if (i < 12) {
      o.Power = 50, o.Systolic = 140, o.Diastolic = 80;
    } else if (i < 18) {
      o.Power = 100, o.Systolic = 160, o.Diastolic = 85;
    } else if (i < 30) {
      o.Power = 150, o.Systolic = 180, o.Diastolic = 90;
    } else {
      o.Power = 0, o.Systolic = 130, o.Diastolic = 80;
    }
    return o;
  });
  TKvDb& db = TKvDb::GetThreadConn();
  db.ExecSQL("update PACIENT set PACIENT_NAME='Кузнецов Павел Андреевич' where ID=(select REF_PACIENT from EXAMEN where ID=?)", {id});
  db.ExecSQL("update EXAMEN set DATE_CREATE=?, HEIGHT=178, WEIGHT=80, DIAGNOSE='ИБС' where ID=?", {kStressStart, id});
  return id;
}

// A stored examination opened for reviewing, as the viewer opens it.
inline std::unique_ptr<TExamModel> OpenStoredExam(int32_t id) {
  auto m = std::make_unique<TExamModel>();
  m->SetIsLive(false);
  m->Init(id);
  return m;
}

}  // namespace kv::testing
