/*
 * Keeps the DOCTOR rows in a dataset whose select and edit statements are fixed in the
 * constructor. A name is looked up by scanning the open list with upper-cased comparison, and a
 * doctor is appended when no row matches. SureDocExists opens, looks up or appends, then closes,
 * leaving the insert for the caller's commit.
 */
#include "dmDoctors.h"

#include "kv_cp1251.h"

namespace kv {

TDoctorDM::TDoctorDM() {
  GeneratorName = "GEN_DOCTOR";
  DS().SelectSQL = "select * \nfrom DOCTOR\norder by NAME";
  DS().InsertSQL = "insert into DOCTOR \n  (ID, TITLE, NAME)\nvalues\n  (:ID, :TITLE, :NAME)";
  DS().UpdateSQL = "update \n DOCTOR\nset\n  NAME=:NAME,\n  TITLE=:TITLE\nwhere\n ID =:ID";
  DS().DeleteSQL = "delete from DOCTOR where ID=:ID";
  DS().RefreshSQL = "select * from DOCTOR where ID=:ID";
}

bool TDoctorDM::InitByAll() {
  DS().Open();
  return !DS().IsEmpty();
}

int32_t TDoctorDM::AppendNewDoctor(const std::string& name) {
  if (!DS().Active()) DS().Open();
  DS().Append();
  DS().SetValue("NAME", name);
  DS().Post();
  return DS().Value("ID").AsInteger();
}

int32_t TDoctorDM::NameToId(const std::string& name) {
  if (!DS().Active()) return -1;
  const std::string wanted = UpperText(name);
  // A linear scan that leaves the cursor on the match, or on the last row when nothing matches;
  // "abc" and "ABC" both upper-case to "ABC" and match.
  for (int i = 0; i < DS().RecordCount(); ++i) {
    DS().MoveTo(i);
    if (UpperText(DS().Value("NAME").AsString()) == wanted) return DS().Value("ID").AsInteger();
  }
  return -1;
}

int32_t TDoctorDM::SureDocExists(const std::string& name) {
  InitByAll();
  int32_t id = NameToId(name);
  if (id == -1) id = AppendNewDoctor(name);
  DS().Close();
  return id;
}

bool TDoctorDM::CanDelete() {
  if (!DS().Active() || DS().IsEmpty()) return false;
  // rdb$database has a single row, so the query yields a row exactly when some examination names
  // the current doctor; the ID binds to :ref_doctor by position.
  return !TKvDb::GetThreadConn().HasRow(
      " select '1' from rdb$database where exists (select * from examen t where t.ref_doctor=:ref_doctor)",
      {DS().Value("ID")});
}

bool TDoctorDM::GetDoctorsList(TIdList& list) {
  list.clear();
  TDoctorDM dm;
  if (!dm.InitByAll()) {
    dm.DS().Append();
    dm.DS().SetValue("NAME", kDefaultDoctorName);
    dm.DS().Post();
  }
  return dm.ToList(list, "NAME", "ID");
}

}  // namespace kv
