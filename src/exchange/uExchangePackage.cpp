/*
 * Reads and writes exchange packages, which are ZIP archives of named entries. ReadPackageFile and
 * ReadPackageBytes open an archive with consistency checking and pass it to ReadEntries.
 * ReadEntries refuses unsafe or link names, keeps only the known entry names, and counts the
 * inflated bytes against the limits. ParsePackage then turns those entries into an import package
 * with the text parsers. Each failure goes through Fail as an EExchangeError that names the
 * package, and where it applies the entry and the line. Entry text is CP1251 and is converted to
 * UTF-8 when read; FormatKeyValues and WritePackageFile produce the same form when writing.
 */
#include "uExchangePackage.h"

#include <sys/stat.h>
#include <zip.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <sstream>

#include "kv_cp1251.h"
#include "kv_smintmatrix.h"
#include "kv_strutils.h"
#include "uStreamHelper.h"

namespace kv {

// For example, 3 gives "frdata.3.bin". A negative index gives a name with "-", which IsKnownEntry
// refuses, so such an entry is never read.
std::string pkg::FrDataName(int recordIndex) {
  return "frdata." + std::to_string(recordIndex) + ".bin";
}

namespace {

// Every message starts with the package name in quotes, so the user can tell which file was
// refused.
[[noreturn]] void Fail(const std::string& packageName, const std::string& what) {
  throw EExchangeError("Пакет обследования \"" + packageName + "\": " + what);
}

// Turns the code that zip_open reports into text. The error struct is finalised before returning.
std::string ZipErrorText(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

// Accepts the fixed names and "frdata." followed by 1 to 9 decimal digits and ".bin".
bool IsKnownEntry(std::string_view name) {
  static const std::set<std::string_view> known = {pkg::kInfo,     pkg::kPacient, pkg::kExamen,
                                                   pkg::kConclusion, pkg::kDataInfo, pkg::kData,
                                                   pkg::kHeartRate};
  if (known.count(name)) return true;
  // frdata.<digits>.bin
  constexpr std::string_view pre = "frdata.", post = ".bin";
  // A name no longer than "frdata..bin" (11 characters) has no room for digits and is refused.
  if (name.size() <= pre.size() + post.size() || name.substr(0, pre.size()) != pre ||
      name.substr(name.size() - post.size()) != post)
    return false;
  const std::string_view digits = name.substr(pre.size(), name.size() - pre.size() - post.size());
  if (digits.size() > 9) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

// zip_discard abandons the archive without writing anything. This is what happens when an
// exception drops the pointer. WritePackageFile commits with zip_close and then releases the
// pointer.
struct TZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct TZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Returns the content of every known entry keyed by its raw name. The whole archive is checked
// before anything is returned.
TPackageEntries ReadEntries(zip_t* za, const std::string& packageName, const TPackageLimits& limits) {
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0) Fail(packageName, "не читается оглавление архива");
  // The entry count is checked before any entry is read. Unknown entries count toward this limit
  // even though they are never inflated.
  if (count > limits.MaxEntries) Fail(packageName, "слишком много файлов (" + std::to_string(count) + ")");
  TPackageEntries entries;
  uint64_t total = 0;
  std::array<char, 64 * 1024> buf;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* rawName = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (rawName == nullptr) Fail(packageName, "не читается имя файла №" + std::to_string(i + 1));
    const std::string name = rawName;
    // Every name is checked, including unknown ones, so one unsafe name anywhere refuses the whole
    // package.
    if (!IsSafeEntryName(name)) Fail(packageName, "недопустимое имя файла \"" + Cp1251ToUtf8(name) + "\"");
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // For entries made on Unix, the upper 16 bits of the external attributes hold the file mode. A
    // symbolic link refuses the package. If the attributes cannot be read, this check is skipped.
    if (zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
      Fail(packageName, "файл \"" + Cp1251ToUtf8(name) + "\" является ссылкой");
    if (!IsKnownEntry(name)) continue;  // not part of an examination: left unread
    // The map can hold only one entry per name, so a second copy is refused instead of one copy
    // being chosen silently.
    if (entries.count(name)) Fail(packageName, "файл \"" + name + "\" встречается дважды");
    std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0));
    if (!file) Fail(packageName, "не открывается файл \"" + name + "\": " + zip_strerror(za));
    std::string content;
    // The sizes in the directory are not trusted: what is inflated is counted.
    for (;;) {
      const zip_int64_t n = zip_fread(file.get(), buf.data(), buf.size());
      if (n < 0) Fail(packageName, "файл \"" + name + "\" повреждён: " + zip_file_strerror(file.get()));
      if (n == 0) break;
      total += static_cast<uint64_t>(n);
      // The per-entry limit is checked before the chunk is appended. For example, with
      // MaxEntryBytes 1000, 960 bytes read and a 64-byte chunk gives 1024 and fails. total runs
      // over all known entries of the archive.
      if (content.size() + static_cast<uint64_t>(n) > limits.MaxEntryBytes)
        Fail(packageName, "файл \"" + name + "\" слишком велик");
      if (total > limits.MaxTotalBytes) Fail(packageName, "содержимое слишком велико");
      content.append(buf.data(), static_cast<size_t>(n));
    }
    entries.emplace(name, std::move(content));
  }
  return entries;
}

// ---- text ----

// The lines of a text entry (CR LF, LF or CR), with a possibly empty last line dropped.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t b = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(b, i - b));
      // CR LF counts as one break. For example, "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps
      // the empty middle line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      b = i + 1;
    }
  }
  // Text after the last break becomes a line; a trailing break adds no empty line.
  if (b < text.size()) lines.push_back(text.substr(b));
  return lines;
}

