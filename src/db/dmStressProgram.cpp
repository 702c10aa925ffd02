/*
 * Loads stress programs with their stages into plain structs and writes an edited list back.
 * Loading opens a read-only program module and, for each program row, a step module of its own.
 * Saving walks the list by edit state, rewrites the stages of each changed or new program through
 * WriteSteps and commits once at the end. Both row kinds take their IDs from GEN_STRESS_PROGRAM,
 * and UpdateGenerator lifts it past stage IDs stored without it.
 */
#include "dmStressProgram.h"

#include "kv_format.h"

namespace kv {

TStressProgramStepDM::TStressProgramStepDM() { GeneratorName = "GEN_STRESS_PROGRAM"; }

void TStressProgramStepDM::MakeDSetEditable() {
  DS().InsertSQL =
      " insert into STRESS_PROGRAM_STEP (ID, STEP_POWER, STEP_TIME, REF_STRESS_PROGRAM) values (:ID, "
      ":STEP_POWER, :STEP_TIME, :REF_STRESS_PROGRAM)";
  // ID is itself among the updated columns, so the row is found by OLD_ID, its value before the
  // edit.
  DS().UpdateSQL =
      " update STRESS_PROGRAM_STEP set ID=:ID, STEP_POWER=:STEP_POWER, STEP_TIME=:STEP_TIME, "
      "REF_STRESS_PROGRAM=:REF_STRESS_PROGRAM where ID=:OLD_ID";
  DS().RefreshSQL = "select * from STRESS_PROGRAM_STEP where ID=:ID";
  DS().DeleteSQL = "delete from STRESS_PROGRAM_STEP where ID=:ID";
}

bool TStressProgramStepDM::InitForProgram(int32_t programId) {
  // Ordered by ID, which follows the order in which WriteSteps appended the stages, as the
  // generator only grows.
  return Init(" select * from STRESS_PROGRAM_STEP where REF_STRESS_PROGRAM=:REF_STRESS_PROGRAM order by ID",
              {programId});
}

TStressProgramDM::TStressProgramDM() { GeneratorName = "GEN_STRESS_PROGRAM"; }

void TStressProgramDM::MakeDSetEditable() {
  DS().InsertSQL = " insert into STRESS_PROGRAM (ID, PTYPE, NAME, DESCR) values (:ID, :PTYPE, :NAME, :DESCR)";
  DS().UpdateSQL = " update STRESS_PROGRAM set PTYPE=:PTYPE, NAME=:NAME, DESCR=:DESCR where ID=:ID";
  DS().RefreshSQL = " select * from STRESS_PROGRAM where ID=:ID";
  DS().DeleteSQL = " delete from STRESS_PROGRAM where ID=:ID";
}

bool TStressProgramDM::InitByID(int32_t id) { return Init(" select * from STRESS_PROGRAM where ID=:ID", {id}); }

TStressProgram TStressProgramDM::FromRow() {
  TStressProgram p;
  p.ID = DS().Value("ID").AsInteger();
  // PTYPE is narrowed to a byte, matching the pkStandard to pkClassic kinds.
  p.Kind = static_cast<uint8_t>(DS().Value("PTYPE").AsInteger());
  p.Name = DS().Value("NAME").AsString();
  p.Descr = DS().Value("DESCR").AsString();
  p.EditState = esUnchanged;
  TStressProgramStepDM steps;
  // Read-only, as the stages are only copied out.
  steps.Editable = false;
  steps.InitForProgram(p.ID);
  for (steps.DS().First(); !steps.DS().Eof(); steps.DS().Next()) {
    p.Steps.push_back({steps.DS().Value("ID").AsInteger(), steps.DS().Value("STEP_POWER").AsInteger(),
                       steps.DS().Value("STEP_TIME").AsInteger()});
  }
  return p;
}

void TStressProgramDM::LoadPrograms(TStressProgramArr& programs) {
  // Cleared first, so a failed or empty read leaves the list empty.
  programs.clear();
  TStressProgramDM dm;
  dm.Editable = false;
  dm.Init("select * from STRESS_PROGRAM order by ID");
  for (dm.DS().First(); !dm.DS().Eof(); dm.DS().Next()) programs.push_back(dm.FromRow());
}

bool TStressProgramDM::LoadProgram(int32_t id, TStressProgram& program) {
  TStressProgramDM dm;
  dm.Editable = false;
  if (!dm.InitByID(id)) return false;
  program = dm.FromRow();
  return true;
}

void TStressProgramDM::WriteSteps(TStressProgram& program) {
  // Every stored stage of the program is removed and the list's stages are inserted anew, so each
  // save gives the stages new IDs.
  TKvDb::GetThreadConn().ExecSQL("delete from STRESS_PROGRAM_STEP where REF_STRESS_PROGRAM=?", {program.ID});
  TStressProgramStepDM steps;
  steps.InitForProgram(program.ID);
  for (TStressProgramStep& s : program.Steps) {
    steps.DS().Append();
    steps.DS().SetValue("STEP_POWER", s.Power);
    steps.DS().SetValue("STEP_TIME", s.Time);
    steps.DS().SetValue("REF_STRESS_PROGRAM", program.ID);
    // The new ID is read from the appended row and written back before Post, so the caller's list
    // matches the stored rows.
    s.ID = steps.DS().Value("ID").AsInteger();
    steps.DS().Post();
  }
}

void TStressProgramDM::SaveChanges(TStressProgramArr& programs) {
  TStressProgramDM dm;
  dm.Init("select * from STRESS_PROGRAM order by ID");
  for (TStressProgram& p : programs) {
    switch (p.EditState) {
      case esModified:
        // A modified program that is no longer stored is skipped, and its stages are left as they
        // are.
        if (dm.DS().Locate("ID", p.ID)) {
          dm.DS().Edit();
          dm.DS().SetValue("PTYPE", static_cast<int>(p.Kind));
          dm.DS().SetValue("NAME", p.Name);
          dm.DS().SetValue("DESCR", p.Descr);
          dm.DS().Post();
          WriteSteps(p);
        }
        break;
      case esNew:
        dm.DS().Append();
        dm.DS().SetValue("PTYPE", static_cast<int>(p.Kind));
        dm.DS().SetValue("NAME", p.Name);
        dm.DS().SetValue("DESCR", p.Descr);
        // The new program's ID is written back before its stages are written, as they refer to it.
        p.ID = dm.DS().Value("ID").AsInteger();
        dm.DS().Post();
        WriteSteps(p);
        break;
      case esDeleted:
        // Only the program row is deleted here.
        if (dm.DS().Locate("ID", p.ID)) dm.DS().Delete();
        break;
      // Unchanged programs are not written.
      default:
        break;
    }
  }
  // One commit-retaining for the whole list, after all programs and stages.
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().CommitRetaining();
}

void TStressProgramDM::UpdateGenerator() {
  TKvDb& db = TKvDb::GetThreadConn();
  TDbValues gen, top;
  TAbstractCmd cmd(db.GetFIBDatabase());
  // GEN_ID with a step of 0 reads the generator without advancing it.
  cmd.SetupExecSQL("select GEN_ID(GEN_STRESS_PROGRAM, 0) from rdb$database");
  cmd.Open({}, &gen);
  cmd.SetupExecSQL("select max(ID) from STRESS_PROGRAM_STEP");
  cmd.Open({}, &top);
  // No stages (max is null) or no result: nothing to raise.
  if (gen.empty() || top.empty() || top[0].IsNull()) return;
  const int64_t maxId = top[0].AsInt64();
  // Example: generator at 40, highest stage ID 57: it is set to 57, so its next value is 58. Only
  // stage IDs are compared, not program IDs.
  if (gen[0].AsInt64() < maxId) {
    // An integer read from the database, not outside input.
    db.GetFIBDatabase().ExecuteImmediate(Format("set generator GEN_STRESS_PROGRAM to %lld", static_cast<long long>(maxId)));
    db.GetFIBDatabase().DefaultTransaction().CommitRetaining();
  }
}

}  // namespace kv
