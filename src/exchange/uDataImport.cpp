/*
 * Stores a parsed exchange package in the database inside one transaction, and finds an
 * examination already stored from the same package. ExecuteAndReturnPacientId parses the whole
 * file and then calls Store. Store writes the patient (an existing one is reused when name, birth
 * date and sex match), then the examination, its records and its trend; each step needs the id
 * made by the step before. FindPresent matches on the patient, on a creation time within the
 * one-millisecond shift that StoreExam applies, and on the total sample count.
 */
#include "uDataImport.h"

#include "dmDoctors.h"
#include "dmEcgData.h"
#include "dmExam.h"
#include "dmPacients.h"
#include "kv_smintmatrix.h"

namespace kv {
namespace {

// The import's transaction: work pending before it is committed first, so that a rollback takes
// back exactly the import's writes; the end commits (retaining), an exception rolls back.
class TImportTransaction {
 public:
  TImportTransaction() : FTr(TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction()) {
    if (FTr.InTransaction())
      FTr.CommitRetaining();
    else
      FTr.StartTransaction();
  }
  ~TImportTransaction() {
    // FDone is still false whenever Store leaves before Commit, for example through an exception
    // from any of its steps.
    if (!FDone) FTr.RollbackRetainingQuietly();
  }
  TImportTransaction(const TImportTransaction&) = delete;
  TImportTransaction& operator=(const TImportTransaction&) = delete;
  void Commit() {
    FTr.CommitRetaining();
    FDone = true;
  }