// Always returns at least one field. An empty line gives one empty field, "a;;b" gives three, and
// a trailing ";" adds an empty last field. Fields are not trimmed here; ParseInt trims them.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t b = 0;
  for (;;) {
    const size_t p = line.find(';', b);
    fields.push_back(line.substr(b, p == std::string_view::npos ? std::string_view::npos : p - b));
    if (p == std::string_view::npos) break;
    b = p + 1;
  }
  return fields;
}

// Trims the text and allows one leading "+". The whole text must parse and fit T. from_chars
// reports out-of-range values, so "40000" fails for int16_t and "-1" fails for uint16_t.
template <class T>
bool ParseInt(std::string_view text, T& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Reads one text entry; every failure names the entry and its line (from 1).
class TTextEntry {
 public:
  TTextEntry(const std::string& packageName, const char* entry) : FPackage(packageName), FEntry(entry) {}
  [[noreturn]] void Fail(size_t line, const std::string& what) const {
    kv::Fail(FPackage, "файл \"" + FEntry + "\", строка " + std::to_string(line) + ": " + what);
  }
  [[noreturn]] void Fail(const std::string& what) const { kv::Fail(FPackage, "файл \"" + FEntry + "\": " + what); }
  template <class T>
  T Int(std::string_view text, size_t line, const char* what) const {
    T v{};
    if (!ParseInt(text, v)) Fail(line, std::string(what) + ": \"" + Cp1251ToUtf8(text) + "\" не является числом");
    return v;
  }
  TDateTime Date(std::string_view text, size_t line, const char* what) const {
    TDateTime v = 0;
    if (!DateStrToDate(text, v)) Fail(line, std::string(what) + ": \"" + Cp1251ToUtf8(text) + "\" не является датой");
    return v;
  }

 private:
  // A reference to the caller's string. The entry must not outlive the package name it was built
  // from; each use here is a local inside a parser that receives that name.
  const std::string& FPackage;
  std::string FEntry;
};

// The length of the key when a line starts like "KEY=" (a capital Latin letter, then capitals,
// digits or "_"); 0 otherwise.
size_t KeyLength(std::string_view line) {
  // The first character must be a capital letter, so a returned 0 can only mean "no key". For
  // example, "NAME=x" gives 4, "A=" gives 1, and "name=x", "=x" or a line without "=" give 0.
  if (line.empty() || line[0] < 'A' || line[0] > 'Z') return 0;
  for (size_t i = 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '=') return i;
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return 0;
  }
  return 0;
}

