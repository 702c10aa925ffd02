#pragma once
// Stage snapshots of three real recordings (LUDB records 1, 7 and 125, 10 s each) at rest, 50 W
// and 100 W, one minute apart, calculated: what the recognition review works on.
#include <string>

#include "exam_building.h"
#include "uPhoto.h"

namespace kv::testing {

inline std::string AnalysisData(const std::string& name) {
  const std::string here = __FILE__;
  return here.substr(0, here.find_last_of('/')) + "/../analysis/data/" + name;
}

inline IPhoto CalculatedStage(const std::string& csv, int32_t power, int minute) {
  IPhoto p = TPhoto::Create();
  p->InitByReadEcg(ReadCsv12(AnalysisData(csv)));
  p->InitPower(power);
  p->InitTime(EncodeTime(0, minute, 0, 0));
  p->Calculate();
  return p;
}

inline TPhotoList ThreeLudbStages() {
  TPhotoList list;
  list.Add(CalculatedStage("1.csv", 0, 0));
  list.Add(CalculatedStage("ludb_7.csv", 50, 1));
  list.Add(CalculatedStage("ludb_125.csv", 100, 2));
  return list;
}

}  // namespace kv::testing