 private:
  TFbTransaction& FTr;
  bool FDone = false;
};

int32_t StorePacient(const TImportPacient& p, bool& created) {
  TPacientsDM dm;
  const int32_t found = dm.GetPacienID(p.Name, p.DateBirdth, p.IsFemale);
  // -1 is the lookup's "not found". On a match the existing id is returned with created false, and
  // the package's patient fields are not applied.
  created = found == -1;
  if (found != -1) return found;
  dm.InitByID(-1);  // an empty list with the module's statements
  TDataSet& ds = dm.DS();
  ds.Append();
  ds.SetValue("DATE_CREATE", p.DateCreate);
  ds.SetValue("IS_FEMAIL", p.IsFemale);
  ds.SetValue("PACIENT_NAME", p.Name);
  ds.SetValue("DATE_BIRDTH", p.DateBirdth);
  ds.Post();
  return ds.Value("ID").AsInteger();
}

int32_t StoreExam(const TImportExam& e, int32_t pacientId) {
  int32_t doctorId = 0;
  {
    TDoctorDM doctors;
    doctorId = doctors.SureDocExists(e.DoctorName);
  }
  TExamDM dm;
  dm.InitByID(-1);
  TDataSet& ds = dm.DS();
  ds.Append();
  // One millisecond later than the original: the two never share a creation time.
  ds.SetValue("DATE_CREATE", e.DateCreate + 1.0 / kMSecsPerDay);
  ds.SetValue("ETYPE", static_cast<int>(e.EType));
  ds.SetValue("IS_SECOND", e.IsSecond);
  ds.SetValue("IS_URGENT", e.IsUrgent);
  ds.SetValue("LOCKED", e.Locked);
  ds.SetValue("NEHB_MODE", e.NehbMode);
  ds.SetValue("BENCH_NUM", 0);
  ds.SetValue("HEIGHT", e.Height);
  ds.SetValue("WEIGHT", e.Weight);
  ds.SetValue("PRESSURE_A", e.PressureA);
  ds.SetValue("PRESSURE_B", e.PressureB);
  ds.SetValue("SUB_MAX_CHSS", e.SubMaxChSS);
  ds.SetValue("ADDRESS", e.Address);
  ds.SetValue("DIAGNOSE", e.Diagnose);
  ds.SetValue("COMMENT", e.Comment);
  ds.SetValue("REF_DOCTOR", doctorId);
  ds.SetValue("REF_PACIENT", pacientId);
  // The conclusion is written into the new row before Post, together with the other fields.
  dm.UpdateConclusionBlobField(e.Conclusion);
  ds.Post();
  return ds.Value("ID").AsInteger();
}

void StoreRecord(const TImportRecord& r, int32_t examId) {
  TEcgDataDM dm;
  dm.InitByID(-1);
  TDataSet& ds = dm.DS();
  ds.Append();
  ds.SetValue("REF_EXAMEN", examId);
  ds.SetValue("POWER", r.Power);
  ds.SetValue("PRESSURE_A", r.PressureA);
  ds.SetValue("PRESSURE_B", r.PressureB);
  ds.SetValue("BEG_TIME", r.BegTime);
  ds.SetValue("END_TIME", r.EndTime);
  // ECG_BLOB is written for every record, even one without samples; the preview is built only when
  // the first lead has samples.
  dm.SaveMatrix(TSmintMatrix::Convert12ChannelsTo8(r.Ecg), "ECG_BLOB");
  if (!r.Ecg.empty() && !r.Ecg[0].empty()) {
    TEntityEcgData entity;
    entity.Ecg = r.Ecg;
    entity.SurePreviewDataCreated();
    dm.SaveMatrix(entity.Preview, "ECG_PREVIEW");
  }
  // An empty recognition block leaves RECOGN_DATA unset.
  if (!r.RecognData.empty()) dm.StreamToField("RECOGN_DATA", r.RecognData);
  ds.Post();
}

}  // namespace

int32_t TDataImport::Store(const TImportPackage& package, bool* pacientCreated) {
  TImportTransaction transaction;
  bool created = false;
  const int32_t pacientId = StorePacient(package.Pacient, created);
  const int32_t examId = StoreExam(package.Exam, pacientId);
  for (const TImportRecord& r : package.Records) StoreRecord(r, examId);
  if (!package.Trend.empty()) TExamDM::Update(TEntityChSSPointArr(examId, package.Trend));
  transaction.Commit();
  // The flag is set only after the commit, so a failed store leaves the caller's value untouched.
  if (pacientCreated) *pacientCreated = created;
  return pacientId;
}

int32_t TDataImport::FindPresent(const TImportPackage& package) {
  const int32_t pacientId =
      TPacientsDM().GetPacienID(package.Pacient.Name, package.Pacient.DateBirdth, package.Pacient.IsFemale);
  if (pacientId == -1) return -1;
  // The total counts the first lead of each record: records of 1000 and 2500 samples give 3500.
  // This is compared with the data length reported for the stored records.
  int64_t samples = 0;
  for (const TImportRecord& r : package.Records)
    if (!r.Ecg.empty()) samples += static_cast<int64_t>(r.Ecg[0].size());
  std::vector<int32_t> sameStart;
  {
    TExamDM dm;
    dm.InitForPacient(pacientId);
    TDataSet& ds = dm.DS();
    for (ds.First(); !ds.Eof(); ds.Next()) {
      // The stored time is kept to a tenth of a millisecond.
      const double ms = (ds.Value("DATE_CREATE").AsDouble() - package.Exam.DateCreate) * kMSecsPerDay;
      // A copy stored from this package lies at about +1 ms, and the original itself lies at 0.
      // The window from -0.5 to 1.5 ms takes in both despite the tenth-millisecond rounding:
      // +1.0001 ms passes, +2 ms does not.
      if (ms > -0.5 && ms < 1.5) sameStart.push_back(ds.Value("ID").AsInteger());
    }
  }
  // The first examination whose record length matches is returned; -1 when none does.
  for (const int32_t examId : sameStart) {
    TEntityEcgDataCollection records;
    TEcgDataDM::LoadExamLightEcgs(examId, records);
    if (records.GetDataLength() == samples) return examId;
  }
  return -1;
}

int32_t TDataImport::FindPresentExam(const std::string& zipFileName) {
  // The file is read under the same Limits as an import, so a file that the import would refuse is
  // refused here too.
  return FindPresent(ParsePackage(ReadPackageFile(zipFileName, Limits), zipFileName));
}

int32_t TDataImport::ExecuteAndReturnPacientId(const std::string& zipFileName) {
  // Everything is read and checked before the database is touched.
  const TImportPackage package = ParsePackage(ReadPackageFile(zipFileName, Limits), zipFileName);
  return Store(package, &PacientCreated);
}

}  // namespace kv
