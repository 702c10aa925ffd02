#pragma once
// The one-page ECG report: the patient, the measurements of lead II and one strip of all leads at
// the report's speed and gain, from a resting examination ("SEReport.frf") or a moment of a stress
// test ("BEReport.frf").
#include <cstdint>

#include "uBaseReportDM.h"
#include "uPhoto.h"

namespace kv {

struct TEcgReportArgs {
  int32_t ExamId = -1, PacientId = -1;
  int Speed = 25;  // mm/s
  int Ampl = 10;   // mm/mV
  int PageCount = 1;
  // First sample of the strip; negative: the last page width of the snapshot.
  int32_t StartPosition = -1;
  double EcgTimeSec = 0;  // the strip's time shown on the report (negative: before the load)
  bool IsResting = true;
  bool PrintNow = false;
  IPhoto Photo;         // the analysed snapshot printed
  IPhoto InitialPhoto;  // the snapshot before the load (stress tests; may be null)
};

class TEcgReportDM : public TBaseReportDM {
 public:
  static constexpr double kPxPerMm = 7;  // drawing units of the pictures

  const char* ClassName() const override { return "TEcgReportDM"; }

  // Builds the report and previews or prints it; true when it was printed.
  static bool Execute(const TEcgReportArgs& args);
  // Loads the template, fills the variables and the strip and lays the page out, without showing.
  void Build(const TEcgReportArgs& args);

  // Samples of one page: 185 mm of paper at 500 samples a second.
  static int GetPageLengthInPoints(int speed);
  // The first sample of the strip for the arguments given.
  int32_t FirstSample() const;
  // Samples drawn on the page so far (the strip is [first, first + count)).
  int32_t StripCount() const { return FStripCount; }

  void PrepareRepDataList() override;

 private:
  void DrawEcg();

  TEcgReportArgs FArgs;
  int32_t FDrawPosition = 0;
  int FPagesDrawn = 0;
  int FRow = 0;
  int32_t FStripCount = 0;
};

// "-" for a negative time, then its absolute value as "nn:ss" (minutes may pass 59).
std::string FormatEcgTime(double seconds);

}  // namespace kv
