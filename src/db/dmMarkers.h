#pragma once
// The markers set during an examination (table MARKER, which has no ID of its own).
#include <cstdint>

#include "dbBaseDSetDM.h"
#include "dbEntities.h"

namespace kv {

class TMarkersDM : public TBaseDSetDM {
 public:
  // The examination's markers of a category, in the order the server returns them, replacing the
  // list's content.
  static void Load(int32_t examId, int32_t category, TMarkers& list);
  // Stores one marker (committed by the connection's command).
  static void Save(const TMarker& marker);
};

}  // namespace kv
