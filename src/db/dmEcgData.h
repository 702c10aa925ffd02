#pragma once
// ECG records: the samples of each stored fragment, its preview, its heart-rate record and its
// recognition result.
#include <cstdint>
#include <memory>
#include <set>

#include "dbBaseDSetDM.h"
#include "dbEntities.h"
#include "uChSSAnalyser.h"
#include "uRecognTypes.h"

namespace kv {

class TEcgDataDM : public TBaseDSetDM {
 public:
  TEcgDataDM();

  void MakeDSetEditable() override;
  bool InitByID(int32_t id) override;
  // The records of an examination in stored order, without samples and analysis blobs.
  bool InitForExamLight(int32_t examId);
  // The entity of the current row (samples only when the select holds them).
  std::unique_ptr<TEntityEcgData> FromDbRecord();
  // Gives every record of the examination that has no preview one made from its lead II. Previews
  // stored before a failure stay committed; the failure propagates.
  void SurePreviewCreated(int32_t examId);

  // ---- class-level ----
  // The samples of a record, all leads; false when the record does not exist.
  static bool Load(int32_t id, TSmintM& ecg);
  // The records of an examination (old records get their previews first); true when there are any.
  static bool LoadExamLightEcgs(int32_t examId, TEntityEcgDataCollection& collection);
  // Stores a new record, or the power and pressures of an existing one; returns its ID. A new
  // entity (Id -1) gets its ID from GEN_ECG_DATA before the insert and keeps it even when the
  // insert or its commit fails, so trying the same entity again after a commit whose answer was
  // lost finds the stored row instead of storing it twice.
  static int32_t AddOrUpdate(TEntityEcgData& entity);
  // The stored recognition result; false when absent or not a whole record.
  static bool Load(int32_t id, TFRD& frd);
  // The stored heart-rate record; false when absent or empty. A damaged record raises.
  static bool Load(int32_t id, TChSSRec& rec);
  // The IDs of the examination's records that hold a stored recognition result: the records the
  // stress report stored its stage results under, each the last record of its stage.
  static std::set<int32_t> LoadIdsWithRecognition(int32_t examId);
  // Store the analysis results of a record without a commit of their own.
  static void Update(int32_t id, const TFRD& frd);
  static void Update(int32_t id, const TChSSRec& rec);
  // A new row takes FNewId when AddOrUpdate set one.
  void DSAfterInsert() override;

 private:
  int32_t FNewId = 0;  // the ID a new row takes instead of a generator value (0: none)
};

}  // namespace kv
