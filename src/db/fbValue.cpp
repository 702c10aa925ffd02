/*
 * Converts between TDbValue and the fixed-layout message buffers that the client library uses for
 * parameters and rows. TDbValue is a variant of null, integer, real, text and blob.
 * DescribeColumns turns message metadata into TDbColumn records holding each field's type, scale,
 * length and byte offsets. EncodeMessage and DecodeMessage walk those records, writing or reading
 * each field and its 16-bit null indicator at the recorded offsets. Scaled numerics travel as
 * integers times a power of ten, text is converted between UTF-8 and Windows-1251, and blobs are
 * streamed in 32 KB segments through ReadBlob and WriteBlob.
 */
#include "fbValue.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "kv_cp1251.h"
#include "kv_datetime.h"
#include "kv_strutils.h"

namespace kv {

int64_t TDbValue::AsInt64() const {
  if (const auto* i = std::get_if<int64_t>(&FV)) return *i;
  // llround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
  if (const auto* d = std::get_if<double>(&FV)) return static_cast<int64_t>(std::llround(*d));
  if (const auto* s = std::get_if<std::string>(&FV)) {
    const std::string t(Trim(*s));
    int64_t v = 0;
    // The whole trimmed text must be consumed: " 42 " parses, while "42abc" or "4 2" throws.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
      throw EConvertError("Значение '" + *s + "' не является целым числом");
    return v;
  }
  // Blobs and null both fall through to 0.
  return 0;
}

double TDbValue::AsDouble() const {
  if (const auto* i = std::get_if<int64_t>(&FV)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&FV)) return *d;
  if (const auto* s = std::get_if<std::string>(&FV)) {
    const std::string t(Trim(*s));
    double v = 0;
    // Only a dot separates decimals: "1.5" parses, "1,5" throws.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
      throw EConvertError("Значение '" + *s + "' не является числом");
    return v;
  }
  return 0;
}

std::string TDbValue::AsString() const {
  if (const auto* i = std::get_if<int64_t>(&FV)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&FV)) {
    // Whole reals below 1e15 print without a fraction, so 3.0 gives "3" while 2.5 goes to
    // to_chars.
    if (*d == std::floor(*d) && std::fabs(*d) < 1e15) return std::to_string(static_cast<int64_t>(*d));
    char buf[32];
    // to_chars writes the shortest text that reads back as the same double.
    const auto r = std::to_chars(buf, buf + sizeof(buf), *d);
    return std::string(buf, r.ptr);
  }
  if (const auto* s = std::get_if<std::string>(&FV)) return *s;
  // Blob bytes are taken as Windows-1251 text.
  if (const auto* b = std::get_if<TBlobData>(&FV)) return Cp1251ToUtf8(b->Bytes);
  return {};
}

std::string TDbValue::AsBytes() const {
  if (const auto* b = std::get_if<TBlobData>(&FV)) {
    // A lazily fetched blob holds only its identifier, and returning its empty Bytes would pass
    // missing content off as empty.
    if (!b->Loaded) throw EKvDatabase("Blob content was not read");
    return b->Bytes;
  }
  if (IsNull()) return {};
  // Numbers go through AsString, so 12 becomes the bytes "12".
  return Utf8ToCp1251(AsString());
}

bool TDbValue::operator==(const TDbValue& other) const {
  if (FV.index() == other.FV.index()) {
    // Blobs compare by content, so an unread lazy blob throws here.
    if (IsBlob()) return AsBytes() == other.AsBytes();
    if (IsInteger()) return std::get<int64_t>(FV) == std::get<int64_t>(other.FV);
    if (IsReal()) return std::get<double>(FV) == std::get<double>(other.FV);
    if (IsText()) return std::get<std::string>(FV) == std::get<std::string>(other.FV);
    return true;  // both null
  }
  // An integer and a real compare numerically (2 equals 2.0), but text never equals a number, not
  // even "2".
  if ((IsInteger() || IsReal()) && (other.IsInteger() || other.IsReal()))
    return AsDouble() == other.AsDouble();
  return false;
}

bool TDbColumn::IsDate() const { return Type == SQL_TIMESTAMP || Type == SQL_TYPE_DATE; }
bool TDbColumn::IsBlob() const { return Type == SQL_BLOB; }

