// One recording measured in every path that shows or prints its numbers: the live window's print
// and stress reference (raw samples from the electrocardiograph, here kalvo-devsim playing an LUDB
// record), the stored examination reopened by the viewer (its filtered samples), the one-page ECG
// report, the stress report's baseline column and the command-line measurement of the same stored
// samples. A cardiologist must read the same numbers wherever they appear.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "../db/db_testing.h"
#include "../device/bic_devsim_helpers.h"
#include "../device/ecg_devsim_helpers.h"
#include "../model/exam_building.h"
#include "../model/live_serving_testing.h"
#include "../render/render_testing.h"
#include "report_testing.h"
#include "stress_exam_testing.h"
#include "uBaseEcgStorage.h"
#include "uBicControl.h"
#include "uEcgReportDM.h"
#include "uEcgSourceFactory.h"
#include "uExamModel.h"
#include "uKVSound.h"
#include "uLiveRun.h"
#include "uMeasureRun.h"
#include "uRecognition.h"
#include "uUiDispatcher.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

constexpr float kAmplTolerance = 0.5f;       // tenths of a millivolt: 0.05 mV
constexpr float kIntervalTolerance = 0.004f;  // seconds

class TSilentSink : public IToneSink {
 public:
  void PlayTone(int, int) override {}
};

class TNoPresenter : public IReportPresenter {
 public:
  void Preview(const TPreparedReport&, const TReportShowOptions&,
               const std::function<void(const TReportPrintResult&)>&) override {}
  TReportPrintResult Print(const TPreparedReport&, const TReportShowOptions&) override { return {}; }
};

// The measures compared, per lead, with their tolerance.
struct TField {
  const char* Name;
  float TWaveMeasures::*Value;
  float Tolerance;
};
constexpr TField kFields[] = {
    {"LenP", &TWaveMeasures::LenP, kIntervalTolerance},     {"LenPQ", &TWaveMeasures::LenPQ, kIntervalTolerance},
    {"LenQRS", &TWaveMeasures::LenQRS, kIntervalTolerance}, {"LenQT", &TWaveMeasures::LenQT, kIntervalTolerance},
    {"AmplP", &TWaveMeasures::AmplP, kAmplTolerance},       {"AmplQ", &TWaveMeasures::AmplQ, kAmplTolerance},
    {"AmplR", &TWaveMeasures::AmplR, kAmplTolerance},       {"AmplS", &TWaveMeasures::AmplS, kAmplTolerance},
    {"AmplJ", &TWaveMeasures::AmplJ, kAmplTolerance},       {"AmplST", &TWaveMeasures::AmplST, kAmplTolerance},
    {"AmplT", &TWaveMeasures::AmplT, kAmplTolerance},
};

TFRD FrdOf(const IPhoto& photo) {
  TPhotoLock lock(*photo);
  return photo->GetFrd();
}

// Every lead of b measured as in a: the same waves found, the measures within their tolerances.
// The differences are listed as one table per comparison.
void ExpectSameMeasures(const TFRD& a, const TFRD& b, const std::string& what) {
  std::string differences;
  char line[160];
  for (int lead = 0; lead < kLeadCount12; ++lead) {
    const TWavePoints& pa = a.Points[static_cast<size_t>(lead)];
    const TWavePoints& pb = b.Points[static_cast<size_t>(lead)];
    const TWaveMeasures& ma = a.Measures[static_cast<size_t>(lead)];
    const TWaveMeasures& mb = b.Measures[static_cast<size_t>(lead)];
    const char* name = kLeadNames12[static_cast<size_t>(lead)];
    if (pa.Flags != pb.Flags || (pa.TCenter > 0) != (pb.TCenter > 0)) {
      std::snprintf(line, sizeof line, "  %-4s waves %d%s against %d%s\n", name, pa.Flags, pa.TCenter > 0 ? "+P" : "",
                    pb.Flags, pb.TCenter > 0 ? "+P" : "");
      differences += line;
      continue;
    }
    for (const TField& f : kFields)
      if (std::fabs(ma.*f.Value - mb.*f.Value) > f.Tolerance) {
        std::snprintf(line, sizeof line, "  %-4s %-6s %8.3f against %8.3f\n", name, f.Name, static_cast<double>(ma.*f.Value),
                      static_cast<double>(mb.*f.Value));
        differences += line;
      }
  }
  if (std::abs(a.ChSS - b.ChSS) > 1) differences += "  heart rate " + std::to_string(a.ChSS) + " against " + std::to_string(b.ChSS) + "\n";
  EXPECT_TRUE(differences.empty()) << what << ":\n" << differences;
}

