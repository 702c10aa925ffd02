/*
 * Builds exchange packages from the database. Each examination becomes a map of named text entries
 * (key-value texts for the institution, patient and examination, the conclusion, two CSV tables of
 * its ECG records, one recognition block per record and the heart-rate trend), which is then
 * handed to WritePackageFile. ExportAllTo first collects every examination id. For each id it
 * derives a file name not used earlier in the run and calls Execute, so a bulk export writes each
 * package the same way a single export does.
 */
#include "uDataExport.h"

#include <filesystem>
#include <set>
#include <memory>

#include "dmEcgData.h"
#include "dmExam.h"
#include "kv_config.h"
#include "kv_exceptions.h"
#include "kv_format.h"
#include "kv_strutils.h"
#include "uExchangePackage.h"

namespace kv {
namespace {

// Booleans go into the packages as the digits 1 and 0.
std::string Flag(bool value) { return value ? "1" : "0"; }


}  // namespace

TDataExport::TDataExport() {
  // Without a configuration, Hospital stays empty and the HOSPITAL value is written empty.
  if (gKVConfig != nullptr) Hospital = gKVConfig->GetOwner();
}

std::string TDataExport::GetRecommendedFileName(int32_t examId) {
  const std::unique_ptr<TEntityExam> exam = TExamDM::Load(examId);
  if (!exam) throw EExchangeError("Обследование " + std::to_string(examId) + " не найдено");
  std::string name(Trim(exam->PacientName));
  for (char& c : name) {
    // Each byte is tested on its own. The cast to unsigned char keeps UTF-8 bytes (128 and above)
    // from counting as control codes below 32, so Cyrillic names pass unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  const TDateParts d = DecodeDate(exam->DateCreate);
  const TTimeParts t = DecodeTime(exam->DateCreate);
  return name + Format(" %04d%02d%02d-%02d%02d%02d.zip", d.Year, d.Month, d.Day, t.Hour, t.Min, t.Sec);
}

void TDataExport::Execute(int32_t examId, const std::string& zipFileName) {
  const std::unique_ptr<TEntityExam> exam = TExamDM::Load(examId);
  if (!exam) throw EExchangeError("Обследование " + std::to_string(examId) + " не найдено");
  TPackageEntries entries;
  entries[pkg::kInfo] = FormatKeyValues({{"HOSPITAL", Hospital}});
  entries[pkg::kPacient] = FormatKeyValues({{"ID", std::to_string(exam->PacientId)},
                                            {"DATE_CREATE", FormatPackageDate(exam->PacientDateCreate)},
                                            {"NAME", std::string(Trim(exam->PacientName))},
                                            {"IS_FEMALE", Flag(exam->IsFemail)},
                                            {"DATE_BIRTH", exam->DateBirdth}});
  entries[pkg::kExamen] = FormatKeyValues({{"ID", std::to_string(exam->Id)},
                                           {"DATE_CREATE", FormatPackageDate(exam->DateCreate)},
                                           {"IS_SECOND", Flag(exam->IsSecond)},
                                           {"IS_URGENT", Flag(exam->IsUrgent)},
                                           {"IS_LOCKED", Flag(exam->Locked)},
                                           {"ETYPE", std::to_string(exam->EType)},
                                           {"IS_NEHB_MODE", Flag(exam->NehbMode)},
                                           {"HEIGHT", std::to_string(exam->Height)},
                                           {"WEIGHT", std::to_string(exam->Weight)},
                                           {"PRESSURE_A", std::to_string(exam->PressureA)},
                                           {"PRESSURE_B", std::to_string(exam->PressureB)},
                                           {"SUB_MAX_CHSS", std::to_string(exam->SubMaxChSS)},
                                           {"ADDRESS", exam->Address},
                                           {"DIAGNOSE", exam->Diagnose},
                                           {"COMMENT", exam->Comment},
                                           {"DOCTOR_NAME", exam->DoctorName}});
  entries[pkg::kConclusion] = ConclusionToCommaText(exam->Conclusion);

  TEntityEcgDataCollection ecgs;
  if (TEcgDataDM::LoadExamLightEcgs(examId, ecgs)) {
    // Nehb records hold 3 leads and the others 12. A twelve-lead row takes columns 0, 2 and 6..11,
    // the leads the header names; the other four columns are not written.
    const size_t leads = exam->NehbMode ? 3 : 12;
    std::string info = "Id;Power;BTime;ETime;PressureA;PressureB;DataLength\r\n";
    std::string data = exam->NehbMode ? "Id;D;A;I\r\n" : "Id;I;III;V1;V2;V3;V4;V5;V6\r\n";
    // id counts only the records that are written, so it runs 0, 1, 2 without gaps even when a
    // record is skipped. It ties the data.csv rows and the data.info.csv line to that record's
    // recognition entry.
    int id = 0;
    for (int i = 0; i < ecgs.Count(); ++i) {
      const TEntityEcgData& rec = ecgs.GetItem(i);
      TSmintM ecg;
      // A record whose samples are missing or of another lead scheme is left out whole, so that
      // the rows of data.csv always match the lengths listed in data.info.csv.
      if (!TEcgDataDM::Load(rec.Id, ecg) || ecg.size() != leads) continue;
      const size_t n = ecg[0].size();
      // Unequal leads also skip the record, because each row needs a sample from every lead:
      // lengths 500 and 499 would leave the last row one value short.
      bool even = true;
      for (const TSmintV& lead : ecg) even = even && lead.size() == n;
      if (!even) continue;
      info += Format("%d;%d;%s;%s;%d;%d;%d\r\n", id, rec.Power, FormatPackageDate(rec.BegTime).c_str(),
                   FormatPackageDate(rec.EndTime).c_str(), rec.PressureA, rec.PressureB, static_cast<int>(n));
      for (size_t s = 0; s < n; ++s) {
        if (exam->NehbMode)
          data += Format("%d;%d;%d;%d\r\n", id, ecg[0][s], ecg[1][s], ecg[2][s]);
        else
          data += Format("%d;%d;%d;%d;%d;%d;%d;%d;%d\r\n", id, ecg[0][s], ecg[2][s], ecg[6][s], ecg[7][s], ecg[8][s],
                       ecg[9][s], ecg[10][s], ecg[11][s]);
      }
      const auto frd = TBaseDSetDM::ReadBlob<TEcgDataDM>(rec.Id, "RECOGN_DATA");
      // Recognition data of any other size is left out, but the record's samples are still
      // exported.
      if (frd && frd->size() == pkg::kFrDataSize) entries[pkg::FrDataName(id)] = *frd;
      ++id;
    }
    entries[pkg::kDataInfo] = std::move(info);
    entries[pkg::kData] = std::move(data);
  }

  const TChSSPointArrOld trend = TExamDM::ReadChSSTrend(examId);
  // An examination without trend points gets no heart-rate entry at all.
  if (!trend.empty()) {
    std::string text = "Time(Sec);HR\r\n";
    for (const TChSSPointOld& p : trend) text += Format("%d;%d\r\n", p.GetSec(), p.GetChSS());
    entries[pkg::kHeartRate] = std::move(text);
  }
  WritePackageFile(zipFileName, entries);
}

int TDataExport::ExportAll(const std::string& folder, const TProgress& progress) {
  return TDataExport().ExportAllTo(folder, progress);
}

int TDataExport::ExportAllTo(const std::string& folder, const TProgress& progress, const std::atomic<bool>* cancel) {
  TExamDM dm;
  dm.Editable = false;
  // A failed query returns 0, the same as an empty database, and writes nothing.
  if (!dm.InitForAll()) return 0;
  std::vector<int32_t> ids;
  // The ids are collected first, so n is known for the progress calls before the first package is
  // written.
  for (dm.DS().First(); !dm.DS().Eof(); dm.DS().Next()) ids.push_back(dm.DS().Value("ID").AsInteger());
  const int n = static_cast<int>(ids.size());
  std::set<std::string> written;
  for (int k = 1; k <= n; ++k) {
    // The check comes before each package, so a cancel never interrupts one half-way. A cancel set
    // before the call writes nothing.
    if (cancel != nullptr && *cancel) throw EAbort();
    if (progress) progress(k, n);
    const int32_t id = ids[static_cast<size_t>(k - 1)];
    // Two examinations of one patient in the same second get the same recommended name: the
    // later one gets a number rather than replacing the package just written.
    const std::filesystem::path base = std::filesystem::path(folder) / GetRecommendedFileName(id);
    std::filesystem::path target = base;
    // Only names written in this run are compared, so an older file of the same name in folder is
    // replaced. With "A.zip" and "A (2).zip" already taken, the loop tries "A (2).zip" and then
    // settles on "A (3).zip".
    for (int copy = 2; written.count(target.string()) != 0; ++copy)
      target = base.parent_path() / (base.stem().string() + " (" + std::to_string(copy) + ")" + base.extension().string());
    written.insert(target.string());
    Execute(id, target.string());
  }
  return n;
}

}  // namespace kv
