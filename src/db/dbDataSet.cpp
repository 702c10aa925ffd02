/*
 * An in-memory dataset. Open runs the select through FSelect and fetches every row into FRows, and
 * navigation moves FCur with the scroll hooks called around it. Edit and Append put a working copy
 * in FBuffer and a snapshot in FOriginal. Post or Delete runs InsertSQL, UpdateSQL or DeleteSQL
 * through FModify, whose named parameters are filled from the buffer, from the snapshot (the OLD_
 * names) or from the select's own parameters. Blobs are read only when first asked for.
 * TSQLCursorPos remembers the current ID and the scroll hooks for the length of a scope.
 */
#include "dbDataSet.h"

#include <cstring>

#include "kv_strutils.h"

namespace kv {

TDataSet::TDataSet(TFbDatabase& db, TFbTransaction& tr)
    : FDb(db), FTr(tr), FSelect(db, tr), FModify(db, tr) {
  // Blob columns arrive holding only their ID; BlobBytes reads the content on demand.
  FSelect.LazyBlobs = true;
}

TDataSet::~TDataSet() = default;

void TDataSet::CheckActive() const {
  if (!Active()) throw EKvDatabase("Dataset is closed");
}

void TDataSet::CheckEditing() const {
  if (FState != TDataSetState::Edit && FState != TDataSetState::Insert)
    throw EKvDatabase("Dataset not in edit or insert mode");
}

TDbValues& TDataSet::Row() {
  if (FRows.empty()) throw EKvDatabase("Dataset is empty");
  return FRows[static_cast<size_t>(FCur)];
}

const TDbValues& TDataSet::Row() const {
  if (FRows.empty()) throw EKvDatabase("Dataset is empty");
  return FRows[static_cast<size_t>(FCur)];
}

void TDataSet::Open(const TDbValues& params) {
  // Closing first discards the earlier rows and any unposted buffer; nothing is posted.
  Close();
  FSelect.SetSQL(SelectSQL);
  FSelect.Execute(params);
  FColumns = FSelect.Columns();
  FSelectParamNames = FSelect.ParamNames();
  FSelectParams = params;
  TDbValues row;
  while (FSelect.Fetch(row)) FRows.push_back(std::move(row));
  FGeneration = FDb.Generation();
  FCur = 0;
  FEof = FRows.empty();
  // All rows have been fetched at this point, so RecordCount is final while the dataset stays
  // open.
  FState = TDataSetState::Browse;
}

void TDataSet::Close() {
  FSelect.Close();
  FRows.clear();
  FBuffer.clear();
  FOriginal.clear();
  FCur = 0;
  FEof = true;
  FState = TDataSetState::Inactive;
}

void TDataSet::Scrolled(int to) {
  // Every cursor change goes through here, which is why TSQLCursorPos detaches the hooks while it
  // repositions.
  if (BeforeScroll) BeforeScroll(*this);
  FCur = to;
  if (AfterScroll) AfterScroll(*this);
}

void TDataSet::First() {
  CheckActive();
  // A pending edit is posted before the cursor moves; if the post throws, the cursor stays where
  // it is.
  if (FState != TDataSetState::Browse) Post();
  FEof = FRows.empty();
  if (!FRows.empty()) Scrolled(0);
}

void TDataSet::Next() {
  CheckActive();
  if (FState != TDataSetState::Browse) Post();
  // On the last row, Next only sets FEof and does not move.
  if (FCur + 1 < RecordCount()) Scrolled(FCur + 1);
  else FEof = true;
}

void TDataSet::Last() {
  CheckActive();
  if (FState != TDataSetState::Browse) Post();
  FEof = FRows.empty();
  if (!FRows.empty()) Scrolled(RecordCount() - 1);
}

bool TDataSet::MoveTo(int recNo) {
  CheckActive();
  // An index out of range returns false, and nothing is posted.
  if (recNo < 0 || recNo >= RecordCount()) return false;
  if (FState != TDataSetState::Browse) Post();
  FEof = false;
  Scrolled(recNo);
  return true;
}

bool TDataSet::Locate(const std::string& field, const TDbValue& value) {
  CheckActive();
  const int idx = FieldIndex(field);
  if (idx < 0) throw EKvDatabase("Field '" + field + "' not found");
  for (int i = 0; i < RecordCount(); ++i) {
    // The first row whose value compares equal wins.
    if (FRows[static_cast<size_t>(i)][static_cast<size_t>(idx)] == value) return MoveTo(i);
  }
  return false;
}

int TDataSet::FieldIndex(const std::string& name) const {
  // Only the requested name is upper-cased before the exact comparison with the stored column
  // names.
  const std::string upper = UpperAscii(name);
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (FColumns[i].Name == upper) return static_cast<int>(i);
  return -1;
}

const TDbValue& TDataSet::Value(const std::string& name) const {
  CheckActive();
  const int idx = FieldIndex(name);
  if (idx < 0) throw EKvDatabase("Field '" + name + "' not found");
  // While editing, reads come from the buffer, so unposted changes are visible.
  if (FState == TDataSetState::Edit || FState == TDataSetState::Insert)
    return FBuffer[static_cast<size_t>(idx)];
  return Row()[static_cast<size_t>(idx)];
}

const std::string& TDataSet::BlobBytes(const std::string& name) {
  CheckActive();
  const int idx = FieldIndex(name);
  if (idx < 0) throw EKvDatabase("Field '" + name + "' not found");
  const bool editing = FState == TDataSetState::Edit || FState == TDataSetState::Insert;
  TDbValue& v = editing ? FBuffer[static_cast<size_t>(idx)] : Row()[static_cast<size_t>(idx)];
  static const std::string kEmpty;
  TBlobData* b = v.Blob();
  if (b == nullptr) {
    if (v.IsNull()) return kEmpty;
    throw EKvDatabase("Field '" + name + "' is not a blob");
  }
  if (!b->Loaded) {
    // The content is read in the dataset's own transaction, which is started first if needed.
    FTr.SureStarted();
    b->Bytes = fb::ReadBlob(FDb.Attachment(), FTr.Handle(), b->Id);
    b->Loaded = true;
    // The same content in the other copy of the row, so it is not read twice.
    if (editing && !FRows.empty() && FState == TDataSetState::Edit) {
      TBlobData* r = Row()[static_cast<size_t>(idx)].Blob();
      if (r != nullptr && r->HasId && !r->Loaded && std::memcmp(&r->Id, &b->Id, sizeof(ISC_QUAD)) == 0) *r = *b;
    }
  }
  return b->Bytes;
}

void TDataSet::SetValue(const std::string& name, TDbValue value) {
  CheckEditing();
  const int idx = FieldIndex(name);
  if (idx < 0) throw EKvDatabase("Field '" + name + "' not found");
  FBuffer[static_cast<size_t>(idx)] = std::move(value);
}

void TDataSet::Append() {
  CheckActive();
  if (FState != TDataSetState::Browse) Post();
  // A new row starts all NULL, and FOriginal is equal to it, so OLD_ parameters bind NULL.
  FBuffer.assign(FColumns.size(), TDbValue());
  FOriginal = FBuffer;
  FState = TDataSetState::Insert;
  // The hook runs in Insert state, so SetValue works inside it, as the ID generator needs.
  if (AfterInsert) AfterInsert(*this);
}

void TDataSet::Edit() {
  CheckActive();
  if (FState == TDataSetState::Edit || FState == TDataSetState::Insert) return;
  FBuffer = Row();
  FOriginal = FBuffer;
  FState = TDataSetState::Edit;
}

void TDataSet::Cancel() {
  if (FState != TDataSetState::Edit && FState != TDataSetState::Insert) return;
  FBuffer.clear();
  FOriginal.clear();
  FState = TDataSetState::Browse;
}

TDbValues TDataSet::ParamsFor(const std::vector<std::string>& names) const {
  const bool editing = FState == TDataSetState::Edit || FState == TDataSetState::Insert;
  const TDbValues& cur = editing ? FBuffer : Row();
  const TDbValues& old = editing ? FOriginal : Row();
  TDbValues values;
  for (const std::string& name : names) {
    // "OLD_X" takes X from the snapshot when X is a column, so "where ID=:OLD_ID" still finds the
    // row after its ID was edited. Otherwise the full name is tried below.
    if (name.rfind("OLD_", 0) == 0) {
      const int idx = FieldIndex(name.substr(4));
      if (idx >= 0) {
        values.push_back(old[static_cast<size_t>(idx)]);
        continue;
      }
    }
    const int idx = FieldIndex(name);
    if (idx >= 0) {
      values.push_back(cur[static_cast<size_t>(idx)]);
      continue;
    }
    bool found = false;
    // Last of all, a parameter of the select with the same name is used, such as a master key.
    for (size_t i = 0; i < FSelectParamNames.size() && i < FSelectParams.size(); ++i) {
      if (FSelectParamNames[i] == name) {
        values.push_back(FSelectParams[i]);
        found = true;
        break;
      }
    }
    // Writing NULL for a value the dataset does not hold could wipe a column: refuse instead.
    if (!found) throw EKvDatabase("Dataset has no field for parameter '" + name + "'");
  }
  return values;
}

void TDataSet::Exec(const std::string& sql) {
  // An empty statement means the dataset is read-only, which is the state MakeDSetNotEditable
  // leaves.
  if (sql.empty()) throw EKvDatabase("Dataset is read-only");
  FModify.SetSQL(sql);
  if (!FModify.Prepared()) FModify.Prepare();
  FModify.Execute(ParamsFor(FModify.ParamNames()));
}

void TDataSet::Post() {
  CheckEditing();
  if (BeforePost) BeforePost(*this);
  if (FState == TDataSetState::Insert) {
    Exec(InsertSQL);
    // The inserted row goes to the end and becomes current, whatever the select's order.
    FRows.push_back(std::move(FBuffer));
    FCur = RecordCount() - 1;
    FEof = false;
  } else {
    Exec(UpdateSQL);
    // The stored row is replaced only after the statement succeeds; if Exec throws, the state
    // stays Edit and the buffer is kept.
    Row() = std::move(FBuffer);
  }
  FBuffer.clear();
  FOriginal.clear();
  FState = TDataSetState::Browse;
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == TDataSetState::Insert) {
    Cancel();
    return;
  }
  // Dropping the edit first means the delete binds the stored row's values.
  Cancel();
  if (FRows.empty()) return;
  Exec(DeleteSQL);
  FRows.erase(FRows.begin() + FCur);
  // Deleting the last row moves the cursor to the new last one, or to 0 when nothing is left.
  if (FCur >= RecordCount()) FCur = std::max(0, RecordCount() - 1);
  FEof = FRows.empty();
}

