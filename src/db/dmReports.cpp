/*
 * Reads, stores and deletes report rows, each change committed with a commit-retaining on this
 * thread's connection, and finds which stored report belongs to an examination. The static Load
 * and Save use a module of their own, so a caller's current selection stays in place.
 * FindStoredExamReport reads candidate IDs with one command, then loads each candidate's content
 * through Load for the caller's examOf reader.
 */
#include "dmReports.h"

#include "FBCmd.h"
#include "kvDb.h"
#include "kv_classes.h"
#include "kv_datetime.h"
#include "kv_format.h"

namespace kv {
namespace {

// "dd.mm.yyyy hh:nn"
std::string FormatDateMinutes(TDateTime value) {
  // The fraction of the day gives the time: a fraction of 0.5 prints as 12:00.
  const TDateParts d = DecodeDate(value);
  const TTimeParts t = DecodeTime(value);
  return Format("%02d.%02d.%04d %02d:%02d", d.Day, d.Month, d.Year, t.Hour, t.Min);
}

}  // namespace

TReportDM::TReportDM() { GeneratorName = "GEN_REPORT"; }

void TReportDM::MakeDSetEditable() {
  DS().RefreshSQL = " select * from REPORT where ID=:ID";
  DS().InsertSQL =
      " insert into REPORT (ID, ETYPE, DATE_CREATE, REPORT_BLOB, REF_PACIENT)  values (:ID, :ETYPE, "
      ":DATE_CREATE, :REPORT_BLOB, :REF_PACIENT)";
  DS().DeleteSQL = " delete from REPORT where ID=:ID";
}

bool TReportDM::InitForPacient(int32_t pacientId) {
  return Init(" select * from REPORT where REF_PACIENT=:REF_PACIENT", {pacientId});
}

bool TReportDM::InitByID(int32_t id) { return Init(" select * from REPORT where ID=:ID", {id}); }

bool TReportDM::Delete(bool silent, const std::function<bool(const std::string&)>& confirm) {
  if (!DS().Active() || DS().IsEmpty()) return false;
  if (!silent) {
    const std::string when = FormatDateMinutes(DS().Value("DATE_CREATE").AsDouble());
    // ETYPE 0 is an ECG report, any other value a stress-test report; "\r" breaks the question
    // into two lines.
    const std::string question = DS().Value("ETYPE").AsInteger() == 0
                                     ? Format("Удалить ЭКГ отчет от\r%s ?", when.c_str())
                                     : Format("Удалить велоэргометрический отчет от\r%s ?", when.c_str());
    if (!confirm || !confirm(question)) return false;
  }
  // The wait cursor stays shown until this hook leaves scope, after the commit.
  const auto wait = TWaitCursorHook::Show();
  DS().Delete();
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().CommitRetaining();
  return true;
}

// Row IDs come from the same generator, so a printed number and a row's ID are two separate values
// of it.
int32_t TReportDM::GetNextRUID() { return TKvDb::GetThreadConn().GetGenID("GEN_REPORT"); }

bool TReportDM::Load(int32_t id, std::string& data) {
  TReportDM dm;
  if (!dm.InitByID(id)) return false;
  data = dm.StreamFromField("REPORT_BLOB");
  // A row whose blob is empty counts as missing.
  return !data.empty();
}

int32_t TReportDM::Save(const TEntityReport& report) {
  TReportDM dm;
  dm.InitForPacient(-1);  // an empty list with the module's statements
  dm.DS().Append();
  dm.DS().SetValue("DATE_CREATE", Now());
  dm.DS().SetValue("ETYPE", static_cast<int>(report.EType));
  dm.DS().SetValue("REF_PACIENT", report.PacientId);
  dm.StreamToField("REPORT_BLOB", report.Data);
  dm.DS().Post();
  // Committed before the ID is read; commit-retaining keeps the dataset open for that read.
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().CommitRetaining();
  return dm.DS().Value("ID").AsInteger();
}

std::optional<int32_t> FindStoredExamReport(int32_t examId, const TReportExamReader& examOf) {
  TKvDb& db = TKvDb::GetThreadConn();
  TAbstractCmd cmd(db.GetFIBDatabase());
  // The patient's reports of the examination's kind, newest first, each with whether its date falls
  // into the examination's window. A report is printed after its examination was made: reports of a
  // day before it (clocks of workstations may differ) are not read.
  cmd.SetupExecSQL(
      "select R.ID, case when R.DATE_CREATE >= E.DATE_CREATE"
      " and not exists (select 1 from EXAMEN N where N.REF_PACIENT = E.REF_PACIENT and N.ETYPE = E.ETYPE"
      " and N.ID <> E.ID and N.DATE_CREATE > E.DATE_CREATE and N.DATE_CREATE <= R.DATE_CREATE) then 1 else 0 end"
      " from REPORT R join EXAMEN E on R.REF_PACIENT = E.REF_PACIENT"
      " where E.ID = ? and R.ETYPE = E.ETYPE and R.DATE_CREATE >= E.DATE_CREATE - 1"
      " order by R.DATE_CREATE desc, R.ID desc");
  // The result comes back flat, two values per row (ID, in-window flag), hence the step of two; a
  // trailing lone value is ignored.
  TDbValues rows;
  // A failing command gives none.
  if (!cmd.Open({examId}, &rows)) return std::nullopt;
  std::optional<int32_t> byDate;
  for (size_t i = 0; i + 1 < rows.size(); i += 2) {
    const int32_t id = rows[i].AsInteger();
    const bool inWindow = rows[i + 1].AsInteger() == 1;
    std::optional<int32_t> exam;
    if (examOf) {
      std::string content;
      if (TReportDM::Load(id, content)) exam = examOf(content);
    }
    // A report naming another examination is passed over even when its date fits; only reports
    // whose content names none fall back to the date. Example: rows (12,0), (9,1), (7,1) without
    // examOf give 9, the newest one in the window.
    if (exam) {
      if (*exam == examId) return id;
    } else if (inWindow && !byDate) {
      byDate = id;
    }
  }
  return byDate;
}

}  // namespace kv
