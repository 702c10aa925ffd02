// kalvo-analyze exam: a stored examination read through the examination model.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "fbClient.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_exceptions.h"
#include "kv_utils.h"
#include "uExamModel.h"

namespace {

// Time values in the model are fractions of a day, and this factor turns them into seconds.
constexpr double kSecPerDay = 86400.0;

// Returns exit status 1, used for failures after the command line has been accepted; command-line
// errors return 2.
int Fail(const std::string& message) {
  std::fprintf(stderr, "kalvo-analyze: %s\n", message.c_str());
  return 1;
}

// Expects a model that has already been through Init. The photo and rhythm lists are loaded on
// demand, so each Sure…Loaded call must come before the matching Get.
void Print(kv::TExamModel& model) {
  const kv::TEntityExam& exam = *model.GetExam();
  const kv::TEntityEcgDataCollection& records = model.GetEcgData();
  std::printf("# exam %d: %s, %s leads, %d records, %d samples\n", exam.Id,
              exam.EType == 1 ? "stress test" : "resting ECG", exam.NehbMode ? "Nehb" : "12", records.Count(),
              model.GetDataLength());
  std::printf("# records: index id start samples power systolic diastolic\n");
  for (int i = 0; i < records.Count(); ++i) {
    const kv::TEntityEcgData& r = records.GetItem(i);
    std::printf("record %d %d %d %d %d %d %d\n", i, r.Id, model.RecordStart(i), r.SampleCount, r.Power, r.PressureA,
                r.PressureB);
  }
  // The nature supplies the lead count and lead names used for the per-lead values on each stage
  // line.
  const kv::TEcgNature nature = model.GetGUIModel().GetNature();
  model.SureReportPhotosLoaded();
  std::printf("# stages: index start power heart-rate, then ST J of every lead (0.1 mV)\n");
  int index = 0;
  for (const kv::IPhoto& photo : model.GetReportPhotos()) {
    std::printf("stage %d %d %d %d", index++, photo->GetEcgPosition(), photo->GetPower(), photo->GetFrdChSS());
    for (int lead = 0; lead < nature.LeadCount; ++lead)
      std::printf(" %s=%.1f", nature.LeadNames[static_cast<size_t>(lead)].c_str(),
                  static_cast<double>(photo->GetSTProperty(nullptr, lead).StJ));
    std::printf("\n");
  }
  model.SureRhythmsLoaded();
  const kv::TRhythmPointV rhythms = model.GetRhythms();
  std::printf("# rhythm disturbances: %zu (start end seconds-from-load)\n", rhythms.size());
  for (const kv::TRhythmPoint& p : rhythms) std::printf("rhythm %d %d %.3f\n", p.StartPos, p.EndPos, p.Time * kSecPerDay);
}

}  // namespace

// exam --db LOCATION ID
int RunExam(const std::vector<std::string>& args) {
  std::string location;
  std::string idText;
  // args[0] is "exam" itself, so scanning starts at 1. The first plain argument is taken as the
  // ID, and a second one is rejected.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--db") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "kalvo-analyze: option '--db' needs a value\n");
        return 2;
      }
      location = args[++i];
    } else if (idText.empty()) {
      idText = args[i];
    } else {
      std::fprintf(stderr, "kalvo-analyze: 'exam' takes one examination ID\n");
      return 2;
    }
  }
  int id = 0;
  size_t used = 0;
  try {
    // stoi throws on text with no leading number and on values outside int. Resetting used to 0
    // makes the check below reject both cases. It also rejects trailing characters ("12x" stops at
    // 2 of 3), an empty ID and negative IDs.
    id = std::stoi(idText, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (location.empty() || idText.empty() || used != idText.size() || id < 0) {
    std::fprintf(stderr, "kalvo-analyze: usage: kalvo-analyze exam --db LOCATION ID\n");
    return 2;
  }
  int rc = 0;
  // The workstation's settings beside the program (filters, blob compression); defaults without them.
  kv::TKVConfig config;
  // The global points at a local object, so it is cleared before returning, after the connection
  // is gone.
  kv::gKVConfig = &config;
  try {
    // The thread connection must be connected before Init reads the examination through it.
    kv::TKvDb& db = kv::TKvDb::CreateThreadConn();
    db.ConnString().SetSerializedConnString("Location=" + location);
    db.Connect();
    kv::TExamModel model;
    model.SetIsLive(false);
    model.Init(id);
    Print(model);
  } catch (const std::exception& e) {
    rc = Fail(e.what());
  }
  // A connection is destroyed only if CreateThreadConn got far enough to make one. Shutdown then
  // runs on both the success and the error path.
  if (kv::TKvDb::SearchThreadConn(false) != nullptr) kv::TKvDb::DestroyThreadConn();
  kv::fb::Shutdown();
  kv::gKVConfig = nullptr;
  return rc;
}
