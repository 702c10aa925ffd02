#pragma once
// The plain objects the rest of the program exchanges with the database: an examination, an ECG
// record and a collection of them, a heart-rate trend, a stored report, a marker, and the two
// requests the background writer answers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kv_datetime.h"
#include "kv_exceptions.h"
#include "kv_types.h"

namespace kv {

// Anything the background writer can be handed: its class name goes to the log and to the
// "not supported" error.
class TEntityBase {
 public:
  virtual ~TEntityBase() = default;
  virtual const char* ClassName() const = 0;
};
using IEntity = std::unique_ptr<TEntityBase>;

// One examination with its patient and doctor.
class TEntityExam : public TEntityBase {
 public:
  explicit TEntityExam(int32_t id = -1) : Id(id) {}
  const char* ClassName() const override { return "TEntityExam"; }

  int32_t Id = -1;
  TDateTime DateCreate = 0;
  TDateTime PacientDateCreate = 0;
  int32_t PacientId = -1;
  std::string PacientName;
  std::string DateBirdth;
  bool IsFemail = false;
  bool NehbMode = false;
  std::string DoctorName;
  int32_t Height = 0, Weight = 0, PressureA = 0, PressureB = 0, SubMaxChSS = 0;
  std::string Address, Diagnose, Comment;
  bool IsSecond = false, IsUrgent = false, Locked = false;
  uint8_t EType = 0;  // 0 resting ECG, 1 stress test
  // Conclusion fields, one "name=value" line each.
  std::vector<std::string> Conclusion;

  // The values of the conclusion lines joined by CR LF; lines with an empty value add nothing.
  std::string GetHumanLikeConclusion() const;
};

// One stored ECG fragment.
class TEntityEcgData : public TEntityBase {
 public:
  TEntityEcgData() = default;
  // Takes the matrices over; a preview with samples gets its display conditioning and sets
  // BegTime from EndTime and the preview's length.
  TEntityEcgData(int32_t id, TSmintM ecg, TSmintM preview, TDateTime endTime, TDateTime begTime,
                 int32_t pressureB, int32_t pressureA, int32_t power, int32_t examId);
  const char* ClassName() const override { return "TEntityEcgData"; }

  int32_t Id = -1;  // -1: not stored yet
  int32_t ExamId = -1;
  int32_t Power = 0, PressureA = 0, PressureB = 0;
  TDateTime BegTime = 0, EndTime = 0;
  TSmintM Ecg;          // all leads (12, or 3 in Nehb mode), empty when not loaded
  TSmintM FilteredEcg;  // filled by the examination model, never stored
  TSmintM Preview;      // as many leads as Ecg, one of them with samples
  int32_t PreviewChannel = -1;
  int32_t SampleCount = 0;

  // The preview from lead 1 (II, or A in Nehb mode) of Ecg.
  void SurePreviewDataCreated();
};

// The ECG records of an examination in stored order, positions counted across them.
class TEntityEcgDataCollection {
 public:
  void Clear();
  void Add(std::unique_ptr<TEntityEcgData> item);
  int Count() const { return static_cast<int>(FItems.size()); }
  TEntityEcgData& GetItem(int i) const;
  // First record containing the time (spans as described with the positions), or -1.
  int IndexOf(TDateTime time) const;
  // The record holding an examination position, or -1.
  int IndexOfPosition(int64_t position) const;
  int64_t StartPosition(int i) const;
  TDateTime PosToTime(int64_t position) const;
  int64_t GetDataLength() const;

 private:
  std::vector<std::unique_ptr<TEntityEcgData>> FItems;
  mutable int64_t FDataLength = -1;
};

// The heart-rate trend of an examination.
class TEntityChSSPointArr : public TEntityBase {
 public:
  TEntityChSSPointArr(int32_t examId, TChSSPointArrOld points) : ExamId(examId), Points(std::move(points)) {}
  const char* ClassName() const override { return "TEntityChSSPointArr"; }
  int32_t ExamId;
  TChSSPointArrOld Points;
};

// A prepared report to store.
class TEntityReport : public TEntityBase {
 public:
  TEntityReport(int32_t pacientId, uint8_t etype, std::string data)
      : PacientId(pacientId), EType(etype), Data(std::move(data)) {}
  const char* ClassName() const override { return "TEntityReport"; }
  int32_t PacientId;
  uint8_t EType;
  std::string Data;  // the report engine's prepared pages
};

// A user mark set during a live examination.
class TMarker : public TEntityBase {
 public:
  TMarker() = default;
  TMarker(int32_t examId, int32_t category, TDateTime bTime, TDateTime eTime, std::string notes)
      : ExamId(examId), Category(category), BTime(bTime), ETime(eTime), Notes(std::move(notes)) {}
  const char* ClassName() const override { return "TMarker"; }
  int32_t ExamId = 0;
  int32_t Category = 0;
  TDateTime BTime = 0, ETime = 0;
  std::string Notes;
};

class TMarkers {
 public:
  void Clear() { FItems.clear(); }
  void Add(std::unique_ptr<TMarker> m) { FItems.push_back(std::move(m)); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TMarker& GetItem(int i) const { return *FItems.at(static_cast<size_t>(i)); }

 private:
  std::vector<std::unique_ptr<TMarker>> FItems;
};

// Requests the background writer answers.
class TEntityBaseCmd : public TEntityBase {};

class TCmdGetNextRUID : public TEntityBaseCmd {
 public:
  explicit TCmdGetNextRUID(int32_t ruid = 0) : FRuid(ruid) {}
  const char* ClassName() const override { return "TCmdGetNextRUID"; }
  // The report number, or -1 when none was drawn.
  int32_t GetRUID() const { return FRuid == 0 ? -1 : FRuid; }

 private:
  int32_t FRuid;
};

class TCmdGetExamData : public TEntityBaseCmd {
 public:
  explicit TCmdGetExamData(int32_t examId, std::unique_ptr<TEntityExam> exam = nullptr)
      : ExamId(examId), FExam(std::move(exam)) {}
  const char* ClassName() const override { return "TCmdGetExamData"; }
  int32_t ExamId;
  // The loaded examination (none when it does not exist).
  TEntityExam* GetExam() const { return FExam.get(); }
  std::unique_ptr<TEntityExam> TakeExam() { return std::move(FExam); }

 private:
  std::unique_ptr<TEntityExam> FExam;
};
using ICmd = std::unique_ptr<TEntityBaseCmd>;

// A request that failed or was not answered in time.
class TCmdException : public EKvException {
 public:
  using EKvException::EKvException;
  const char* ClassName() const noexcept override { return "TCmdException"; }
};

}  // namespace kv
