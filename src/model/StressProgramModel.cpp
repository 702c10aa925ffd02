/*
 * Holds every stress program in one vector that TStressProgramDM loads and saves, with an edit
 * state for each program (new, modified, deleted or unchanged). Code reaches programs by index
 * into that vector. Edits go through GetStressProgram and then AssignEditState, and additions go
 * through NewProgram and Append. ApplyToDB hands the whole vector, with its states, to
 * SaveChanges.
 */
#include "StressProgramModel.h"

#include "kv_cp1251.h"
#include "kv_exceptions.h"
#include "kv_format.h"
#include "kv_utils.h"

namespace kv {

TStressProgramModel::TStressProgramModel() {
  TStressProgramDM::UpdateGenerator();
  TStressProgramDM::LoadPrograms(FPrograms);
}

// at() throws std::out_of_range for an index outside 0..Count()-1. A negative index is included,
// since it becomes a huge size_t.
TStressProgram& TStressProgramModel::GetStressProgram(int index) { return FPrograms.at(static_cast<size_t>(index)); }

bool TStressProgramModel::IsModified() const {
  for (const auto& p : FPrograms)
    if (p.EditState != esUnchanged) return true;
  return false;
}

TStressProgram TStressProgramModel::NewProgram(uint8_t kind, const TStressProgram* templ) {
  TStressProgram p;
  p.ID = -1;
  p.EditState = esNew;
  p.Kind = kind;
  switch (kind) {
    case pkStandard:
      // A standard program with a template comes back exactly as the template, so the ID -1, esNew
      // and kind set above do not apply to it. Append marks it new anyway.
      if (templ != nullptr) return *templ;
      p.Steps = {{0, 25, 180}, {0, 50, 1800}, {0, 25, 180}};
      break;
    case pkStochastic: p.Steps = {{0, 50, 300}, {0, 100, 0}}; break;
    case pkClassic: p.Steps = {{0, 25, 180}, {0, 50, 180}}; break;
    default: break;
  }
  return p;
}

void TStressProgramModel::Append(const TStressProgram& program) {
  FPrograms.push_back(program);
  FPrograms.back().EditState = esNew;
}

void TStressProgramModel::AssignEditState(int index) {
  TStressProgram& p = GetStressProgram(index);
  // esUnchanged, and any state other than esModified and esNew, becomes esModified. A new program
  // keeps esNew.
  if (p.EditState != esModified && p.EditState != esNew) p.EditState = esModified;
}

bool TStressProgramModel::IsProgramExists(const TStressProgram& program, int& index) const {
  bool found = false;
  for (size_t i = 0; i < FPrograms.size(); ++i) {
    const TStressProgram& p = FPrograms[i];
    // A program marked for deletion is going away with the next save: it cannot be chosen.
    if (p.EditState == esDeleted) continue;
    // Names and IDs are not compared, and a program with no steps never matches.
    if (p.Kind != program.Kind || p.Steps.empty() || p.Steps.size() != program.Steps.size()) continue;
    bool same = true;
    for (size_t s = 0; s < p.Steps.size() && same; ++s)
      same = p.Steps[s].Power == program.Steps[s].Power && p.Steps[s].Time == program.Steps[s].Time;
    // The loop does not stop at a match, so index ends as the last match. It is left untouched
    // when nothing matches.
    if (same) {
      found = true;
      index = static_cast<int>(i);
    }
  }
  return found;
}

bool TStressProgramModel::IsProgramExists(const std::string& name) const {
  // The comparison ignores case, because both sides go through UpperText. Unlike the overload
  // above, deleted programs count here too.
  const std::string upper = UpperText(name);
  for (const auto& p : FPrograms)
    if (UpperText(p.Name) == upper) return true;
  return false;
}

void TStressProgramModel::ApplyToDB() { TStressProgramDM::SaveChanges(FPrograms); }

std::string TStressProgramModel::BuildStepDescr(int programIndex, int stepIndex) const {
  const TStressProgram& p = FPrograms.at(static_cast<size_t>(programIndex));
  const TStressProgramStep& s = p.Steps.at(static_cast<size_t>(stepIndex));
  // Step numbers are 1-based: step index 0 at 25 W prints " 1.   25 Вт; " followed by its time
  // string.
  return Format("%2d. %4d Вт; %s", stepIndex + 1, s.Power, BuildTimeString(s.Time).c_str());
}

std::string TStressProgramModel::BuildAutoProgName(const TStressProgram& program) {
  const auto& s = program.Steps;
  // Times are held in seconds and printed as whole minutes. Powers 25/50/25 with times
  // 180/1800/180 give "Стандарт. 25/50/25 Вт; 3/30/3 Мин". Any other kind or step count gives an
  // empty name.
  if (program.Kind == pkStandard && s.size() == 3)
    return Format("Стандарт. %d/%d/%d Вт; %d/%d/%d Мин", s[0].Power, s[1].Power, s[2].Power, s[0].Time / 60,
                  s[1].Time / 60, s[2].Time / 60);
  if (program.Kind == pkStochastic && s.size() == 2)
    return Format("Стохаст. %d Вт(макс %d) %d Мин ", s[0].Power, s[1].Power, s[0].Time / 60);
  return {};
}

std::string TStressProgramModel::BuildProgrFullDescr(int index) const {
  const TStressProgram& p = FPrograms.at(static_cast<size_t>(index));
  std::string text = p.Name + " - ";
  // Every step ends with "; ", including the last one.
  for (size_t s = 0; s < p.Steps.size(); ++s) text += BuildStepDescr(index, static_cast<int>(s)) + "; ";
  return text;
}

int TStressProgramModel::DbIdToIndex(int32_t id) const {
  for (size_t i = 0; i < FPrograms.size(); ++i)
    if (FPrograms[i].ID == id) return static_cast<int>(i);
  // An ID that no program has throws EAssertionFailed instead of returning -1.
  throw EAssertionFailed("Result<>-1!", "src/model/StressProgramModel", 250);
}

}  // namespace kv
