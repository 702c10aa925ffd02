#pragma once
// What the background writer's tests hand it: pieces of ECG and a database to store them in.
#include <cstdint>
#include <memory>

#include "dbEntities.h"
#include "kvDb.h"
#include "kv_smintmatrix.h"

namespace kv::testing {

// A piece of ECG as a recording hands it over: 12 leads, its power as a mark of its order.
inline IEntity Piece(int power, int examId = 1) {
  TSmintM ecg(12, TSmintV(250));
  for (size_t l = 0; l < ecg.size(); ++l)
    for (size_t i = 0; i < ecg[l].size(); ++i) ecg[l][i] = static_cast<int16_t>((power * 7 + l * 13 + i) % 200 - 100);
  CalculateExtChannels(ecg);
  TSmintM preview(12);
  preview[1] = ecg[1];
  return std::make_unique<TEntityEcgData>(-1, ecg, preview, Now(), 0, 80, 120, power, examId);
}

// A database with one patient, doctor and examination (ID 1) for the pieces.
inline void SeedExam(TKvDb& db) {
  db.ExecSQL("insert into PACIENT (ID, PACIENT_NAME) values (1, 'Пациент')");
  db.ExecSQL("insert into DOCTOR (ID, NAME) values (1, 'Врач')");
  db.ExecSQL("insert into EXAMEN (ID, ETYPE, REF_DOCTOR, REF_PACIENT) values (1, 1, 1, 1)");
}

}  // namespace kv::testing
