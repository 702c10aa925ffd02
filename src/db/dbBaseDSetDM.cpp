/*
 * Holds one dataset on the connection of the thread that builds the module, and the rest of the
 * module works through it. Init replaces the select, clears the modifying statements and lets a
 * subclass reinstall them through MakeDSetEditable when Editable is set. The dataset's AfterInsert
 * hook gives each new row an ID from GeneratorName. Blob fields are stored zlib-compressed, and
 * matrices are serialised through the same helpers. A row still in edit or insert when the module
 * is destroyed is posted then.
 */
#include "dbBaseDSetDM.h"

#include <sstream>

#include "kv_config.h"
#include "kv_dbg_utils.h"
#include "kv_log.h"
#include "kv_smintmatrix.h"
#include "kv_zlib.h"

namespace kv {

TBaseDSetDM::TBaseDSetDM()
    : FConn(TKvDb::GetThreadConn()),
      FDS(FConn.GetFIBDatabase(), FConn.GetFIBDatabase().DefaultTransaction()) {
  // The lambda calls the virtual DSAfterInsert at Append time, after construction is over, so a
  // subclass override takes effect.
  FDS.AfterInsert = [this](TDataSet&) { DSAfterInsert(); };
}

TBaseDSetDM::~TBaseDSetDM() {
  if (FDS.State() == TDataSetState::Edit || FDS.State() == TDataSetState::Insert) {
    try {
      // A destructor must not throw, so a failed post is only logged and the change is lost.
      FDS.Post();
    } catch (const std::exception& e) {
      LogException("Сохранение записи при закрытии модуля данных", e, TLogCategory::DB);
    }
  }
}

bool TBaseDSetDM::Init(const std::string& selectSql, const TDbValues& params) {
  // When keep leaves scope after FDS.Open, it moves the cursor back to the row with the same ID,
  // if there still is one.
  TSQLCursorPos keep(FDS);
  FDS.Close();
  FDS.SelectSQL = selectSql;
  // Statements from an earlier select are cleared first, so a module with Editable false ends up
  // with none.
  MakeDSetNotEditable();
  if (Editable) MakeDSetEditable();
  FDS.Open(params);
  return !FDS.IsEmpty();
}

bool TBaseDSetDM::Init(const TDbValues& params) {
  FDS.Close();
  FDS.Open(params);
  return !FDS.IsEmpty();
}

bool TBaseDSetDM::ToList(TIdList& list, const std::string& nameField, const std::string& idField) {
  list.clear();
  if (!FDS.Active() || FDS.IsEmpty()) return false;
  FDS.DisableControls();
  // The walk moves the cursor, so the record number is saved and restored afterwards.
  const int pos = FDS.RecNo();
  for (int i = 0; i < FDS.RecordCount(); ++i) {
    FDS.MoveTo(i);
    list.emplace_back(FDS.Value(nameField).AsString(), FDS.Value(idField).AsInteger());
  }
  FDS.MoveTo(pos);
  FDS.EnableControls();
  return !list.empty();
}

int32_t TBaseDSetDM::GenId(const std::string& generatorName) {
  return TKvDb::GetThreadConn().GetGenID(generatorName);
}

void TBaseDSetDM::DSAfterInsert() {
  // With no ID column or no generator name, the new row's ID stays NULL.
  if (FDS.HasField("ID") && !GeneratorName.empty()) FDS.SetValue("ID", GenId(GeneratorName));
}

void TBaseDSetDM::MakeDSetNotEditable() {
  FDS.RefreshSQL.clear();
  FDS.InsertSQL.clear();
  FDS.UpdateSQL.clear();
  FDS.DeleteSQL.clear();
}

std::string TBaseDSetDM::StreamFromField(const std::string& fieldName) {
  const std::string& raw = FDS.BlobBytes(fieldName);
  // A NULL or empty blob gives an empty result without calling inflate.
  if (raw.empty()) return {};
  return ZInflate(raw);
}

void TBaseDSetDM::StreamToField(const std::string& fieldName, std::string_view bytes) {
  // SetValue throws unless the dataset is in edit or insert state.
  FDS.SetValue(fieldName, TBlobData{ZCompress(bytes, gKVConfig->GetCompressionLevel())});
}

void TBaseDSetDM::SaveMatrix(const TSmintM& matrix, const std::string& fieldName) {
  std::ostringstream out(std::ios::binary);
  TSmintMatrix::ToStream(matrix, out);
  // The matrix is serialised to bytes first, then compressed into the field.
  StreamToField(fieldName, out.view());
}

TSmintM TBaseDSetDM::ReadMatrix(const std::string& fieldName) {
  std::istringstream in(StreamFromField(fieldName), std::ios::binary);
  return TSmintMatrix::FromStream(in);
}

void TBaseDSetDM::TraceMissingRow(int32_t id) {
  dbg("WAR: Save blob aborted, record with " + std::to_string(id) + " does not exists");
}

}  // namespace kv
