#pragma once
// The pattern correlator: a learned library of recognised averaged complexes. A new complex that is
// nearly identical to a stored one (same shape, similar heart rate) takes the stored wave points
// instead of going through the rule-based recognition.
//
// A pattern keeps samples 101..450 of a 500-sample complex (R peak at 250) as z-scores, so that
// the correlation of two patterns is the mean product of their values (349/350 for identical
// shapes, whatever their offset and scale).
//
// The library lives in the ".crr" file beside the program: records of 1524 bytes, no header,
// little-endian (layout in uCorrelator.cpp). One correlator is shared by every thread: Recognize
// and the other readers take a shared lock, Train, Load and Save an exclusive one, so the list
// never changes during a scan.
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kv_types.h"
#include "uRecognTypes.h"

namespace kv {

// One stored complex. Owned by its TEcgPatterns.
struct TEcgPattern {
  TSingleV Values;     // kPatternLength z-scores of complex samples kPatternFirst..kPatternLast
  double Mean = 0;     // mean of those samples; 0 in a trained pattern
  double StdDev = 0;   // their sample standard deviation; in a trained pattern that of Values (~1)
  TWavePoints Points{};  // the recognised points of the complex
  float IsolineZ = 0;  // Points.Isoline as a z-score of the samples
  int32_t ChSS = 0;    // heart rate of the complex, beats per minute
  int32_t Spare = 0;   // always 0
};
using PEcgPattern = std::unique_ptr<TEcgPattern>;

constexpr int kPatternFirst = 101;
constexpr int kPatternLast = 450;
constexpr int kPatternLength = kPatternLast - kPatternFirst + 1;  // 350
// Size of one record of the pattern file, and the shortest tail still read as a (cut) record.
constexpr int kPatternRecordSize = 1524;
constexpr int kPatternMinTail = 820;

// The owning list of patterns with a modified flag. Not locked: TCorrelator guards it.
class TEcgPatterns {
public:
  // Appends the records of the file (a missing file adds nothing), then clears the modified flag.
  // Records are read while at least kPatternMinTail bytes remain; a shorter tail is ignored, a
  // longer one is read as a record cut short (missing bytes taken as 0). Records that cannot be a
  // pattern (see IsUsablePattern) are skipped. Returns the number of skipped records.
  // EInOutError when an existing file cannot be read.
  int Load(const std::string& fileName);
  // The same from the file's bytes.
  int LoadBytes(std::string_view data);
  // Writes the file only when the list is modified, then clears the flag.
  void Save(const std::string& fileName);
  // Writes every pattern as one record in list order, whatever the flag; EInOutError on failure.
  void WriteFile(const std::string& fileName) const;

  void Add(PEcgPattern pattern);                  // sets the modified flag
  const TEcgPattern& GetItem(int index) const;    // index must be valid
  void SetItem(int index, PEcgPattern pattern);   // disposes of the old item; sets the flag
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  bool Modified() const { return FModified; }

  // One record of the file and back; record holds kPatternRecordSize bytes.
  static void ToRecord(const TEcgPattern& pattern, unsigned char* record);
  static TEcgPattern FromRecord(const unsigned char* record);
  // False for records that cannot come from a complex: non-finite numbers, a deviation that is
  // not positive, Values that are not z-scores, point times or indexes far outside a complex.
  static bool IsUsablePattern(const TEcgPattern& pattern);

private:
  std::vector<PEcgPattern> FItems;
  bool FModified = false;
};

// Best stored pattern for a complex: Index -1 when none was chosen.
struct TBestCorrelation {
  double Best = 0;
  int Index = -1;
};

class TCorrelator {
public:
  TCorrelator() = default;
  TCorrelator(const TCorrelator&) = delete;
  TCorrelator& operator=(const TCorrelator&) = delete;

  // A new pattern of complex samples kPatternFirst..kPatternLast with the given rate, points zero.
  // Null when the complex is too short or flat (zero or non-finite deviation).
  static PEcgPattern ToPattern(const TSmintV& complex, int rate);
  // Sum of values[i] * pattern.Values[i] over kPatternLength entries, divided by kPatternLength.
  static double CorrelationOptimized(const TSingleV& values, const TEcgPattern& pattern);

  // Scans the patterns whose ChSS lies in rate-20..rate+20 in list order; a strictly greater
  // correlation becomes the best (start 0), the scan stops at the first r >= 0.997.
  TBestCorrelation GetTheBestCorrelation(const TSmintV& complex, int rate) const;

  // Stores the complex with its checked points: replaces the best stored pattern when it
  // correlates above 0.997, else appends. False (nothing stored) for a complex that cannot make
  // a pattern.
  bool Train(const TSmintV& complex, const TWavePoints& points, int rate);

  // Fills points from the best pattern when its correlation exceeds 0.98 (the isoline rescaled to
  // the complex); false leaves points untouched.
  bool Recognize(const TSmintV& complex, TWavePoints& points, int rate) const;

  // Replaces the patterns by those of the file; returns the number of skipped records.
  int Load(const std::string& fileName);
  // The same from the file's bytes.
  int LoadBytes(std::string_view data);
  // Writes the file when the patterns changed since the last Load or Save.
  void Save(const std::string& fileName);
  // Writes the file whatever the modified flag.
  void WriteFile(const std::string& fileName) const;

  int Count() const;
  bool Modified() const;
  // Copy of one pattern (index must be valid), for display and checks.
  TEcgPattern GetPattern(int index) const;
  void Clear();

  static constexpr double kReplaceLevel = 0.997;
  static constexpr double kRecognizeLevel = 0.98;
  static constexpr int kRateTolerance = 20;

private:
  TBestCorrelation BestUnlocked(const TEcgPattern& n, int rate) const;

  mutable std::shared_mutex FLock;
  TEcgPatterns FPatterns;
};

// The program's correlator. CreateGlobalCorrelator loads the pattern file (default: the program's
// name with ".crr"); FreeGlobalCorrelator saves it when modified and destroys the correlator (a
// file error is raised after the correlator is gone). GetGlobalCorrelator is null outside that span.
void CreateGlobalCorrelator(const std::string& fileName = {});
void FreeGlobalCorrelator();
TCorrelator* GetGlobalCorrelator();

}  // namespace kv
