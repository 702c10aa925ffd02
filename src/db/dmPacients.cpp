/*
 * Reads and writes patient rows through one dataset per module instance: each Init call replaces
 * the selection, and the statements set in MakeDSetEditable serve Append, Post and Delete. The
 * before-post hook keeps the upper-cased name in step with the name. The catalog filter becomes
 * conditions plus values in placeholder order through the two free functions, joined into one
 * statement by InitByFilter. Appending and deleting end with a commit-retaining on this thread's
 * connection.
 */
#include "dmPacients.h"

#include "kv_classes.h"
#include "kv_cp1251.h"
#include "kv_format.h"

namespace kv {
namespace {

// Patients joined to their examinations, each patient once, ordered by the upper-cased name;
// :BDATE is the period's first moment as passed by InitSince.
constexpr const char* kSelectSince =
    " select distinct P.* from PACIENT P, EXAMEN E where E.ref_pacient = P.id and exists (select E2.* from "
    "EXAMEN E2 where E.date_create>=:BDATE) order by PACIENT_NAME_UPPER";

}  // namespace

// The collation goes to the column side (the connection's character set NONE has no CYRL collation
// for a value), and the value is cast to the longest text the server knows, so that a text longer
// than the columns simply matches nothing.
std::string CatalogExamCriteria(const TCatalogFilter& filter, TDbValues& params) {
  // Placeholders and params must stay in the same order: period, examination kind, leads, then the
  // four text values.
  std::string sql;
  if (filter.UsePeriod) {
    sql += " and E.DATE_CREATE between ? and ?";
    params.emplace_back(filter.DateFrom);
    params.emplace_back(filter.DateTo);
  }
  if (filter.UseExamType) {
    sql += " and E.ETYPE=?";
    // The kind is stored as 0 for a resting ECG and 1 otherwise, so IsRestingEcg=true asks for
    // ETYPE=0.
    params.emplace_back(filter.IsRestingEcg ? 0 : 1);
  }
  if (filter.UseLeads) {
    sql += " and E.NEHB_MODE=?";
    // IsNehb=true asks for NEHB_MODE=1, false for 0.
    params.emplace_back(filter.IsNehb ? 1 : 0);
  }
  if (filter.UseText) {
    sql +=
        " and (P.PACIENT_NAME_UPPER collate CYRL containing cast(? as varchar(32765))"
        " or E.ADDRESS collate CYRL containing cast(? as varchar(32765))"
        " or E.DIAGNOSE collate CYRL containing cast(? as varchar(32765))"
        " or E.COMMENT collate CYRL containing cast(? as varchar(32765)))";
    // The name is compared with the upper-cased column, so it gets the upper-cased text; address,
    // diagnosis and comment get the text as typed. E.g. "ив" gives "ИВ" followed by three "ив".
    params.emplace_back(UpperText(filter.Text));
    for (int i = 0; i < 3; ++i) params.emplace_back(filter.Text);
  }
  return sql;
}

std::string CatalogPatientCriteria(const TCatalogFilter& filter) {
  if (!filter.UseSex) return {};
  // With IsFemale false, a null sex counts with the males, so every patient falls on one side of
  // the tick.
  return filter.IsFemale ? " and P.IS_FEMAIL=1" : " and (P.IS_FEMAIL is null or P.IS_FEMAIL<>1)";
}

TPacientsDM::TPacientsDM() {
  GeneratorName = "GEN_PACIENT";
  // Runs DSBeforePost on every post, inserts and edits alike, so the upper-cased name cannot fall
  // behind the name.
  DS().BeforePost = [this](TDataSet&) { DSBeforePost(); };
}

void TPacientsDM::MakeDSetEditable() {
  DS().InsertSQL =
      " insert into PACIENT  (ID, DATE_CREATE, IS_FEMAIL, PACIENT_NAME, PACIENT_NAME_UPPER, DATE_BIRDTH) values "
      "(:ID, :DATE_CREATE, :IS_FEMAIL, :PACIENT_NAME, :PACIENT_NAME_UPPER, :DATE_BIRDTH)";
  DS().UpdateSQL =
      " update PACIENT set   DATE_CREATE=:DATE_CREATE, IS_FEMAIL=:IS_FEMAIL, PACIENT_NAME=:PACIENT_NAME, "
      "PACIENT_NAME_UPPER=:PACIENT_NAME_UPPER, DATE_BIRDTH=:DATE_BIRDTH where ID=:ID";
  DS().DeleteSQL = " delete from PACIENT where ID=:ID";
  DS().RefreshSQL = " select * from PACIENT where ID=:ID";
}

void TPacientsDM::DSAfterInsert() {
  TBaseDSetDM::DSAfterInsert();
  DS().SetValue("DATE_CREATE", Now());
}

void TPacientsDM::DSBeforePost() {
  const TDbValue& name = DS().Value("PACIENT_NAME");
  // A null name leaves the upper-cased column null rather than empty.
  DS().SetValue("PACIENT_NAME_UPPER", name.IsNull() ? TDbValue() : TDbValue(UpperText(name.AsString())));
}

bool TPacientsDM::InitByAll() { return Init(" select * from PACIENT  order by PACIENT_NAME_UPPER"); }

bool TPacientsDM::InitSince(TDateTime bdate) { return Init(kSelectSince, {bdate}); }

bool TPacientsDM::InitForTheYear() {
  // Only the year of now is kept: the period starts on 1 January of the current year.
  const TDateParts d = DecodeDate(Now());
  return InitSince(EncodeDate(d.Year, 1, 1));
}

bool TPacientsDM::InitForTheMonth() {
  const TDateParts d = DecodeDate(Now());
  return InitSince(EncodeDate(d.Year, d.Month, 1));
}

// Date() is today at midnight, so every examination of today counts.
bool TPacientsDM::InitForTheTooday() { return InitSince(Date()); }

bool TPacientsDM::InitByFilter(const TCatalogFilter& filter) {
  TDbValues params;
  // "1=1" lets every criterion start with " and"; distinct is needed because the join gives one
  // row per examination, and a patient with three matching examinations would otherwise come three
  // times.
  std::string sql = " select distinct P.* from PACIENT P inner join EXAMEN E on E.REF_PACIENT=P.ID where 1=1";
  sql += CatalogExamCriteria(filter, params);
  // Adds no values, so the examination values already in params stay aligned with their
  // placeholders.
  sql += CatalogPatientCriteria(filter);
  sql += " order by PACIENT_NAME_UPPER";
  return Init(sql, params);
}

// The text as a parameter value, as in CatalogExamCriteria.
bool TPacientsDM::InitWithinText(const std::string& text) {
  return Init(
      " select * from PACIENT where PACIENT_NAME_UPPER collate CYRL starting with cast(:TEXT as varchar(32765)) "
      "order by PACIENT_NAME_UPPER",
      {UpperText(text)});
}

bool TPacientsDM::InitByID(int32_t id) { return Init(" select * from PACIENT where ID=:ID", {id}); }

bool TPacientsDM::InitByFullInfo(const std::string& name, const std::string& dateBirdth, bool isFemail) {
  return Init(
      " select T.* from PACIENT T where T.PACIENT_NAME=:PACIENT_NAME and T.DATE_BIRDTH=:DATE_BIRDTH and "
      "T.IS_FEMAIL=:IS_FEMAIL",
      {name, dateBirdth, isFemail});
}

int32_t TPacientsDM::GetPacienID(const std::string& name, const std::string& dateBirdth, bool isFemail) {
  // A failed Init gives -1; otherwise the first row's ID is returned.
  if (!InitByFullInfo(name, dateBirdth, isFemail)) return -1;
  DS().First();
  return DS().Value("ID").AsInteger();
}

int32_t TPacientsDM::AppendNewPacient(bool isFemail, const std::string& name, const std::string& dateBirdth,
                                      TDateTime dateCreate) {
  if (!DS().Active()) InitByID(-1);  // an empty list with the module's statements
  DS().Append();
  DS().SetValue("DATE_CREATE", dateCreate);
  DS().SetValue("IS_FEMAIL", isFemail);
  DS().SetValue("PACIENT_NAME", name);
  DS().SetValue("DATE_BIRDTH", dateBirdth);
  DS().Post();
  // Commit-retaining keeps the transaction open, so the dataset stays open and the new row's ID
  // can still be read.
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().CommitRetaining();
  return DS().Value("ID").AsInteger();
}

bool TPacientsDM::Delete(bool silent, const std::function<bool(const std::string&)>& confirm) {
  // No open selection or no current row: nothing to delete.
  if (!DS().Active() || DS().IsEmpty()) return false;
  if (!silent) {
    const std::string question = Format("Удалить пациента \"%s\"?", DS().Value("PACIENT_NAME").AsString().c_str());
    // Without a confirm callback a non-silent delete is refused.
    if (!confirm || !confirm(question)) return false;
  }
  // The returned hook keeps the wait cursor shown until it goes out of scope, covering both the
  // delete and the commit.
  const auto wait = TWaitCursorHook::Show();
  DS().Delete();
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().CommitRetaining();
  return true;
}

bool TPacientsDM::GetNamesWithinText(const std::string& text, TIdList& list) {
  // A local module, so the caller's selection is untouched.
  TPacientsDM dm;
  dm.InitWithinText(text);
  return dm.ToList(list, "PACIENT_NAME", "ID");
}

std::vector<TPacientHit> TPacientsDM::FindNamesStarting(const std::string& text, int limit) {
  std::vector<TPacientHit> hits;
  // Only a positive limit reaches the statement, where it is printed as an integer: limit 20 gives
  // "select first 20".
  if (limit <= 0) return hits;
  TPacientsDM dm;
  dm.Init(Format(" select first %d ID, PACIENT_NAME, DATE_BIRDTH from PACIENT where PACIENT_NAME_UPPER collate "
                 "CYRL starting with cast(:TEXT as varchar(32765)) order by PACIENT_NAME_UPPER",
                 limit),
          {UpperText(text)});
  TDataSet& ds = dm.DS();
  if (!ds.Active() || ds.IsEmpty()) return hits;
  // Rows are visited by index; a null birth date becomes an empty string.
  for (int i = 0; i < ds.RecordCount(); ++i) {
    ds.MoveTo(i);
    const TDbValue birth = ds.Value("DATE_BIRDTH");
    hits.push_back({ds.Value("ID").AsInteger(), ds.Value("PACIENT_NAME").AsString(),
                    birth.IsNull() ? std::string() : birth.AsString()});
  }
  return hits;
}

}  // namespace kv
