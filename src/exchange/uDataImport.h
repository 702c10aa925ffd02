#pragma once
// Reads an exchange package into the database of this thread's connection.
//
// The package is read and checked whole before the database is touched; then the patient (unless
// one with the same name, birth date and sex exists), a new examination, its ECG records with their
// recognition data and its heart-rate trend are written in one transaction, committed at the end
// and rolled back on any failure, so a refused package leaves the database as it was. The data
// modules' class-level appends commit on their own; the import therefore writes through the
// modules' datasets and commits once itself.
#include <cstdint>
#include <string>

#include "uExchangePackage.h"

namespace kv {

class TDataImport {
 public:
  // Imports one package; the id of the patient it used or created.
  int32_t ExecuteAndReturnPacientId(const std::string& zipFileName);
  // The examination of this database that the package holds already, or -1 (see FindPresent).
  int32_t FindPresentExam(const std::string& zipFileName);
  // Bounds on what a package may unpack to.
  TPackageLimits Limits;
  // The last ExecuteAndReturnPacientId created its patient (none with the same name, birth date
  // and sex was there).
  bool PacientCreated = false;

  // Stores an already read package; the patient's id. pacientCreated, when given, tells whether
  // the patient was created.
  static int32_t Store(const TImportPackage& package, bool* pacientCreated = nullptr);
  // An examination of this database that the package holds already: the same patient (name, birth
  // date and sex), the same creation time (the package's, or the millisecond after it that an
  // import gives) and as many ECG samples in all. Its id, or -1.
  static int32_t FindPresent(const TImportPackage& package);
};

}  // namespace kv
