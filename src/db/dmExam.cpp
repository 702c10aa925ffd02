/*
 * Wraps the EXAMEN table for the patient card's and the catalog's lists, and offers class-level
 * load and store of examination entities and of their blobs. List selects show only examinations
 * that have ECG records. Each class-level method opens a module of its own, edits one row, posts
 * it and usually commits with CommitRetaining, which leaves the thread's default transaction open.
 * The rhythm methods use a bare base module with a narrow select. DropWithoutEcg removes
 * examinations the lists never show.
 */
#include "dmExam.h"

#include <cstdio>
#include <sstream>

#include "dmDoctors.h"
#include "kv_classes.h"
#include "uStreamHelper.h"

namespace kv {
namespace {

// The exists filter hides examinations without ECG records.
const char* const kSelectForPacient =
    " select E.* from EXAMEN E where E.REF_PACIENT=:REF_PACIENT and exists (select 1 from ECG_DATA where "
    "REF_EXAMEN=E.ID) order by E.DATE_CREATE";
const char* const kSelectById = " select E.* from EXAMEN E where E.ID=:ID";
// The inner join to PACIENT returns nothing for an examination whose patient row is missing. The
// left join keeps a row whose doctor is missing, with DOCTOR_NAME null. The patient's DATE_CREATE
// is aliased so it does not clash with E.DATE_CREATE.
const char* const kSelectWithExtData =
    " select E.*, D.NAME as DOCTOR_NAME, P.IS_FEMAIL, P.PACIENT_NAME, P.DATE_BIRDTH, P.DATE_CREATE as "
    "PACIENT_DATE_CREATE from EXAMEN E join PACIENT P on P.ID=E.REF_PACIENT left join DOCTOR D on "
    "D.ID=E.REF_DOCTOR where E.ID=:ID";
const char* const kSelectAll =
    " select E.* from EXAMEN E where exists (select 1 from ECG_DATA where REF_EXAMEN=E.ID) order by "
    "E.DATE_CREATE";

const char* const kRefreshSql = " select * from EXAMEN  where ID=:ID";
const char* const kInsertSql =
    " insert into EXAMEN   (ID, DATE_CREATE, LOCKED, ETYPE, IS_SECOND, IS_URGENT, NEHB_MODE,  BENCH_NUM, "
    "HEIGHT, "
    "WEIGHT, PRESSURE_A, PRESSURE_B, SUB_MAX_CHSS, ADDRESS, DIAGNOSE, COMMENT, CHSS_TREND, ST_TREND, "
    "UNRHYTHMS, "
    "CONCLUSION, USE_IN_EMULATION, REF_DOCTOR, REF_PACIENT)  values   (:ID, :DATE_CREATE, :LOCKED, :ETYPE, "
    ":IS_SECOND, :IS_URGENT, :NEHB_MODE,  :BENCH_NUM, :HEIGHT, :WEIGHT, :PRESSURE_A, :PRESSURE_B, "
    ":SUB_MAX_CHSS, "
    ":ADDRESS, :DIAGNOSE, :COMMENT, :CHSS_TREND, :ST_TREND, :UNRHYTHMS, :CONCLUSION, :USE_IN_EMULATION, "
    ":REF_DOCTOR, :REF_PACIENT)";
const char* const kUpdateSql =
    " update EXAMEN  set DATE_CREATE = :DATE_CREATE, LOCKED = :LOCKED, ETYPE = :ETYPE, IS_SECOND = "
    ":IS_SECOND, "
    "IS_URGENT = :IS_URGENT,    NEHB_MODE = :NEHB_MODE, BENCH_NUM = :BENCH_NUM, HEIGHT = :HEIGHT, WEIGHT = "
    ":WEIGHT, "
    "   PRESSURE_A = :PRESSURE_A, PRESSURE_B = :PRESSURE_B, SUB_MAX_CHSS = :SUB_MAX_CHSS,    ADDRESS = "
    ":ADDRESS, "
    "DIAGNOSE = :DIAGNOSE, COMMENT = :COMMENT, USE_IN_EMULATION=:USE_IN_EMULATION, CHSS_TREND = :CHSS_TREND, "
    "ST_TREND = :ST_TREND, UNRHYTHMS=:UNRHYTHMS, CONCLUSION=:CONCLUSION, REF_DOCTOR = :REF_DOCTOR, "
    "REF_PACIENT = :REF_PACIENT  where ID = :ID";
const char* const kDeleteSql = " delete from EXAMEN where ID = :ID";

// A one-column select and its update, so the rhythm blob can be edited without the full
// statements.
const char* const kSelectRhythms = "select UNRHYTHMS from EXAMEN where ID=:ID";
const char* const kUpdateRhythms = "update EXAMEN set UNRHYTHMS = :UNRHYTHMS where ID=:ID";

void CommitRetaining() {
  TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction().CommitRetaining();
}

// "dd.mm.yyyy hh:nn"
std::string FormatDateMinutes(TDateTime value) {
  const TDateParts d = DecodeDate(value);
  const TTimeParts t = DecodeTime(value);
  char buf[40];
  // Day and month are padded to two digits and the year to four; seconds are dropped, and the
  // buffer is larger than the 16 characters the pattern produces.
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d", d.Day, d.Month, d.Year, t.Hour, t.Min);
  return buf;
}

// The card fields and flags that both Update and a new examination write.
void SetCardFields(TDataSet& ds, const TEntityExam& exam) {
  ds.SetValue("HEIGHT", exam.Height);
  ds.SetValue("WEIGHT", exam.Weight);
  ds.SetValue("PRESSURE_A", exam.PressureA);
  ds.SetValue("PRESSURE_B", exam.PressureB);
  ds.SetValue("SUB_MAX_CHSS", exam.SubMaxChSS);
  ds.SetValue("ADDRESS", exam.Address);
  ds.SetValue("DIAGNOSE", exam.Diagnose);
  ds.SetValue("COMMENT", exam.Comment);
}

}  // namespace

TExamDM::TExamDM() {
  GeneratorName = "GEN_EXAMEN";
}

void TExamDM::MakeDSetEditable() {
  DS().RefreshSQL = kRefreshSql;
  DS().InsertSQL = kInsertSql;
  DS().UpdateSQL = kUpdateSql;
  DS().DeleteSQL = kDeleteSql;
}

bool TExamDM::InitByID(int32_t id) {
  return Init(kSelectById, {id});
}

void TExamDM::DSAfterInsert() {
  // The base handling runs first; only then is DATE_CREATE set. AppendNewExam later overwrites it
  // with the entity's own date.
  TBaseDSetDM::DSAfterInsert();
  DS().SetValue("DATE_CREATE", Now());
}

bool TExamDM::InitForPacient(int32_t pacientId) {
  return Init(kSelectForPacient, {pacientId});
}

bool TExamDM::InitWithExtDataByID(int32_t id) {
  return Init(kSelectWithExtData, {id});
}

bool TExamDM::InitForAll() {
  return Init(kSelectAll);
}

void TExamDM::AddNew(int32_t pacientId) {
  DS().Append();
  DS().SetValue("REF_PACIENT", pacientId);
}

std::string TExamDM::DeleteQuestion() {
  // ETYPE 1 chooses the first wording and any other value the second; the "\r" puts the date on a
  // line of its own.
  const std::string what = DS().Value("ETYPE").AsInteger() == 1
                               ? "Удалить велоэргометрическое обследование от\r"
                               : "Удалить ЭКГ обследование от\r";
  return what + FormatDateMinutes(DS().Value("DATE_CREATE").AsDouble()) + " ?";
}

bool TExamDM::Delete(bool silent, const TConfirm& confirm) {
  if (!DS().Active() || DS().IsEmpty()) return false;
  // Nobody to ask is no consent: only a silent call deletes without a Yes.
  if (!silent && (!confirm || !confirm(DeleteQuestion()))) return false;
  // The wait cursor stays up until the guard is destroyed when the method returns.
  const auto wait = TWaitCursorHook::Show();
  DS().Delete();
  CommitRetaining();
  return true;
}

void TExamDM::UpdateConclusionBlobField(const std::vector<std::string>& lines) {
  std::ostringstream out(std::ios::binary);
  TStreamHelper::ToStream(lines, out);
  StreamToField("CONCLUSION", out.view());
}

std::unique_ptr<TEntityExam> TExamDM::Load(int32_t id) {
  TExamDM dm;
  if (!dm.InitWithExtDataByID(id)) return nullptr;
  const TDataSet& ds = dm.DS();
  auto exam = std::make_unique<TEntityExam>(ds.Value("ID").AsInteger());
  exam->DateCreate = ds.Value("DATE_CREATE").AsDouble();
  exam->PacientDateCreate = ds.Value("PACIENT_DATE_CREATE").AsDouble();
  exam->PacientId = ds.Value("REF_PACIENT").AsInteger();
  exam->PacientName = ds.Value("PACIENT_NAME").AsString();
  exam->DateBirdth = ds.Value("DATE_BIRDTH").AsString();
  exam->IsFemail = ds.Value("IS_FEMAIL").AsBoolean();
  exam->NehbMode = ds.Value("NEHB_MODE").AsBoolean();
  exam->DoctorName = ds.Value("DOCTOR_NAME").AsString();
  exam->Height = ds.Value("HEIGHT").AsInteger();
  exam->Weight = ds.Value("WEIGHT").AsInteger();
  exam->PressureA = ds.Value("PRESSURE_A").AsInteger();
  exam->PressureB = ds.Value("PRESSURE_B").AsInteger();
  exam->SubMaxChSS = ds.Value("SUB_MAX_CHSS").AsInteger();
  exam->Address = ds.Value("ADDRESS").AsString();
  exam->Diagnose = ds.Value("DIAGNOSE").AsString();
  exam->Comment = ds.Value("COMMENT").AsString();
  exam->IsSecond = ds.Value("IS_SECOND").AsBoolean();
  exam->IsUrgent = ds.Value("IS_URGENT").AsBoolean();
  exam->Locked = ds.Value("LOCKED").AsBoolean();
  exam->EType = static_cast<uint8_t>(ds.Value("ETYPE").AsInteger());
  // A null CONCLUSION is not read, so Conclusion keeps the value the entity was constructed with.
  if (!ds.Value("CONCLUSION").IsNull()) {
    std::istringstream in(dm.StreamFromField("CONCLUSION"), std::ios::binary);
    TStreamHelper::FromStream(in, exam->Conclusion);
  }
  return exam;
}

void TExamDM::Update(const TEntityExam& exam) {
  TExamDM dm;
  if (!dm.InitByID(exam.Id)) return;
  TDataSet& ds = dm.DS();
  ds.Edit();
  // Only the card fields, the three flags and the conclusion are written; the date, type, doctor
  // and patient stay as stored.
  SetCardFields(ds, exam);
  ds.SetValue("IS_SECOND", exam.IsSecond);
  ds.SetValue("IS_URGENT", exam.IsUrgent);
  ds.SetValue("LOCKED", exam.Locked);
  dm.UpdateConclusionBlobField(exam.Conclusion);
  ds.Post();
  CommitRetaining();
}

void TExamDM::UpdateLight(const TEntityExam& exam) {
  TExamDM dm;
  if (!dm.InitByID(exam.Id)) return;
  TDataSet& ds = dm.DS();
  ds.Edit();
  ds.SetValue("LOCKED", exam.Locked);
  ds.SetValue("NEHB_MODE", exam.NehbMode);
  dm.UpdateConclusionBlobField(exam.Conclusion);
  ds.Post();
  CommitRetaining();
}

int32_t TExamDM::AppendNewExam(const TEntityExam& exam) {
  int32_t doctorId = 0;
  {
    TDoctorDM doctors;
    doctorId = doctors.SureDocExists(exam.DoctorName);
  }
  TExamDM dm;
  // Opens the patient's list only so there is an open dataset to append to; its rows are not read.
  dm.InitForPacient(exam.PacientId);
  TDataSet& ds = dm.DS();
  ds.Append();
  ds.SetValue("DATE_CREATE", exam.DateCreate);
  ds.SetValue("ETYPE", static_cast<int>(exam.EType));
  ds.SetValue("IS_SECOND", exam.IsSecond);
  ds.SetValue("IS_URGENT", exam.IsUrgent);
  ds.SetValue("LOCKED", exam.Locked);
  ds.SetValue("NEHB_MODE", exam.NehbMode);
  ds.SetValue("BENCH_NUM", 0);
  SetCardFields(ds, exam);
  // The trend blobs start out explicitly null; later analysis stores them through Update.
  ds.SetValue("CHSS_TREND", nullptr);
  ds.SetValue("ST_TREND", nullptr);
  ds.SetValue("REF_DOCTOR", doctorId);
  ds.SetValue("REF_PACIENT", exam.PacientId);
  dm.UpdateConclusionBlobField(exam.Conclusion);
  ds.Post();
  CommitRetaining();
  // After Post the cursor is on the new row, which holds the ID.
  return ds.Value("ID").AsInteger();
}

TChSSPointArrOld TExamDM::ReadChSSTrend(int32_t id) {
  TChSSPointArrOld points;
  // ReadBlob yields nothing when there is no blob, and the trend is then returned empty.
  const auto bytes = ReadBlob<TExamDM>(id, "CHSS_TREND");
  if (bytes) {
    std::istringstream in(*bytes, std::ios::binary);
    TStreamHelper::FromStream(in, points);
  }
  return points;
}

void TExamDM::Update(const TEntityChSSPointArr& trend) {
  std::ostringstream out(std::ios::binary);
  TStreamHelper::ToStream(trend.Points, out);
  // The stored trend is tied to trend.ExamId, not to any module's current row.
  SaveBlobSimple<TExamDM>(trend.ExamId, "CHSS_TREND", out.view());
}

bool TExamDM::LoadRhythms(int32_t id, TRhythmPointV& rhythms) {
  TBaseDSetDM dm;
  dm.Editable = false;
  if (!dm.Init(kSelectRhythms, {id})) return false;
  std::istringstream in(dm.StreamFromField("UNRHYTHMS"), std::ios::binary);
  return StreamToArr(in, rhythms);
}

void TExamDM::Update(int32_t id, const TRhythmPointV& rhythms) {
  TBaseDSetDM dm;
  // The statements are set before the parameter-only Init, which runs the SelectSQL already in
  // place. The select returns no ID column, so :ID in the update is taken from the select's
  // parameter of that name.
  dm.DS().SelectSQL = kSelectRhythms;
  dm.DS().UpdateSQL = kUpdateRhythms;
  // A row gone meanwhile has nothing to take the rhythms.
  if (!dm.Init(TDbValues{id})) return;
  std::ostringstream out(std::ios::binary);
  ArrToStream(rhythms, out);
  dm.DS().Edit();
  dm.StreamToField("UNRHYTHMS", out.view());
  dm.DS().Post();
  CommitRetaining();
}

bool TExamDM::HasEcg(int32_t id) {
  return TKvDb::GetThreadConn().HasRow(
      " select 1 from rdb$database where exists (select 1 from ECG_DATA where REF_EXAMEN=?)", {id});
}

bool TExamDM::DropWithoutEcg(int32_t id, bool withPacient) {
  const std::unique_ptr<TEntityExam> exam = Load(id);
  // Load also fetches the patient ID needed below; an examination that has ECG records is left
  // alone.
  if (!exam || HasEcg(id)) return false;
  TKvDb& conn = TKvDb::GetThreadConn();
  conn.ExecSQL("delete from EXAMEN where ID=?", {id});
  const int32_t pacient = exam->PacientId;
  // Checked after the examination is deleted, so that examination no longer counts. The patient is
  // kept when another examination or a report still refers to them.
  if (withPacient &&
      !conn.HasRow(" select 1 from rdb$database where exists (select 1 from EXAMEN where REF_PACIENT=?)"
              " or exists (select 1 from REPORT where REF_PACIENT=?)",
              {pacient, pacient}))
    conn.ExecSQL("delete from PACIENT where ID=?", {pacient});
  CommitRetaining();
  return true;
}

}  // namespace kv
