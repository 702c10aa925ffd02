#pragma once
// The doctors (table DOCTOR): the list of the doctors window and of the patient card, and the
// doctor of a new examination, found by name or created.
#include <cstdint>
#include <string>

#include "dbBaseDSetDM.h"

namespace kv {

class TDoctorDM : public TBaseDSetDM {
 public:
  // The name put into an empty list, so that an examination always has a doctor to name.
  static constexpr const char* kDefaultDoctorName = "Доктор Н.Н.";

  // The statements are fixed here and never replaced: the module does not use Init.
  TDoctorDM();

  // Opens (or re-opens) the list ordered by name; true when it is not empty.
  bool InitByAll();
  // Appends a doctor and posts it (no commit of its own); the new ID.
  int32_t AppendNewDoctor(const std::string& name);
  // The ID of the open list's doctor of that name, compared without regard to case (Cyrillic
  // letters included); -1 when there is none. The cursor moves to the found row.
  int32_t NameToId(const std::string& name);
  // The ID of the doctor of that name, created when new; the caller commits. Closes the list.
  int32_t SureDocExists(const std::string& name);
  // True when the current doctor is named by no examination (false for an empty list).
  bool CanDelete();

  // Every doctor's name with its ID, ordered by name. An empty table first gets the default
  // doctor (posted, committed by the caller's next commit).
  static bool GetDoctorsList(TIdList& list);
};

}  // namespace kv
