#pragma once
// The exchange package of one examination: its entries as bytes, the ZIP container around them,
// and the reading of the entries into the values an import stores.
//
// A package comes from outside. Reading it never writes to disk: the known entries are inflated
// into memory with a bound on every entry and on the whole, and an entry whose name could reach
// outside a folder (absolute, drive, "..", back-slash) or that is a symbolic link refuses the
// package. Every failure is an EExchangeError whose message names the package file, the entry and,
// for text entries, the line.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kv_datetime.h"
#include "kv_exceptions.h"
#include "kv_types.h"

namespace kv {

class EExchangeError : public EKvException {
 public:
  using EKvException::EKvException;
  const char* ClassName() const noexcept override { return "EExchangeError"; }
};

// Entry names of the package.
namespace pkg {
inline constexpr const char* kInfo = "info.txt";
inline constexpr const char* kPacient = "pacient.txt";
inline constexpr const char* kExamen = "examen.txt";
inline constexpr const char* kConclusion = "conclusion.txt";
inline constexpr const char* kDataInfo = "data.info.csv";
inline constexpr const char* kData = "data.csv";
inline constexpr const char* kHeartRate = "heart_rate.csv";
// "frdata.<n>.bin"
std::string FrDataName(int recordIndex);
inline constexpr std::size_t kFrDataSize = 2336;
// The text entries joined by zero bytes in this order make the plain-text input of the fuzz target.
inline constexpr const char* kFuzzEntryOrder[] = {kPacient, kExamen, kConclusion, kDataInfo, kData, kHeartRate,
                                                  "frdata.0.bin"};
}  // namespace pkg

// Entry name -> content (code page 1251 text or raw bytes).
using TPackageEntries = std::map<std::string, std::string>;

struct TPackageLimits {
  // Inflated bytes of one entry and of all entries read together.
  uint64_t MaxEntryBytes = 512ull << 20;
  uint64_t MaxTotalBytes = 1024ull << 20;
  // Entries listed in the archive's directory.
  int64_t MaxEntries = 100000;
};

// ---- the container ----

// Writes the entries as a ZIP file (deflate, level 6), replacing a file of that name only once the
// new one is complete.
void WritePackageFile(const std::string& zipFileName, const TPackageEntries& entries);
// The known entries of a ZIP file or of ZIP bytes; packageName is used in the messages.
TPackageEntries ReadPackageFile(const std::string& zipFileName, const TPackageLimits& limits = {});
TPackageEntries ReadPackageBytes(const void* data, std::size_t size, const std::string& packageName,
                                 const TPackageLimits& limits = {});
// True when an entry name stays inside the folder it is unpacked into.
bool IsSafeEntryName(std::string_view name);

// ---- text formats ----

// "yyyy-mm-ddThh:nn:ss.zzz"
std::string FormatPackageDate(TDateTime value);
// The inverse; false when the text is not such a date-time (a blank instead of "T" is accepted).
bool DateStrToDate(std::string_view text, TDateTime& value);
// key=value lines (CR LF) of UTF-8 values converted to code page 1251; empty values are left out,
// line breaks inside a value are written as CR LF.
std::string FormatKeyValues(const std::vector<std::pair<std::string, std::string>>& pairs);
// The conclusion lines as one comma text (code page 1251) and back.
std::string ConclusionToCommaText(const std::vector<std::string>& lines);
std::vector<std::string> CommaTextToConclusion(const std::string& text);

// ---- what an import stores ----

struct TImportPacient {
  std::string Name;  // trimmed
  std::string DateBirdth;
  bool IsFemale = false;
  TDateTime DateCreate = 0;
};

struct TImportExam {
  TDateTime DateCreate = 0;  // as written in the package
  bool IsSecond = false, IsUrgent = false, Locked = false, NehbMode = false;
  uint8_t EType = 0;
  int32_t Height = 0, Weight = 0, PressureA = 0, PressureB = 0, SubMaxChSS = 0;
  std::string Address, Diagnose, Comment, DoctorName;
  std::vector<std::string> Conclusion;
};

struct TImportRecord {
  int32_t Power = 0, PressureA = 0, PressureB = 0;
  TDateTime BegTime = 0, EndTime = 0;
  TSmintM Ecg;             // 12 leads (computed ones filled) or 3 Nehb leads
  std::string RecognData;  // exactly pkg::kFrDataSize bytes, or empty
};

struct TImportPackage {
  TImportPacient Pacient;
  TImportExam Exam;
  std::vector<TImportRecord> Records;
  TChSSPointArrOld Trend;
};

// Reads and checks every entry; nothing is stored. EExchangeError names the entry and line.
TImportPackage ParsePackage(const TPackageEntries& entries, const std::string& packageName);

}  // namespace kv
