#pragma once
// Byte layouts of the blob columns that are not sample matrices (those are TSmintMatrix's):
// the conclusion text, the heart-rate record, the recognition record, the heart-rate trend and the
// rhythm disturbances. All numbers are little-endian; text is Windows-1251 in the bytes and UTF-8
// in the program.
//
// The streams are binary memory streams (std::stringstream and the like): readers measure what is
// left with tellg/seekg and never read past the end.
#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "kv_exceptions.h"
#include "kv_types.h"
#include "uChSSAnalyser.h"
#include "uRecognTypes.h"

namespace kv {

// A blob could not be read as its layout.
class EStreamError : public EKvException {
 public:
  using EKvException::EKvException;
  const char* ClassName() const noexcept override { return "EStreamError"; }
};

// The blob ended before a length it announces.
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Ошибка чтения из потока: данные оборваны") {}
  const char* ClassName() const noexcept override { return "EReadError"; }
};

// The blob ended before a field: a silent abort, the action that read it ends without a message.
class EBuffTooSmall : public EAbort {
 public:
  EBuffTooSmall() : EAbort("Ошибка анализа буфера - буфер оказался слишком мал для чтения данных") {}
  const char* ClassName() const noexcept override { return "EBuffTooSmall"; }
};

class TStreamHelper {
 public:
  // Conclusion: length (int32) and the comma text of the lines. A line holding a character of code
  // 0..32, a double quote or a comma is quoted with its quotes doubled; one empty line is written
  // as two double quotes, no lines as length 0.
  static void ToStream(const std::vector<std::string>& lines, std::ostream& stream);
  // Replaces lines with the lines of the comma text. EBuffTooSmall when the length is cut,
  // EReadError when the text is shorter than its length.
  static void FromStream(std::istream& stream, std::vector<std::string>& lines);

  // Integer array: count (int32), then the values (int32 each).
  static void ToStream(const TIntV& values, std::ostream& stream);
  // A count of 0 or less leaves values as they were. When the values are cut, values is emptied
  // and EBuffTooSmall raised.
  static void FromStream(std::istream& stream, TIntV& values);

  // Heart-rate record: version 1, the fixed fields (33 bytes in all), then RPos, RAmpl,
  // ComplexPos and AveragedPos as integer arrays.
  static void ToStream(const TChSSRec& rec, std::ostream& stream);
  // Reads into rec field by field. EStreamError for another version, EBuffTooSmall when cut.
  static void FromStream(std::istream& stream, TChSSRec& rec);

  // Heart-rate trend: 4 bytes per point (rate uint16, seconds int16), no header.
  static void ToStream(const TChSSPointArrOld& points, std::ostream& stream);
  // Replaces points with the whole points left in the stream (a remainder under 4 bytes is ignored).
  static void FromStream(std::istream& stream, TChSSPointArrOld& points);

  // Recognition record: the 2336 bytes of TFRD in field order; padding written as zero.
  static void ToStream(const TFRD& frd, std::ostream& stream);
  // Fills frd when exactly 2336 bytes are left; otherwise false and frd unchanged.
  static bool FromStream(std::istream& stream, TFRD& frd);

  // Reads count bytes into buffer; EBuffTooSmall (nothing read) when fewer are left.
  static void ReadWithCheck(std::istream& stream, void* buffer, std::size_t count);
};

// Tag that opens the rhythm-disturbance blob (36 ASCII bytes, no terminator).
inline constexpr const char* kRhythmsTag = "D0C5DEA4-AF4D-490D-BEAB-E7A123EC08A5";

// Rhythm disturbances: the tag, then 24 bytes per record (StartPos, EndPos, Time, 8 zero bytes).
// Writes at the stream's position; a fresh stream receives exactly the blob.
void ArrToStream(const TRhythmPointV& rhythms, std::ostream& stream);
// Reads the blob from the stream's start. False, with rhythms unchanged, when it is shorter than the
// tag or the records do not fill it exactly; the tag itself is not compared.
bool StreamToArr(std::istream& stream, TRhythmPointV& rhythms);

}  // namespace kv