namespace fb {
namespace {

// Multiplies by 10 n times; n of 0 or less gives 1.
int64_t Pow10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

template <typename T>
void Put(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

template <typename T>
T Get(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// An exact integer for a scaled column: the value times 10^-scale.
int64_t Scaled(const TDbValue& v, int scale) {
  // Scale 0 or above stores the value unchanged.
  if (scale >= 0) return v.AsInt64();
  // With scale -2, integer 5 is stored as 500 and real 12.34 as llround(1234.0) = 1234.
  if (v.IsInteger()) return v.AsInt64() * Pow10(-scale);
  return static_cast<int64_t>(std::llround(v.AsDouble() * static_cast<double>(Pow10(-scale))));
}

void EncodeOne(const TDbColumn& c, const TDbValue& v, unsigned char* msg,
               Firebird::IAttachment* att, Firebird::ITransaction* tra) {
  // The 16-bit indicator sits at its own offset: -1 marks null and leaves the data slot untouched,
  // 0 marks a value.
  auto* null = reinterpret_cast<int16_t*>(msg + c.NullOffset);
  if (v.IsNull()) {
    *null = -1;
    return;
  }
  *null = 0;
  unsigned char* p = msg + c.Offset;
  switch (c.Type) {
    case SQL_SHORT: Put<int16_t>(p, static_cast<int16_t>(Scaled(v, c.Scale))); break;
    case SQL_LONG: Put<int32_t>(p, static_cast<int32_t>(Scaled(v, c.Scale))); break;
    case SQL_INT64: Put<int64_t>(p, Scaled(v, c.Scale)); break;
    case SQL_FLOAT: Put<float>(p, static_cast<float>(v.AsDouble())); break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: Put<double>(p, v.AsDouble()); break;
    // Any non-zero integer is stored as true.
    case SQL_BOOLEAN: *p = v.AsInt64() != 0 ? 1 : 0; break;
    case SQL_TIMESTAMP: {
      int32_t d;
      uint32_t t;
      // Dates travel as the day-count real; ToIscTimestamp splits it into a day number and a time
      // of day, and DATE and TIME columns keep only their half.
      ToIscTimestamp(v.AsDouble(), d, t);
      Put<int32_t>(p, d);
      Put<uint32_t>(p + 4, t);
      break;
    }
    case SQL_TYPE_DATE: {
      int32_t d;
      uint32_t t;
      ToIscTimestamp(v.AsDouble(), d, t);
      Put<int32_t>(p, d);
      break;
    }
    case SQL_TYPE_TIME: {
      int32_t d;
      uint32_t t;
      ToIscTimestamp(v.AsDouble(), d, t);
      Put<uint32_t>(p, t);
      break;
    }
    case SQL_TEXT:
    case SQL_VARYING: {
      const std::string bytes = v.AsBytes();
      // Length counts bytes, so the check uses converted bytes: ten Cyrillic letters are 10 bytes
      // in Windows-1251 though 20 in UTF-8.
      if (bytes.size() > c.Length)
        throw EKvDatabase("Значение параметра " + (c.Name.empty() ? std::string("?") : c.Name) +
                          " длиннее поля (" + std::to_string(bytes.size()) + " > " +
                          std::to_string(c.Length) + " байт)",
                          isc_string_truncation);  // what the server would answer
      // VARYING stores a two-byte length before the bytes, while TEXT is padded with spaces to its
      // full length.
      if (c.Type == SQL_VARYING) {
        Put<uint16_t>(p, static_cast<uint16_t>(bytes.size()));
        std::memcpy(p + 2, bytes.data(), bytes.size());
      } else {
        std::memset(p, ' ', c.Length);
        std::memcpy(p, bytes.data(), bytes.size());
      }
      break;
    }
    case SQL_BLOB: {
      // An unchanged blob travels by its identifier; any other content becomes a new blob.
      const TBlobData* b = v.Blob();
      // WriteBlob runs in the statement's own transaction before the statement executes, so the
      // new identifier is the one bound as the parameter.
      Put<ISC_QUAD>(p, (b != nullptr && b->HasId) ? b->Id : WriteBlob(att, tra, v.AsBytes()));
      break;
    }
    default: throw EKvDatabase("Unsupported parameter type " + std::to_string(c.Type));
  }
}

TDbValue DecodeOne(const TDbColumn& c, const unsigned char* msg, Firebird::IAttachment* att,
                   Firebird::ITransaction* tra, bool lazyBlobs) {
  // Any non-zero indicator means null.
  if (Get<int16_t>(msg + c.NullOffset) != 0) return {};
  const unsigned char* p = msg + c.Offset;
  auto scaled = [&](int64_t raw) -> TDbValue {
    // Scaled columns decode to reals (raw 1234 at scale -2 gives 12.34); unscaled ones stay
    // integers.
    if (c.Scale >= 0) return raw;
    return static_cast<double>(raw) / static_cast<double>(Pow10(-c.Scale));
  };
  switch (c.Type) {
    case SQL_SHORT: return scaled(Get<int16_t>(p));
    case SQL_LONG: return scaled(Get<int32_t>(p));
    case SQL_INT64: return scaled(Get<int64_t>(p));
    case SQL_FLOAT: return static_cast<double>(Get<float>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return Get<double>(p);
    // Booleans come back as the integers 0 or 1.
    case SQL_BOOLEAN: return static_cast<int64_t>(*p != 0 ? 1 : 0);
    case SQL_TIMESTAMP: return FromIscTimestamp(Get<int32_t>(p), Get<uint32_t>(p + 4));
    case SQL_TYPE_DATE: return FromIscTimestamp(Get<int32_t>(p), 0);
    case SQL_TYPE_TIME: return FromIscTimestamp(15018, Get<uint32_t>(p));
    case SQL_TEXT: {
      // The full field length is read, so CHAR values keep their trailing pad spaces.
      std::string s(reinterpret_cast<const char*>(p), c.Length);
      return Cp1251ToUtf8(s);
    }
    case SQL_VARYING: {
      // The stored length is capped at the field length, so reading never passes the end of the
      // field.
      const uint16_t n = std::min<uint16_t>(Get<uint16_t>(p), static_cast<uint16_t>(c.Length));
      return Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(p + 2), n));
    }
    case SQL_BLOB: {
      TBlobData b;
      b.HasId = true;
      b.Id = Get<ISC_QUAD>(p);
      // With lazyBlobs, Bytes stays empty and Loaded false until something reads the blob by Id.
      b.Loaded = !lazyBlobs;
      if (b.Loaded) b.Bytes = ReadBlob(att, tra, b.Id);
      return b;
    }
    default: throw EKvDatabase("Unsupported column type " + std::to_string(c.Type));
  }
}

}  // namespace

std::vector<TDbColumn> DescribeColumns(Firebird::IMessageMetadata* meta) {
  std::vector<TDbColumn> cols;
  // No metadata means no columns.
  if (meta == nullptr) return cols;
  TStatus st;
  const unsigned n = meta->getCount(st.W());
  st.Check();
  cols.resize(n);
  for (unsigned i = 0; i < n; ++i) {
    TDbColumn& c = cols[i];
    const char* alias = meta->getAlias(st.W(), i);
    st.Check();
    c.Name = alias != nullptr ? alias : "";
    // The lowest type bit marks a nullable field; clearing it lets nullable and non-nullable
    // columns match the same SQL_* cases.
    c.Type = meta->getType(st.W(), i) & ~1u;
    c.SubType = meta->getSubType(st.W(), i);
    c.Scale = meta->getScale(st.W(), i);
    c.Length = meta->getLength(st.W(), i);
    c.CharSet = meta->getCharSet(st.W(), i);
    c.Offset = meta->getOffset(st.W(), i);
    c.NullOffset = meta->getNullOffset(st.W(), i);
    // All the getters for a column share one status, which is checked once.
    st.Check();
  }
  return cols;
}

void EncodeMessage(const std::vector<TDbColumn>& columns, const TDbValues& values,
                   std::vector<unsigned char>& buffer, Firebird::IAttachment* att,
                   Firebird::ITransaction* tra) {
  // The same count check as in TFbStatement::Execute, kept for other callers.
  if (values.size() != columns.size()) throw EKvDatabase("Parameters count not match!");
  for (size_t i = 0; i < columns.size(); ++i) EncodeOne(columns[i], values[i], buffer.data(), att, tra);
}

TDbValues DecodeMessage(const std::vector<TDbColumn>& columns, const unsigned char* buffer,
                        Firebird::IAttachment* att, Firebird::ITransaction* tra, bool lazyBlobs) {
  TDbValues row;
  row.reserve(columns.size());
  for (const TDbColumn& c : columns) row.push_back(DecodeOne(c, buffer, att, tra, lazyBlobs));
  return row;
}

std::string ReadBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, const ISC_QUAD& id) {
  TStatus st;
  ISC_QUAD bid = id;
  // openBlob takes a non-const identifier, so the id is copied to a local first.
  Firebird::IBlob* blob = att->openBlob(st.W(), tra, &bid, 0, nullptr);
  st.Check();
  std::string out;
  char chunk[32768];
  try {
    for (;;) {
      unsigned got = 0;
      const int rc = blob->getSegment(st.W(), sizeof(chunk), chunk, &got);
      st.Check();
      // Only RESULT_NO_DATA ends the loop; any other result, including a partial segment, has its
      // bytes appended.
      if (rc == Firebird::IStatus::RESULT_NO_DATA) break;
      out.append(chunk, got);
    }
    blob->close(st.W());
    st.Check();
  } catch (...) {
    // On any error the blob object is released without closing, and the error is rethrown.
    blob->release();
    throw;
  }
  return out;
}

ISC_QUAD WriteBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, const std::string& bytes) {
  TStatus st;
  ISC_QUAD id{};
  // createBlob writes the new blob's identifier into id; an empty bytes string still creates an
  // empty blob.
  Firebird::IBlob* blob = att->createBlob(st.W(), tra, &id, 0, nullptr);
  st.Check();
  try {
    constexpr size_t kSegment = 32768;
    // Content goes in segments of at most 32768 bytes: 70000 bytes are sent as 32768, 32768 and
    // 4464.
    for (size_t pos = 0; pos < bytes.size(); pos += kSegment) {
      const size_t n = std::min(kSegment, bytes.size() - pos);
      blob->putSegment(st.W(), static_cast<unsigned>(n), bytes.data() + pos);
      st.Check();
    }
    blob->close(st.W());
    st.Check();
  } catch (...) {
    blob->release();
    throw;
  }
  return id;
}

}  // namespace fb
}  // namespace kv
