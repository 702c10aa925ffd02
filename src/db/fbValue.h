#pragma once
// Values travelling between the program and the server: statement parameters, row columns.
// Text is UTF-8 in the program and Windows-1251 on the server (the connection transfers bytes
// unchanged); the conversion happens here, when a message buffer is filled or read.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fbClient.h"

namespace kv {

// Raw blob content (not converted in any way). A blob fetched by a dataset carries the server's
// identifier and is read only when asked for (Loaded false until then); a new content has no
// identifier, so it is written as a new blob when posted.
struct TBlobData {
  std::string Bytes;
  bool HasId = false;
  ISC_QUAD Id{};
  bool Loaded = true;
};

// One value: null, integer, real (also date-times: days from 30.12.1899), text or blob bytes.
class TDbValue {
 public:
  TDbValue() = default;
  TDbValue(std::nullptr_t) {}
  TDbValue(int v) : FV(static_cast<int64_t>(v)) {}
  TDbValue(int64_t v) : FV(v) {}
  TDbValue(bool v) : FV(static_cast<int64_t>(v ? 1 : 0)) {}
  TDbValue(double v) : FV(v) {}
  TDbValue(const char* v) : FV(std::string(v)) {}
  TDbValue(std::string v) : FV(std::move(v)) {}
  TDbValue(TBlobData v) : FV(std::move(v)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(FV); }
  bool IsInteger() const { return std::holds_alternative<int64_t>(FV); }
  bool IsReal() const { return std::holds_alternative<double>(FV); }
  bool IsText() const { return std::holds_alternative<std::string>(FV); }
  bool IsBlob() const { return std::holds_alternative<TBlobData>(FV); }

  // Conversions; null gives 0 or empty. Reals become integers by rounding to nearest (identifiers
  // are whole numbers held in DOUBLE PRECISION); text is parsed and raises EConvertError when it is
  // not a number.
  int64_t AsInt64() const;
  int32_t AsInteger() const { return static_cast<int32_t>(AsInt64()); }
  double AsDouble() const;
  // Booleans are SMALLINT columns, true only for exactly 1.
  bool AsBoolean() const { return !IsNull() && AsInt64() == 1; }
  std::string AsString() const;
  // Blob bytes; text gives its bytes in Windows-1251.
  std::string AsBytes() const;
  const TBlobData* Blob() const { return std::get_if<TBlobData>(&FV); }
  TBlobData* Blob() { return std::get_if<TBlobData>(&FV); }

  bool operator==(const TDbValue& other) const;

 private:
  std::variant<std::monostate, int64_t, double, std::string, TBlobData> FV;
};

using TDbValues = std::vector<TDbValue>;

// Column (or parameter) description.
struct TDbColumn {
  std::string Name;   // alias as the select names it, upper case
  unsigned Type = 0;  // SQL_* type without the null bit
  int SubType = 0;
  int Scale = 0;
  unsigned Length = 0;
  unsigned CharSet = 0;
  unsigned Offset = 0;
  unsigned NullOffset = 0;
  bool IsDate() const;
  bool IsBlob() const;
};

namespace fb {

std::vector<TDbColumn> DescribeColumns(Firebird::IMessageMetadata* meta);

// Fills a message buffer from values (one per column, in order). Blob values are written as new
// blobs on the given attachment and transaction. A text longer than its column raises EKvDatabase.
void EncodeMessage(const std::vector<TDbColumn>& columns, const TDbValues& values,
                   std::vector<unsigned char>& buffer, Firebird::IAttachment* att,
                   Firebird::ITransaction* tra);

// Reads every column of a message buffer; blob columns are read whole, or only their identifiers
// with lazyBlobs.
TDbValues DecodeMessage(const std::vector<TDbColumn>& columns, const unsigned char* buffer,
                        Firebird::IAttachment* att, Firebird::ITransaction* tra, bool lazyBlobs = false);

std::string ReadBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, const ISC_QUAD& id);
ISC_QUAD WriteBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, const std::string& bytes);

}  // namespace fb
}  // namespace kv
