/*
 * Stores examination markers in the MARKER table, reading them through a read-only module and
 * writing them with one insert statement. Load fills a list with the markers of one examination
 * and category. Save inserts a single row and does not commit.
 */
#include "dmMarkers.h"

#include <memory>

namespace kv {

void TMarkersDM::Load(int32_t examId, int32_t category, TMarkers& list) {
  TMarkersDM dm;
  dm.Editable = false;
  // The list is cleared first, so it ends up empty when no markers match.
  list.Clear();
  dm.Init("select * from MARKER where EXAM_ID=:EXAM_ID and CATEGORY=:CATEGORY", {examId, category});
  TDataSet& ds = dm.DS();
  for (int i = 0; i < ds.RecordCount(); ++i) {
    ds.MoveTo(i);
    list.Add(std::make_unique<TMarker>(ds.Value("EXAM_ID").AsInteger(), ds.Value("CATEGORY").AsInteger(),
                                       ds.Value("B_TIME").AsDouble(), ds.Value("E_TIME").AsDouble(),
                                       ds.Value("NOTES").AsString()));
  }
}

void TMarkersDM::Save(const TMarker& marker) {
  TKvDb::GetThreadConn().ExecSQL(
      "insert into MARKER (EXAM_ID, CATEGORY, B_TIME, E_TIME, NOTES) values (:EXAM_ID, :CATEGORY, :B_TIME, "
      ":E_TIME, :NOTES)",
      {marker.ExamId, marker.Category, marker.BTime, marker.ETime, marker.Notes});
}

}  // namespace kv