TSQLCursorPos::TSQLCursorPos(TDataSet& ds) : FDs(ds), FWasDisabled(ds.ControlsDisabled()) {
  if (ds.Active() && !ds.IsEmpty() && ds.HasField("ID")) {
    FHasId = true;
    FId = ds.Value("ID");
  }
  // The hooks are detached so they do not fire during the re-open and the relocation; the
  // destructor gives them back.
  FBefore = std::move(ds.BeforeScroll);
  FAfter = std::move(ds.AfterScroll);
  ds.BeforeScroll = nullptr;
  ds.AfterScroll = nullptr;
  if (!FWasDisabled) ds.DisableControls();
}

TSQLCursorPos::~TSQLCursorPos() {
  try {
    // The relocation happens only in Browse, because Locate would otherwise post a pending edit.
    if (FHasId && FDs.Active() && !FDs.IsEmpty() && FDs.HasField("ID") && FDs.State() == TDataSetState::Browse)
      FDs.Locate("ID", FId);
  } catch (...) {
    // Positioning is a convenience: a failure leaves the cursor where it is.
  }
  FDs.BeforeScroll = std::move(FBefore);
  FDs.AfterScroll = std::move(FAfter);
  if (!FWasDisabled) FDs.EnableControls();
}

}  // namespace kv