// key=value lines. Only the free-text keys of multiLine take the lines that follow them and start
// with no key (their values are written with their line breaks); every other value is its one line.
// A line with a key this entry does not know (another workstation may write more) is skipped, as
// are blank lines that no more text of a free-text value follows.
class TKeyValues {
 public:
  TKeyValues(const TTextEntry& entry, const std::string& text, std::initializer_list<const char*> keys,
             std::initializer_list<const char*> multiLine = {})
      : FEntry(entry) {
    TValue* open = nullptr;  // the free-text value that takes continuation lines
    size_t pending = 0;      // its blank lines from here on wait for more text
    const auto lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string_view line = lines[i];
      if (const size_t eq = KeyLength(line); eq != 0) {
        // Any key line, even an unknown or repeated one, ends the open free-text value. A
        // continuation line that happens to look like "KEY=" therefore ends it too.
        open = nullptr;
        const std::string_view key = line.substr(0, eq);
        const auto known = [&](std::initializer_list<const char*> list) {
          for (const char* k : list)
            if (key == k) return true;
          return false;
        };
        // A repeated key keeps its first value. Because open was reset above, the lines that
        // follow a repeat are dropped.
        if (!known(keys) || FValues.count(std::string(key))) continue;  // the first line of a key counts
        TValue& v = FValues[std::string(key)];
        v = {std::string(line.substr(eq + 1)), i + 1};
        if (known(multiLine)) open = &v;
        // The index of the first line after the key line. Blank lines from here on are held until
        // more text arrives.
        pending = i + 1;
      } else if (open != nullptr && !Trim(line).empty()) {
        // Appends the held blank lines and the current line, each after CR LF. For example,
        // "COMMENT=a", "", "b", "" gives "a\r\n\r\nb": the trailing blank line is never appended.
        for (; pending <= i; ++pending) {
          open->Text += "\r\n";
          open->Text += lines[pending];
        }
      }
    }
  }
  // A missing key gives an empty string. The stored CP1251 text is converted to UTF-8.
  std::string Text(const char* key) const {
    const auto it = FValues.find(key);
    return it == FValues.end() ? std::string() : Cp1251ToUtf8(it->second.Text);
  }
  bool Bool(const char* key) const {
    const auto it = FValues.find(key);
    // Only the exact text "1" is true; a missing key, "0" or " 1" are false.
    return it != FValues.end() && it->second.Text == "1";
  }
  int32_t Int(const char* key) const {
    const auto it = FValues.find(key);
    // A missing numeric key is an error that names the key. A bad value reports the line the key
    // was on.
    if (it == FValues.end()) FEntry.Fail(std::string("нет значения ") + key);
    return FEntry.Int<int32_t>(it->second.Text, it->second.Line, key);
  }
  TDateTime Date(const char* key) const {
    const auto it = FValues.find(key);
    if (it == FValues.end()) FEntry.Fail(std::string("нет значения ") + key);
    return FEntry.Date(it->second.Text, it->second.Line, key);
  }

 private:
  struct TValue {
    std::string Text;
    size_t Line = 0;
  };
  const TTextEntry& FEntry;
  std::map<std::string, TValue> FValues;
};

const std::string* Find(const TPackageEntries& entries, const char* name) {
  const auto it = entries.find(name);
  return it == entries.end() ? nullptr : &it->second;
}

// Like Find, but a missing entry refuses the package.
const std::string& Need(const TPackageEntries& entries, const char* name, const std::string& packageName) {
  const std::string* text = Find(entries, name);
  if (text == nullptr) Fail(packageName, "нет файла \"" + std::string(name) + "\"");
  return *text;
}

