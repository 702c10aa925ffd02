#pragma once
// The patients (table PACIENT): the catalog's patient list with its period and filter selections,
// the patient card's name search, the import's look-up and append, and deleting a patient with
// everything recorded for them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbBaseDSetDM.h"
#include "kv_datetime.h"

namespace kv {

// The catalog's filter panel.
struct TCatalogFilter {
  bool UsePeriod = false;
  TDateTime DateFrom = 0;  // the chosen day at 00:00
  TDateTime DateTo = 0;    // the chosen day plus 0.999999999 day
  bool UseSex = false;
  bool IsFemale = false;
  bool UseText = false;  // the text criterion is ticked and the trimmed text is not empty
  std::string Text;      // as typed
  bool UseExamType = false;
  bool IsRestingEcg = false;  // "ЭКГ" rather than "Велоэргометрия"
  bool UseLeads = false;
  bool IsNehb = false;  // "По Небу" rather than "12 отв."
};

// The filter's ticked criteria as " and ..." conditions of a statement in which E is one examination
// of the patient P, their values appended to `params` in order: the period, the kind and the leads
// of the examination, and the text in its address, diagnosis or comment or in the patient's name,
// without regard to case (the text only ever travels as a value).
std::string CatalogExamCriteria(const TCatalogFilter& filter, TDbValues& params);
// The filter's sex criterion on the patient P as an " and ..." condition (none when not ticked): a
// stored sex is female only when it is exactly 1.
std::string CatalogPatientCriteria(const TCatalogFilter& filter);

// A patient offered by the card's name list.
struct TPacientHit {
  int32_t Id = 0;
  std::string Name;
  std::string DateBirdth;
};

class TPacientsDM : public TBaseDSetDM {
 public:
  TPacientsDM();

  void MakeDSetEditable() override;
  // A new row: its ID, then DATE_CREATE = now.
  void DSAfterInsert() override;
  // Before every post: PACIENT_NAME_UPPER from PACIENT_NAME.
  void DSBeforePost();

  bool InitByAll();
  // Patients with an examination since 1 January, the 1st of the month, or midnight today.
  bool InitForTheYear();
  bool InitForTheMonth();
  bool InitForTheTooday();
  // Patients with an examination matching the filter, each once. The sex criterion applies to the
  // patient (female only when the stored value is exactly 1); the text is looked for in the
  // examination's address, diagnosis and comment and in the patient's name, without regard to case.
  bool InitByFilter(const TCatalogFilter& filter);
  // Patients whose name starts with the text, without regard to case.
  bool InitWithinText(const std::string& text);
  bool InitByID(int32_t id) override;
  // Exact (case-sensitive) match on name, birth date text and sex.
  bool InitByFullInfo(const std::string& name, const std::string& dateBirdth, bool isFemail);
  // The ID of the first patient matching exactly, or -1.
  int32_t GetPacienID(const std::string& name, const std::string& dateBirdth, bool isFemail);
  // Appends and commits a patient; the new ID.
  int32_t AppendNewPacient(bool isFemail, const std::string& name, const std::string& dateBirdth,
                           TDateTime dateCreate);
  // Deletes the current patient with their examinations, ECG records and reports, then commits.
  // Unless silent, confirm is asked "Удалить пациента \"<name>\"?" first; without confirm nothing
  // is deleted. True when a row was deleted.
  bool Delete(bool silent, const std::function<bool(const std::string& question)>& confirm = {});

  // Names and IDs of the patients whose name starts with the text (the card's name drop-down).
  static bool GetNamesWithinText(const std::string& text, TIdList& list);
  // At most `limit` patients whose name starts with the text, without regard to case, by name: one
  // short indexed read for the card's list, which narrows further by itself as the user types.
  static std::vector<TPacientHit> FindNamesStarting(const std::string& text, int limit);

 private:
  bool InitSince(TDateTime bdate);
};

}  // namespace kv
