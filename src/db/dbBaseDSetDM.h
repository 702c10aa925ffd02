#pragma once
// The base of every data module: one dataset on the connection of the thread that creates the
// module, identifiers of new rows drawn from the module's generator, and blob fields stored as zlib
// streams at the configured compression level.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbDataSet.h"
#include "kvDb.h"
#include "kv_types.h"

namespace kv {

// Items of a pick list: the shown text and the row's identifier.
using TIdList = std::vector<std::pair<std::string, int32_t>>;

class TBaseDSetDM {
 public:
  TBaseDSetDM();
  virtual ~TBaseDSetDM();
  TBaseDSetDM(const TBaseDSetDM&) = delete;
  TBaseDSetDM& operator=(const TBaseDSetDM&) = delete;

  TDataSet& DS() { return FDS; }
  bool Editable = true;
  std::string GeneratorName;

  // Installs the module's refresh, insert, update and delete statements.
  virtual void MakeDSetEditable() {}
  virtual bool InitByID(int32_t id) {
    (void)id;
    return false;
  }

  // Runs a select with positional values, keeping the cursor on the same ID; true when not empty.
  bool Init(const std::string& selectSql, const TDbValues& params = {});
  // Re-runs the present select with other values.
  bool Init(const TDbValues& params);
  bool ToList(TIdList& list, const std::string& nameField, const std::string& idField);
  int32_t GenId(const std::string& generatorName);
  // A new row gets its ID from the generator; modules add their own defaults after this.
  virtual void DSAfterInsert();
  void MakeDSetNotEditable();

  // The inflated content of a blob field (empty for NULL). A damaged stream raises.
  std::string StreamFromField(const std::string& fieldName);
  // Stores bytes into a blob field as a zlib stream; the row must be in edit or insert state.
  void StreamToField(const std::string& fieldName, std::string_view bytes);
  void SaveMatrix(const TSmintM& matrix, const std::string& fieldName);
  TSmintM ReadMatrix(const std::string& fieldName);

  // Class-level helpers: a module of class DM for the call only.
  template <class DM>
  static std::optional<std::string> ReadBlob(int32_t id, const std::string& fieldName) {
    DM dm;
    if (!dm.InitByID(id)) return std::nullopt;
    return dm.StreamFromField(fieldName);
  }
  // Writes a blob of an existing row without a commit of its own (the caller's transaction holds
  // the change); a missing row writes nothing.
  template <class DM>
  static void SaveBlobSimple(int32_t id, const std::string& fieldName, std::string_view bytes) {
    DM dm;
    if (!dm.InitByID(id)) {
      TraceMissingRow(id);
      return;
    }
    dm.DS().Edit();
    dm.StreamToField(fieldName, bytes);
    dm.DS().Post();
  }

 protected:
  static void TraceMissingRow(int32_t id);

 private:
  TKvDb& FConn;
  TDataSet FDS;
};

}  // namespace kv