TImportPacient ParsePacient(const std::string& text, const std::string& packageName) {
  const TTextEntry entry(packageName, pkg::kPacient);
  const TKeyValues values(entry, text, {"ID", "DATE_CREATE", "NAME", "IS_FEMALE", "DATE_BIRTH"});
  TImportPacient p;
  // The name is trimmed and required. DATE_BIRTH is kept as text without being checked, while
  // DATE_CREATE must be present and parse as a date.
  p.Name = std::string(Trim(values.Text("NAME")));
  if (p.Name.empty()) entry.Fail("нет имени пациента (NAME)");
  p.DateBirdth = values.Text("DATE_BIRTH");
  p.IsFemale = values.Bool("IS_FEMALE");
  p.DateCreate = values.Date("DATE_CREATE");
  return p;
}

TImportExam ParseExam(const std::string& text, const std::string* conclusion, const std::string& packageName) {
  const TTextEntry entry(packageName, pkg::kExamen);
  const TKeyValues values(entry, text,
                      {"ID", "DATE_CREATE", "IS_SECOND", "IS_URGENT", "IS_LOCKED", "ETYPE", "IS_NEHB_MODE",
                       "HEIGHT", "WEIGHT", "PRESSURE_A", "PRESSURE_B", "SUB_MAX_CHSS", "ADDRESS", "DIAGNOSE",
                       "COMMENT", "DOCTOR_NAME"},
                      {"ADDRESS", "DIAGNOSE", "COMMENT"});
  TImportExam e;
  e.DateCreate = values.Date("DATE_CREATE");
  e.IsSecond = values.Bool("IS_SECOND");
  e.IsUrgent = values.Bool("IS_URGENT");
  e.Locked = values.Bool("IS_LOCKED");
  e.NehbMode = values.Bool("IS_NEHB_MODE");
  const int32_t etype = values.Int("ETYPE");
  // ETYPE must be 0 or 1. The numeric keys read here must all be present, while the text keys
  // default to empty.
  if (etype != 0 && etype != 1) entry.Fail("неизвестный тип обследования ETYPE=" + std::to_string(etype));
  e.EType = static_cast<uint8_t>(etype);
  e.Height = values.Int("HEIGHT");
  e.Weight = values.Int("WEIGHT");
  e.PressureA = values.Int("PRESSURE_A");
  e.PressureB = values.Int("PRESSURE_B");
  e.SubMaxChSS = values.Int("SUB_MAX_CHSS");
  e.Address = values.Text("ADDRESS");
  e.Diagnose = values.Text("DIAGNOSE");
  e.Comment = values.Text("COMMENT");
  e.DoctorName = values.Text("DOCTOR_NAME");
  // The conclusion entry is optional. Its parse errors are raised again with the conclusion
  // entry's name.
  if (conclusion != nullptr) {
    try {
      e.Conclusion = CommaTextToConclusion(*conclusion);
    } catch (const std::exception& ex) {
      TTextEntry(packageName, pkg::kConclusion).Fail(ex.what());
    }
  }
  return e;
}

// Rows of "data.csv" after the header: the sample columns, the Id column left out.
struct TSampleRows {
  size_t Leads = 0;                // 3 (Nehb) or 8
  std::vector<int16_t> Values;     // row after row
  // Each row pushes exactly Leads values, so the division leaves no remainder.
  size_t Rows() const { return Leads == 0 ? 0 : Values.size() / Leads; }
};

TSampleRows ParseSamples(const std::string& text, const std::string& packageName) {
  const TTextEntry entry(packageName, pkg::kData);
  const auto lines = SplitLines(text);
  // The header's content is not checked; only its column count is used.
  if (lines.empty()) entry.Fail("нет заголовка");
  const size_t columns = SplitFields(lines[0]).size();
  // 4 columns are Id plus 3 leads, and 9 columns are Id plus 8 leads.
  if (columns != 4 && columns != 9) entry.Fail(1, "ожидается 4 или 9 столбцов, найдено " + std::to_string(columns));
  TSampleRows rows;
  rows.Leads = columns - 1;
  // The line count is at least 1 here, so the subtraction cannot wrap.
  rows.Values.reserve((lines.size() - 1) * rows.Leads);
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto fields = SplitFields(lines[i]);
    if (fields.size() != columns)
      entry.Fail(i + 1, "ожидается " + std::to_string(columns) + " столбцов, найдено " + std::to_string(fields.size()));
    // The Id is parsed only to check that it is a number; its value is not used.
    entry.Int<int32_t>(fields[0], i + 1, "Id");
    // Each sample must fit int16_t, or the line is refused.
    for (size_t c = 1; c < columns; ++c) rows.Values.push_back(entry.Int<int16_t>(fields[c], i + 1, "отсчёт"));
  }
  return rows;
}

