/*
 * Reads and writes ECG_DATA rows: one record by ID, the records of an examination without their
 * large blobs, and those still lacking a preview. The edit statements are installed only through
 * MakeDSetEditable. Samples are kept in eight channels and widened to twelve on reading and
 * narrowed back on writing. Analysis results go through TStreamHelper into RECOGN_DATA and
 * CHSS_BLOB. Each class-level method builds its own module, so the cursor of a module held
 * elsewhere does not move.
 */
#include "dmEcgData.h"

#include <sstream>

#include "kv_smintmatrix.h"
#include "uStreamHelper.h"

namespace kv {
namespace {

const char* const kSelectById = " select * from ECG_DATA where ID=:ID";
// Leaves out ECG_BLOB and the analysis blobs, so FromDbRecord, which checks HasField("ECG_BLOB"),
// yields entities with no samples.
const char* const kSelectForExamLight =
    " select ID, BEG_TIME, END_TIME, POWER, PRESSURE_A, PRESSURE_B, ECG_PREVIEW, REF_EXAMEN from ECG_DATA "
    "where "
    "REF_EXAMEN=:REF_EXAMEN order by ID";
// Selects every column, ECG_BLOB included, because a preview is built from the samples.
const char* const kSelectWithoutPreview =
    " select * from ECG_DATA where REF_EXAMEN=:REF_EXAMEN and ECG_PREVIEW is NULL";

const char* const kRefreshSql = " select * from ECG_DATA where ID=:ID";
const char* const kInsertSql =
    " insert into ECG_DATA    (ID, BEG_TIME, END_TIME,  POWER, PRESSURE_A, PRESSURE_B, ECG_BLOB, "
    "ECG_PREVIEW, "
    "CHSS_BLOB, CUSTOM_CHSS_BLOB, RECOGN_DATA, REF_EXAMEN) values    (:ID, :BEG_TIME, :END_TIME, :POWER, "
    ":PRESSURE_A, :PRESSURE_B, :ECG_BLOB, :ECG_PREVIEW, :CHSS_BLOB, :CUSTOM_CHSS_BLOB, :RECOGN_DATA, "
    ":REF_EXAMEN)";
const char* const kUpdateSql =
    " update ECG_DATA set  BEG_TIME = :BEG_TIME, END_TIME = :END_TIME, POWER = :POWER, PRESSURE_A = "
    ":PRESSURE_A,  "
    "PRESSURE_B = :PRESSURE_B, ECG_BLOB = :ECG_BLOB, ECG_PREVIEW = :ECG_PREVIEW, CHSS_BLOB = :CHSS_BLOB, "
    "CUSTOM_CHSS_BLOB = :CUSTOM_CHSS_BLOB, RECOGN_DATA = :RECOGN_DATA, REF_EXAMEN = :REF_EXAMEN where ID = "
    ":ID";
const char* const kDeleteSql = " delete from ECG_DATA where ID=:ID";

TFbTransaction& Transaction() {
  return TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction();
}

}  // namespace

TEcgDataDM::TEcgDataDM() {
  GeneratorName = "GEN_ECG_DATA";
}

void TEcgDataDM::MakeDSetEditable() {
  DS().RefreshSQL = kRefreshSql;
  DS().InsertSQL = kInsertSql;
  DS().UpdateSQL = kUpdateSql;
  DS().DeleteSQL = kDeleteSql;
}

bool TEcgDataDM::InitByID(int32_t id) {
  return Init(kSelectById, {id});
}

bool TEcgDataDM::InitForExamLight(int32_t examId) {
  return Init(kSelectForExamLight, {examId});
}

std::unique_ptr<TEntityEcgData> TEcgDataDM::FromDbRecord() {
  TSmintM preview = ReadMatrix("ECG_PREVIEW");
  TSmintM ecg;
  // Only selects that include ECG_BLOB give samples; the light select leaves ecg empty.
  if (DS().HasField("ECG_BLOB")) ecg = TSmintMatrix::Convert8ChannelsTo12(ReadMatrix("ECG_BLOB"));
  const TDataSet& ds = DS();
  return std::make_unique<TEntityEcgData>(
      ds.Value("ID").AsInteger(), std::move(ecg), std::move(preview), ds.Value("END_TIME").AsDouble(),
      ds.Value("BEG_TIME").AsDouble(), ds.Value("PRESSURE_B").AsInteger(), ds.Value("PRESSURE_A").AsInteger(),
      ds.Value("POWER").AsInteger(), ds.Value("REF_EXAMEN").AsInteger());
}

void TEcgDataDM::SurePreviewCreated(int32_t examId) {
  TFbTransaction& tr = Transaction();
  // Whether the transaction was ours to end is decided before the select starts one.
  const bool wasActive = tr.InTransaction();
  // No rows needing a preview: return without touching the transaction.
  if (!Init(kSelectWithoutPreview, {examId})) return;
  tr.SureStarted();
  // Previews posted before a failure are kept: the transaction is committed either way.
  auto commit = [&] {
    // CommitRetaining leaves a caller's transaction open, while Commit ends the one this method
    // started.
    if (wasActive)
      tr.CommitRetaining();
    else
      tr.Commit();
  };
  try {
    for (DS().First(); !DS().Eof(); DS().Next()) {
      std::unique_ptr<TEntityEcgData> entity = FromDbRecord();
      entity->SurePreviewDataCreated();
      // The preview is made before Edit, so a failure while making it leaves no row in edit state.
      DS().Edit();
      SaveMatrix(entity->Preview, "ECG_PREVIEW");
      DS().Post();
    }
  } catch (...) {
    // A failure between Edit and Post leaves the row in edit state; it is cancelled before the
    // commit so that the unposted row is not written.
    if (DS().State() != TDataSetState::Browse && DS().Active()) DS().Cancel();
    try {
      commit();
    } catch (...) {
      // The first failure is the one to report.
    }
    // Rethrows the original exception, not any error raised by the commit.
    throw;
  }
  commit();
}

bool TEcgDataDM::Load(int32_t id, TSmintM& ecg) {
  TEcgDataDM dm;
  if (!dm.InitByID(id)) return false;
  ecg = TSmintMatrix::Convert8ChannelsTo12(dm.ReadMatrix("ECG_BLOB"));
  return true;
}

bool TEcgDataDM::LoadExamLightEcgs(int32_t examId, TEntityEcgDataCollection& collection) {
  collection.Clear();
  TEcgDataDM dm;
  // Previews are created first, so the light select below returns records that have them; if this
  // throws, the collection stays cleared.
  dm.SurePreviewCreated(examId);
  // Init replaces the earlier select on the same module.
  dm.InitForExamLight(examId);
  for (dm.DS().First(); !dm.DS().Eof(); dm.DS().Next()) collection.Add(dm.FromDbRecord());
  return collection.Count() > 0;
}

void TEcgDataDM::DSAfterInsert() {
  // When AddOrUpdate has fixed the ID, the new row takes it instead of a fresh generator value.
  if (FNewId > 0) DS().SetValue("ID", FNewId);
  else TBaseDSetDM::DSAfterInsert();
}

int32_t TEcgDataDM::AddOrUpdate(TEntityEcgData& entity) {
  TEcgDataDM dm;
  // The ID is written back into the entity before the insert, so the caller keeps it even when the
  // Post or the commit fails.
  if (entity.Id <= 0) entity.Id = dm.GenId("GEN_ECG_DATA");
  dm.FNewId = entity.Id;
  TDataSet& ds = dm.DS();
  // InitByID returns false when no row has this ID; the record is then treated as new and
  // appended.
  const bool isNew = !dm.InitByID(entity.Id);
  if (isNew)
    ds.Append();
  else
    ds.Edit();
  ds.SetValue("REF_EXAMEN", entity.ExamId);
  ds.SetValue("POWER", entity.Power);
  ds.SetValue("PRESSURE_A", entity.PressureA);
  ds.SetValue("PRESSURE_B", entity.PressureB);
  // A stored record keeps its times and samples.
  if (isNew) {
    ds.SetValue("BEG_TIME", entity.BegTime);
    ds.SetValue("END_TIME", entity.EndTime);
    if (!entity.Ecg.empty()) dm.SaveMatrix(TSmintMatrix::Convert12ChannelsTo8(entity.Ecg), "ECG_BLOB");
    if (!entity.Preview.empty()) dm.SaveMatrix(entity.Preview, "ECG_PREVIEW");
  }
  // After Post the cursor is on the posted row, which is where the returned ID is read.
  ds.Post();
  Transaction().CommitRetaining();
  return ds.Value("ID").AsInteger();
}

bool TEcgDataDM::Load(int32_t id, TFRD& frd) {
  TEcgDataDM dm;
  dm.Editable = false;
  if (!dm.InitByID(id)) return false;
  // The result is whatever FromStream reports about the stored bytes.
  std::istringstream in(dm.StreamFromField("RECOGN_DATA"), std::ios::binary);
  return TStreamHelper::FromStream(in, frd);
}

bool TEcgDataDM::Load(int32_t id, TChSSRec& rec) {
  TEcgDataDM dm;
  dm.Editable = false;
  if (!dm.InitByID(id)) return false;
  std::string bytes = dm.StreamFromField("CHSS_BLOB");
  // An empty or absent blob gives false; the result of FromStream is ignored once bytes are
  // present.
  if (bytes.empty()) return false;
  std::istringstream in(std::move(bytes), std::ios::binary);
  TStreamHelper::FromStream(in, rec);
  return true;
}

std::set<int32_t> TEcgDataDM::LoadIdsWithRecognition(int32_t examId) {
  std::set<int32_t> ids;
  TEcgDataDM dm;
  dm.Editable = false;
  // Only the ID column is selected, since nothing else is read.
  dm.Init(" select ID from ECG_DATA where REF_EXAMEN=:REF_EXAMEN and RECOGN_DATA is not null", {examId});
  for (dm.DS().First(); !dm.DS().Eof(); dm.DS().Next()) ids.insert(dm.DS().Value("ID").AsInteger());
  return ids;
}

void TEcgDataDM::Update(int32_t id, const TFRD& frd) {
  TEcgDataDM dm;
  if (!dm.InitByID(id)) return;
  // Serializing happens before Edit, so an exception during serialization leaves no row in edit
  // state.
  std::ostringstream out(std::ios::binary);
  TStreamHelper::ToStream(frd, out);
  dm.DS().Edit();
  dm.StreamToField("RECOGN_DATA", out.view());
  dm.DS().Post();
}

void TEcgDataDM::Update(int32_t id, const TChSSRec& rec) {
  TEcgDataDM dm;
  if (!dm.InitByID(id)) return;
  std::ostringstream out(std::ios::binary);
  TStreamHelper::ToStream(rec, out);
  dm.DS().Edit();
  dm.StreamToField("CHSS_BLOB", out.view());
  dm.DS().Post();
}

}  // namespace kv