// The report's value of a measure of lead II, as printed.
std::optional<float> Printed(const TBaseReportDM& dm, const std::string& name) {
  const std::string v = dm.Variables.Value(name);
  char* end = nullptr;
  const float f = std::strtof(v.c_str(), &end);
  if (v.empty() || end == v.c_str()) return std::nullopt;
  return f;
}

class PathConsistencyTest : public testing::TDbTest {
 protected:
  void Serve(TLiveRun& run, int ms) { FServing.Serve(run, ms); }
  // The first position of the stored raw samples where all of lead I of the snapshot lies.
  static int32_t FindInStored(const TExamModel& stored, const TSmintV& first) {
    const int32_t n = stored.GetDataLength(), len = static_cast<int32_t>(first.size());
    for (int32_t p = 0; p + len <= n; ++p) {
      int32_t k = 0;
      while (k < len && stored.GetEcg(leadI, p + k) == first[static_cast<size_t>(k)]) ++k;
      if (k == len) return p;
    }
    return -1;
  }
  // What the command-line measurement gives for the stored raw samples pos..pos+len-1.
  static TFRD Measured(const TExamModel& stored, int32_t pos, int32_t len) {
    TSmintM raw(kLeadCount12, TSmintV(static_cast<size_t>(len)));
    for (int lead : kRecordedLeads12)
      for (int32_t k = 0; k < len; ++k) raw[static_cast<size_t>(lead)][static_cast<size_t>(k)] = stored.GetEcg(lead, pos + k);
    return MeasureFragment(raw, 0, len, nullptr).FRD;
  }
  testing::TLiveServing FServing;
  TNoPresenter FPresenter;
  testing::TReportPresenterScope FPresenterScope{&FPresenter};
};