// Without "data.info.csv", or with only its header line, there are no records and "data.csv" is
// neither required nor read.
std::vector<TImportRecord> ParseRecords(const TPackageEntries& entries, const std::string& packageName) {
  std::vector<TImportRecord> records;
  const std::string* info = Find(entries, pkg::kDataInfo);
  if (info == nullptr) return records;
  const TTextEntry entry(packageName, pkg::kDataInfo);
  const auto lines = SplitLines(*info);
  if (lines.size() <= 1) return records;
  const TSampleRows rows = ParseSamples(Need(entries, pkg::kData, packageName), packageName);
  size_t next = 0;  // running row of data.csv
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t line = i + 1;
    const auto f = SplitFields(lines[i]);
    if (f.size() != 7) entry.Fail(line, "ожидается 7 столбцов, найдено " + std::to_string(f.size()));
    const int32_t id = entry.Int<int32_t>(f[0], line, "Id");
    TImportRecord r;
    r.Power = entry.Int<int32_t>(f[1], line, "Power");
    r.BegTime = entry.Date(f[2], line, "BTime");
    r.EndTime = entry.Date(f[3], line, "ETime");
    r.PressureA = entry.Int<int32_t>(f[4], line, "PressureA");
    r.PressureB = entry.Int<int32_t>(f[5], line, "PressureB");
    const int32_t length = entry.Int<int32_t>(f[6], line, "DataLength");
    if (length < 0) entry.Fail(line, "отрицательная длина записи");
    // next grows only by lengths that passed this check, so the subtraction never wraps. For
    // example, with 1000 rows and records of 600 and 500, the second record fails with 400 left.
    if (static_cast<size_t>(length) > rows.Rows() - next)
      entry.Fail(line, "в файле \"data.csv\" не хватает отсчётов для записи (нужно " + std::to_string(length) +
                           ", осталось " + std::to_string(rows.Rows() - next) + ")");
    const size_t n = static_cast<size_t>(length);
    if (rows.Leads == 3) {
      r.Ecg.assign(3, TSmintV(n));
      for (size_t s = 0; s < n; ++s)
        for (size_t l = 0; l < 3; ++l) r.Ecg[l][s] = rows.Values[(next + s) * 3 + l];
    } else {
      // The 8 columns go to leads 0, 2 and 6 to 11 of 12. The remaining leads are left to
      // CalculateExtChannels.
      static constexpr size_t kLead[8] = {0, 2, 6, 7, 8, 9, 10, 11};
      r.Ecg.assign(12, TSmintV(n));
      for (size_t s = 0; s < n; ++s)
        for (size_t l = 0; l < 8; ++l) r.Ecg[kLead[l]][s] = rows.Values[(next + s) * 8 + l];
      CalculateExtChannels(r.Ecg);
    }
    next += n;
    // The recognition entry is found by the record's Id column, not by its position. If present it
    // must be exactly kFrDataSize bytes; if absent, RecognData keeps its default.
    if (const std::string* frd = Find(entries, pkg::FrDataName(id).c_str())) {
      if (frd->size() != pkg::kFrDataSize)
        TTextEntry(packageName, pkg::FrDataName(id).c_str())
            .Fail("ожидается " + std::to_string(pkg::kFrDataSize) + " байт, найдено " + std::to_string(frd->size()));
      r.RecognData = *frd;
    }
    records.push_back(std::move(r));
  }
  if (next != rows.Rows())
    TTextEntry(packageName, pkg::kData)
        .Fail(next + 2, "лишние строки: записи файла \"data.info.csv\" занимают " + std::to_string(next) +
                            " строк из " + std::to_string(rows.Rows()));
  return records;
}

