#pragma once
// Reading a live stress test back from the database: its ECG records must lie end to end on the
// time axis and carry the entered systolic pressure from the record it was entered in on.
#include <gtest/gtest.h>

#include <vector>

#include "FBCmd.h"
#include "kvDb.h"
#include "kv_datetime.h"

namespace kv::testing {

// Checks the joins and the pressure of the examination's records and returns their powers in
// record order, a run of equal powers counted once.
inline std::vector<int> CheckStoredRecords(int32_t examId, int32_t systolic) {
  TDbValues rows;
  TAbstractCmd cmd(TKvDb::GetThreadConn().GetFIBDatabase());
  cmd.SetupExecSQL("select BEG_TIME, END_TIME, POWER, PRESSURE_A from ECG_DATA where REF_EXAMEN=? order by BEG_TIME");
  cmd.Open({examId}, &rows);
  EXPECT_GE(rows.size(), 4u * 5);
  const double ms = 1.0 / kMSecsPerDay;
  std::vector<int> powers;
  bool entered = false;
  for (size_t i = 0; i + 3 < rows.size(); i += 4) {
    if (i > 0) {
      EXPECT_NEAR(rows[i].AsDouble(), rows[i - 3].AsDouble(), ms) << "record " << i / 4 << " does not join";
    }
    const int power = rows[i + 2].AsInteger();
    if (powers.empty() || powers.back() != power) powers.push_back(power);
    entered = entered || rows[i + 3].AsInteger() == systolic;
    if (entered) {
      EXPECT_EQ(rows[i + 3].AsInteger(), systolic) << "record " << i / 4;
    }
  }
  EXPECT_TRUE(entered) << "no record carries the entered pressure";
  return powers;
}

}  // namespace kv::testing
