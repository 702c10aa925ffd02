#pragma once
// Examinations: the module behind the patient card's and the catalog's lists, and the class-level
// loading and storing of examination entities, their heart-rate trend and rhythm disturbances.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbBaseDSetDM.h"
#include "dbEntities.h"
#include "uChSSAnalyser.h"

namespace kv {

class TExamDM : public TBaseDSetDM {
 public:
  // Asked before a deletion; true lets it go on.
  using TConfirm = std::function<bool(const std::string& question)>;

  TExamDM();

  void MakeDSetEditable() override;
  bool InitByID(int32_t id) override;
  // A new row: ID from the generator, created now.
  void DSAfterInsert() override;

  // Examinations of a patient that have ECG records, oldest first.
  bool InitForPacient(int32_t pacientId);
  // The examination with its patient's and doctor's columns.
  bool InitWithExtDataByID(int32_t id);
  // Every examination that has ECG records, oldest first.
  bool InitForAll();
  // Appends a row of the patient; the caller fills and posts it.
  void AddNew(int32_t pacientId);
  // Deletes the current row (its ECG records go with it) and commits. Unless silent, confirm is
  // asked first; without it nothing is deleted. True when a row was deleted.
  bool Delete(bool silent, const TConfirm& confirm = {});
  // The question Delete asks about the current row.
  std::string DeleteQuestion();
  // Writes the conclusion lines into CONCLUSION of the row being edited.
  void UpdateConclusionBlobField(const std::vector<std::string>& lines);

  // ---- class-level ----
  // The examination with its patient and doctor, or none.
  static std::unique_ptr<TEntityExam> Load(int32_t id);
  // Stores the card fields, the flags and the conclusion; nothing when the row is gone.
  static void Update(const TEntityExam& exam);
  // Stores only the lock, the Nehb mode and the conclusion.
  static void UpdateLight(const TEntityExam& exam);
  // A new examination (its doctor created when the name is new); returns its ID.
  static int32_t AppendNewExam(const TEntityExam& exam);
  // The examination has ECG records.
  static bool HasEcg(int32_t id);
  // Removes an examination that has no ECG records (one a cancelled new-examination flow
  // created), and with withPacient its patient too when nothing else of theirs is stored. True
  // when the examination was removed.
  static bool DropWithoutEcg(int32_t id, bool withPacient);
  // The stored heart-rate trend (empty when none).
  static TChSSPointArrOld ReadChSSTrend(int32_t id);
  // Stores the trend without a commit of its own.
  static void Update(const TEntityChSSPointArr& trend);
  // The stored rhythm disturbances; false (rhythms unchanged) when none are stored or the blob is bad.
  static bool LoadRhythms(int32_t id, TRhythmPointV& rhythms);
  static void Update(int32_t id, const TRhythmPointV& rhythms);
};

}  // namespace kv