TChSSPointArrOld ParseTrend(const std::string& text, const std::string& packageName) {
  const TTextEntry entry(packageName, pkg::kHeartRate);
  const auto lines = SplitLines(text);
  TChSSPointArrOld points;
  // The first line is skipped as a header, so an empty or header-only entry gives an empty trend.
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto f = SplitFields(lines[i]);
    if (f.size() != 2) entry.Fail(i + 1, "ожидается 2 столбца, найдено " + std::to_string(f.size()));
    const int16_t sec = entry.Int<int16_t>(f[0], i + 1, "Time(Sec)");
    const uint16_t hr = entry.Int<uint16_t>(f[1], i + 1, "HR");
    points.push_back(CreateChSSPointOld(hr, sec));
  }
  return points;
}

}  // namespace

// Refuses an empty name, a leading "/", a backslash, a NUL, a drive prefix such as "C:", and any
// ".." component. A name such as "a..b" stays allowed.
bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive
  size_t b = 0;
  // Using <= also visits the empty component after a trailing "/". For example, "x/.." checks "x",
  // then "..", and is refused.
  while (b <= name.size()) {
    size_t e = name.find('/', b);
    if (e == std::string_view::npos) e = name.size();
    if (name.substr(b, e - b) == "..") return false;
    b = e + 1;
  }
  return true;
}

// Builds the archive from the map in name order. zip_source_buffer with freep 0 does not copy, so
// entries must stay alive until zip_close reads them.
void WritePackageFile(const std::string& zipFileName, const TPackageEntries& entries) {
  int code = 0;
  // libzip writes into a temporary file beside the target and renames it on a successful close.
  std::unique_ptr<zip_t, TZipCloser> za(zip_open(zipFileName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!za) throw EExchangeError("Не удалось создать файл \"" + zipFileName + "\": " + ZipErrorText(code));
  for (const auto& [name, content] : entries) {
    zip_source_t* src = zip_source_buffer(za.get(), content.data(), content.size(), 0);
    if (src == nullptr) throw EExchangeError("Не удалось добавить \"" + name + "\": " + zip_strerror(za.get()));
    const zip_int64_t idx = zip_file_add(za.get(), name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      // A source that was not added is not owned by the archive, so it is freed here.
      zip_source_free(src);
      throw EExchangeError("Не удалось добавить \"" + name + "\": " + zip_strerror(za.get()));
    }
    if (zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 6) != 0)
      throw EExchangeError("Не удалось задать сжатие \"" + name + "\": " + zip_strerror(za.get()));
  }
  // If zip_close fails, the handle is still open and the unique_ptr discards it. On success the
  // archive is already freed, so the pointer is released instead.
  if (zip_close(za.get()) != 0)
    throw EExchangeError("Не удалось записать файл \"" + zipFileName + "\": " + zip_strerror(za.get()));
  (void)za.release();
}

// Messages use the file path as the package name.
TPackageEntries ReadPackageFile(const std::string& zipFileName, const TPackageLimits& limits) {
  int code = 0;
  std::unique_ptr<zip_t, TZipCloser> za(zip_open(zipFileName.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!za) Fail(zipFileName, "не открывается как ZIP-архив: " + ZipErrorText(code));
  return ReadEntries(za.get(), zipFileName, limits);
}

// libzip reads data in place, so data must stay valid until ReadEntries returns.
TPackageEntries ReadPackageBytes(const void* data, std::size_t size, const std::string& packageName,
                                 const TPackageLimits& limits) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
  if (src == nullptr) {
    const std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    Fail(packageName, "не открывается как ZIP-архив: " + text);
  }
  std::unique_ptr<zip_t, TZipCloser> za(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err));
  if (!za) {
    // The archive did not take the source, so it is freed here. Once zip_open_from_source
    // succeeds, the archive owns it and zip_discard frees it.
    zip_source_free(src);
    const std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    Fail(packageName, "не открывается как ZIP-архив: " + text);
  }
  zip_error_fini(&err);
  return ReadEntries(za.get(), packageName, limits);
}

