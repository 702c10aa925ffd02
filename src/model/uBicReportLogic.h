#pragma once
// What the stress-report wizard does apart from its windows: the stage grid's texts and editing
// rules, the finish reasons, the conclusion's vocabulary of automatic values, the conclusion lines
// of the examination and the report options.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "uAutoConclusion.h"
#include "uConclusionBuilder.h"
#include "uPhoto.h"

namespace kv {

class TExamModel;

// Names of the examination's conclusion lines.
inline constexpr const char* kFinishReasonName = "PAGE_EXAMFINISH_REASON";
inline constexpr const char* kMainConclusionName = "PAGE_MAIN_CONCLUSION";

// The value of "name=value" (empty when missing).
std::string GetConclusionValue(const std::vector<std::string>& lines, const std::string& name);
// Sets a value: an empty one removes its line, a new name is appended, an existing one keeps its place.
void SetConclusionValue(std::vector<std::string>& lines, const std::string& name, const std::string& value);

// ---- stage grid ----

enum TStageColumn { scNumber = 0, scPrint = 1, scLoad = 2, scDuration = 3, scRate = 4, scPressure = 5, scColumnCount = 6 };

struct TStageRow {
  std::string Number, Load, Duration, Rate, Pressure;
  bool Active = true;
  bool Bold = false;  // a stage at the maximum load
};

bool IsEditableStageColumn(int column);
TStageRow StageRow(const TPhotoList& photos, int index);

// An integer of the whole text (blanks around allowed).
std::optional<int32_t> ParseWhole(const std::string& text);
// The first two runs of digits of a pressure text ("140/90", "140 90", "140-90").
void ParsePressure(const std::string& text, std::optional<int32_t>& systolic, std::optional<int32_t>& diastolic);
// A value into its range; 0 (not measured) stays 0.
int32_t ClampMeasured(int32_t value, int32_t low, int32_t high);

// Applies a finished edit of a grid cell to snapshot `index`: the new value goes into the snapshot,
// the snapshot list is marked modified and the automatic conclusion recalculates. Returns true only
// when a value really changed (an edit left as it was changes nothing).
bool ApplyStageEdit(TPhotoList& photos, TAutoConclusionModel& conclusion, int index, int column, const std::string& text);
// Toggles whether a stage is printed.
void ToggleStageActive(TPhotoList& photos, int index);

// ---- finish reasons ----

// The items of a configured list: one a line, trimmed, empty lines left out.
std::vector<std::string> SplitReasonList(const std::string& list);
// Which items are ticked when the page opens.
std::vector<bool> ReasonsChecked(const std::vector<std::string>& items, const std::string& stored,
                                 bool noConclusionText, bool subMaxReached);
// "Причины прекращения пробы - " and the ticked items joined by a blank; empty when none is ticked.
std::string ReasonsText(const std::vector<std::string>& items, const std::vector<bool>& checked);

// ---- conclusion ----

// "%1.0f Дж (%1.0f кг*м)" of work given in watt-minutes.
std::string FormatPerformedWork(double wattMinutes);
// The automatic values by name (" " where the conclusion has no automatic value).
TVocabulary PrepareVocabulary(const TAutoConclusionModel& conclusion, bool noRhythms);

// ---- examination ----

// The report snapshots loaded and analysed (a stored measurement is kept as the operator left it),
// and the automatic conclusion recalculated on them.
void CalculateReportPhotos(TExamModel& model);

// ---- wizard ----

// The page of a step picture at height y (height split into equal bands); -1 when none.
int StepPageAtY(int y, int pictureHeight, int pageCount);

// The report switches and scale kept in the configuration.
struct TBicReportOptions {
  int32_t Ampl = 10, Speed = 25;
  bool Trends = true, TrendMarkers = false, Complexes = true, Table = true, TableColoring = false;
  static TBicReportOptions FromConfig();
  void ToConfig() const;
};

// The warning shown while "lock" is ticked.
std::string LockWarningText();

}  // namespace kv
