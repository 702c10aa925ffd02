#pragma once
// Stress programs: the load stages an ergometer test goes through, stored in STRESS_PROGRAM and
// STRESS_PROGRAM_STEP. Programs and their stages draw their IDs from one generator.
#include <cstdint>
#include <string>
#include <vector>

#include "dbBaseDSetDM.h"

namespace kv {

struct TStressProgramStep {
  int32_t ID = 0;     // 0: not stored yet
  int32_t Power = 0;  // watts
  int32_t Time = 0;   // seconds
};
using TStressProgramStepArr = std::vector<TStressProgramStep>;

// Kinds: 0 standard (warm-up, load, cool-down), 1 stochastic ((mean power, load time),
// (maximal power, -)), 2 classic (any stages).
enum : uint8_t { pkStandard = 0, pkStochastic = 1, pkClassic = 2 };
// Edit states used by the program list when it saves.
enum : uint8_t { esUnchanged = 0, esModified = 1, esNew = 2, esDeleted = 3 };

struct TStressProgram {
  int32_t ID = -1;  // -1 or 0: not stored yet
  uint8_t Kind = pkClassic;
  std::string Name;
  std::string Descr;
  uint8_t EditState = esUnchanged;
  TStressProgramStepArr Steps;
};
using TStressProgramArr = std::vector<TStressProgram>;

class TStressProgramStepDM : public TBaseDSetDM {
 public:
  TStressProgramStepDM();
  void MakeDSetEditable() override;
  bool InitForProgram(int32_t programId);
};

class TStressProgramDM : public TBaseDSetDM {
 public:
  TStressProgramDM();
  void MakeDSetEditable() override;
  bool InitByID(int32_t id) override;

  // Every program with its stages (in the order of their IDs), programs by ID.
  static void LoadPrograms(TStressProgramArr& programs);
  static bool LoadProgram(int32_t id, TStressProgram& program);
  // Writes the list's changes by edit state (new IDs are written back); ends with a commit-retaining.
  static void SaveChanges(TStressProgramArr& programs);
  // Raises the generator to the highest stage ID when it lags behind rows stored with explicit IDs.
  static void UpdateGenerator();

 private:
  TStressProgram FromRow();
  static void WriteSteps(TStressProgram& program);
};

}  // namespace kv