TEST_F(PathConsistencyTest, OneRecordingMeasuresTheSameInEveryPath) {
  testing::TDevsim ecg({"serial", "--csv", testing::LudbRecording()});
  testing::TBicDevsim bic(2);
  FConfig->SetEcgSource(kEcgKindSerial);  // the recording, not the device's own test signal
  FConfig->SetEcgPortName(ecg.Path());
  const int32_t exam = testing::AddExam(1, 150);
  const int32_t program = testing::AddClassicProgram(902, {50}, 10);
  Db().GetFIBDatabase().DefaultTransaction().Commit();

  TExamModel model;
  TLiveRunParts parts = FServing.StressParts(bic.Path(), std::make_unique<TSilentSink>());
  IPhoto reference, print;
  TSmintM newest;
  TSmintV referenceLeadI;
  {
    TLiveRun run(model, std::move(parts));
    run.Init(exam, program);
    run.TestEcg();
    run.TestBic();
    run.Start();
    for (int waited = 0; run.ReferenceSecondsMissing() > 0 && waited < 40; ++waited) Serve(run, 500);
    Serve(run, 5000);
    // The live print (F4): the newest 15 s as the electrocardiograph gave them.
    ASSERT_TRUE(run.Storage().GetData(newest, 7500));
    print = TPhoto::Create();
    print->InitByReadEcg(newest);
    print->InitNature(model.GetGUIModel().GetNature());
    print->Calculate();
    // The reference of the ST alarms: the 15 s received last before the load.
    reference = run.TakeReference();
    ASSERT_NE(reference, nullptr);
    referenceLeadI = (*reference->GetData())[leadI];
    reference->Calculate();
    run.StartLoad(reference);
    Serve(run, 12000);
    run.Stop();
  }
  ASSERT_TRUE(print->IsCalculated());
  ASSERT_TRUE(reference->IsCalculated());

  const std::unique_ptr<TExamModel> stored = testing::OpenStoredExam(exam);
  stored->SureEcgLoaded(0, stored->GetDataLength() - 1);
  const int32_t len = static_cast<int32_t>(newest[leadI].size());
  const int32_t at = FindInStored(*stored, newest[leadI]);
  ASSERT_GE(at, 0) << "the printed samples are not stored";

  // The same 15 s: the live print, the viewer's snapshot of the stored examination, the
  // command-line measurement.
  const TFRD live = FrdOf(print);
  const IPhoto viewer = stored->CreatePhoto(at, len);
  ExpectSameMeasures(live, FrdOf(viewer), "the viewer's snapshot of the printed samples");
  ExpectSameMeasures(live, Measured(*stored, at, len), "kalvo-analyze measure of the printed samples");

  // The one-page report prints them, with QT and the QRS swing filled.
  TEcgReportArgs args;
  args.ExamId = exam;
  args.PacientId = stored->GetExam()->PacientId;
  args.StartPosition = at;
  args.Photo = viewer;
  TEcgReportDM report;
  report.Build(args);
  const TFRD viewerFrd = FrdOf(viewer);
  const TWaveMeasures& ii = viewerFrd.Measures[leadII];
  const std::pair<const char*, float> printed[] = {{"LEN_PQ", ii.LenPQ}, {"LEN_QRS", ii.LenQRS}, {"LEN_QT", ii.LenQT},
                                                    {"AMPL_R", ii.AmplR}, {"AMPL_T", ii.AmplT},   {"AMPL_ST", ii.AmplST},
                                                    {"AMPL_QRS", ii.AmplQRS}};
  for (const auto& [name, value] : printed) {
    const std::optional<float> v = Printed(report, name);
    ASSERT_TRUE(v.has_value()) << name << " printed as " << report.Variables.Value(name);
    EXPECT_NEAR(*v, value, 0.006f) << name;
    EXPECT_NE(*v, 0.0f) << name;
  }

  // The viewer's print from the first sample: the strip begins as the recording does, without a
  // step of the filter at its left edge.
  args.StartPosition = 0;
  args.Photo = stored->CreatePhoto(0, len);
  TEcgReportDM fromStart;
  fromStart.Build(args);
  testing::SaveScreenshot(fromStart.PreparedReport().PageImage(0, 8), "path_consistency_rest_report_from_start");

  // The stress report's baseline ("ЭКГ исх.", the rest just before the load) against the live
  // reference of the ST alarms, and against the command-line measurement of its own samples.
  stored->SureReportPhotosLoaded();
  const IPhoto& base = stored->GetReportPhotos().First();
  ASSERT_EQ(base->GetPower(), 0);
  // The stored rest ends with the reference's samples: the baseline is measured on them.
  EXPECT_EQ(base->GetEcgPosition(), FindInStored(*stored, referenceLeadI));
  EXPECT_EQ(base->GetDataLength(), static_cast<int32_t>(referenceLeadI.size()));
  EXPECT_EQ(stored->GetInitPhoto()->GetEcgPosition(), base->GetEcgPosition());
  ExpectSameMeasures(FrdOf(reference), FrdOf(base), "the stress report's baseline against the live reference");
  ExpectSameMeasures(FrdOf(base), Measured(*stored, base->GetEcgPosition(), base->GetDataLength()),
                     "kalvo-analyze measure of the baseline's samples");
}

}  // namespace
}  // namespace kv
