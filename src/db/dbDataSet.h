#pragma once
// A dataset: the rows of a select held in memory with a cursor, edited in a buffer and written
// back through the module's insert, update and delete statements. Those statements name their
// parameters after the fields (":NAME"; ":OLD_NAME" for the value the row had when it was read);
// a parameter without a field of that name takes the select's parameter of that name.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fbStatement.h"

namespace kv {

enum class TDataSetState { Inactive, Browse, Edit, Insert };

class TDataSet {
 public:
  TDataSet(TFbDatabase& db, TFbTransaction& tr);
  ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  std::string SelectSQL, RefreshSQL, InsertSQL, UpdateSQL, DeleteSQL;
  // Called after Append has added the new row (the row is in insert state).
  std::function<void(TDataSet&)> AfterInsert;
  // Called at the start of Post, while the row is still being edited or inserted (it may change
  // values); an exception leaves the row unposted.
  std::function<void(TDataSet&)> BeforePost;
  std::function<void(TDataSet&)> BeforeScroll, AfterScroll;

  // Runs the select with positional values (in order of appearance) and reads its rows.
  void Open(const TDbValues& params = {});
  void Close();
  bool Active() const { return FState != TDataSetState::Inactive; }
  TDataSetState State() const { return FState; }
  bool IsEmpty() const { return FRows.empty(); }
  int RecordCount() const { return static_cast<int>(FRows.size()); }
  // Index of the current row (-1 when empty).
  int RecNo() const { return FRows.empty() ? -1 : FCur; }

  void First();
  void Next();
  void Last();
  bool Eof() const { return FEof; }
  // Moves to a row by index; false when there is none.
  bool MoveTo(int recNo);
  // Moves to the first row whose field equals value; false (cursor kept) when none.
  bool Locate(const std::string& field, const TDbValue& value);

  bool HasField(const std::string& name) const { return FieldIndex(name) >= 0; }
  int FieldIndex(const std::string& name) const;
  const std::vector<TDbColumn>& Columns() const { return FColumns; }

  // Values of the current row (the edit buffer while editing). Raises for an unknown field.
  const TDbValue& Value(const std::string& name) const;
  // The content of a blob field, read from the server when first asked for.
  const std::string& BlobBytes(const std::string& name);
  // Changes a field of the row being edited or inserted.
  void SetValue(const std::string& name, TDbValue value);

  void Append();
  void Edit();
  void Post();
  void Cancel();
  void Delete();

  // Controls are not bound here; the counter only records what callers asked for.
  void DisableControls() { ++FDisabled; }
  void EnableControls() {
    if (FDisabled > 0) --FDisabled;
  }
  bool ControlsDisabled() const { return FDisabled > 0; }

 private:
  void CheckActive() const;
  void CheckEditing() const;
  void Scrolled(int to);
  TDbValues ParamsFor(const std::vector<std::string>& names) const;
  void Exec(const std::string& sql);
  TDbValues& Row();
  const TDbValues& Row() const;

  TFbDatabase& FDb;
  TFbTransaction& FTr;
  TFbStatement FSelect;
  TFbStatement FModify;
  std::vector<TDbColumn> FColumns;
  std::vector<TDbValues> FRows;
  TDbValues FBuffer;    // the row being edited or inserted
  TDbValues FOriginal;  // its values before editing
  std::vector<std::string> FSelectParamNames;
  TDbValues FSelectParams;
  uint64_t FGeneration = 0;
  int FCur = 0;
  bool FEof = true;
  int FDisabled = 0;
  TDataSetState FState = TDataSetState::Inactive;
};

// Keeps a dataset on the row with the same "ID" across a re-opening: notes the current ID, detaches
// the scroll handlers and disables controls; on destruction moves back to that ID when the row is
// still there and restores handlers and controls.
class TSQLCursorPos {
 public:
  explicit TSQLCursorPos(TDataSet& ds);
  ~TSQLCursorPos();
  TSQLCursorPos(const TSQLCursorPos&) = delete;
  TSQLCursorPos& operator=(const TSQLCursorPos&) = delete;

 private:
  TDataSet& FDs;
  bool FHasId = false;
  TDbValue FId;
  bool FWasDisabled;
  std::function<void(TDataSet&)> FBefore, FAfter;
};

}  // namespace kv
