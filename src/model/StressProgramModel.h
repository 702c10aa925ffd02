#pragma once
// The list of every stress program, as the program editor edits and saves it.
#include <string>

#include "dmStressProgram.h"

namespace kv {

class TStressProgramModel {
 public:
  // Repairs the generator, then loads every program.
  TStressProgramModel();

  int Count() const { return static_cast<int>(FPrograms.size()); }
  TStressProgram& GetStressProgram(int index);
  bool IsModified() const;

  // A new program of a kind: standard with a template is a full copy of the template.
  static TStressProgram NewProgram(uint8_t kind, const TStressProgram* templ);
  void Append(const TStressProgram& program);
  void AssignEditState(int index);
  // True when a live (not deleted) program of the list has the same kind and stages (names and IDs
  // aside); index is the last such program.
  bool IsProgramExists(const TStressProgram& program, int& index) const;
  bool IsProgramExists(const std::string& name) const;
  void ApplyToDB();

  std::string BuildStepDescr(int programIndex, int stepIndex) const;
  static std::string BuildAutoProgName(const TStressProgram& program);
  std::string BuildProgrFullDescr(int index) const;
  int DbIdToIndex(int32_t id) const;

 private:
  TStressProgramArr FPrograms;
};

}  // namespace kv