// Always writes 23 characters with milliseconds, the longer of the two forms DateStrToDate reads.
std::string FormatPackageDate(TDateTime value) {
  const TDateParts d = DecodeDate(value);
  const TTimeParts t = DecodeTime(value);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.Year, d.Month, d.Day, t.Hour, t.Min,
                t.Sec, t.MSec);
  return buf;
}

bool DateStrToDate(std::string_view text, TDateTime& value) {
  text = Trim(text);
  // yyyy-mm-ddThh:nn:ss.zzz; the milliseconds (with their point) may be absent
  if (text.size() != 23 && text.size() != 19) return false;
  auto num = [&](size_t pos, size_t len, int& out) {
    out = 0;
    for (size_t i = pos; i < pos + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  // The separator between date and time may be "T" or a space. All other separators are fixed.
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':')
    return false;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, s))
    return false;
  if (text.size() == 23 && (text[19] != '.' || !num(20, 3, ms))) return false;
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February allows 29 here, and the leap rule below narrows it. Year 0 is refused.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || s > 59) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return false;
  const TDateTime day = EncodeDate(y, mo, d);
  const TDateTime time = EncodeTime(h, mi, s, ms);
  // For negative day values the time is subtracted. For example, day -1 with 6 hours (0.25) gives
  // -1.25.
  value = day >= 0 ? day + time : day - time;
  return true;
}

std::string FormatKeyValues(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    // An empty value writes no line at all. A reader then gets an empty text or false, but Int and
    // Date would fail on that key.
    if (value.empty()) continue;
    std::string v;
    for (size_t i = 0; i < value.size(); ++i) {
      // Every line break becomes CR LF. For example, "a\n" becomes "a\r\n" plus the closing
      // "\r\n"; the resulting blank line is dropped again by TKeyValues.
      if (value[i] == '\r' || value[i] == '\n') {
        v += "\r\n";
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      } else {
        v += value[i];
      }
    }
    out += key + "=" + Utf8ToCp1251(v) + "\r\n";
  }
  return out;
}

std::string ConclusionToCommaText(const std::vector<std::string>& lines) {
  // The blob layout of the conclusion is its length and this very text.
  std::ostringstream out(std::ios::binary);
  TStreamHelper::ToStream(lines, out);
  const std::string bytes = out.str();
  // The 4 bytes that ToStream writes before the text are dropped.
  return bytes.size() > 4 ? bytes.substr(4) : std::string();
}

std::vector<std::string> CommaTextToConclusion(const std::string& text) {
  std::vector<std::string> lines;
  // Empty text gives an empty list without calling FromStream.
  if (text.empty()) return lines;
  if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw EExchangeError("слишком длинный текст");
  const auto n = static_cast<uint32_t>(text.size());
  std::string blob(4, '\0');
  // Rebuilds the length prefix with the least significant byte first. For example, length 300
  // gives the bytes 0x2C, 0x01, 0, 0.
  for (int i = 0; i < 4; ++i) blob[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  blob += text;
  std::istringstream in(blob, std::ios::binary);
  TStreamHelper::FromStream(in, lines);
  return lines;
}

// The patient and exam entries are required, and they are parsed in that order, so the patient's
// errors are reported first. The conclusion, the records and the trend are optional.
TImportPackage ParsePackage(const TPackageEntries& entries, const std::string& packageName) {
  TImportPackage p;
  p.Pacient = ParsePacient(Need(entries, pkg::kPacient, packageName), packageName);
  p.Exam = ParseExam(Need(entries, pkg::kExamen, packageName), Find(entries, pkg::kConclusion), packageName);
  p.Records = ParseRecords(entries, packageName);
  if (const std::string* trend = Find(entries, pkg::kHeartRate)) p.Trend = ParseTrend(*trend, packageName);
  return p;
}

}  // namespace kv
