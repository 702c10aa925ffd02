// Exchange packages: the text formats, a round trip between two databases, and damaged packages
// that must be refused with a message naming the entry and line while the database stays as it was.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../db/db_testing.h"
#include "dmEcgData.h"
#include "dmExam.h"
#include "dmPacients.h"
#include "kv_cp1251.h"
#include "kv_smintmatrix.h"
#include "uDataExport.h"
#include "uDataImport.h"
#include "uExchangePackage.h"

namespace kv {
namespace {

// The package date form has a T separator and milliseconds; a space separator is accepted too. The
// refused cases cover empty and date-only input, month 13, 29 February in the non-leap 2023, hour
// 24, a comma before the milliseconds, a sign, a letter in the minutes and a wrong separator.
TEST(ExchangeFormatsTest, DatesRoundTripAndBadOnesAreRefused) {
  const TDateTime t = EncodeDate(2023, 3, 1) + EncodeTime(10, 15, 2, 481);
  EXPECT_EQ(FormatPackageDate(t), "2023-03-01T10:15:02.481");
  TDateTime back = 0;
  ASSERT_TRUE(DateStrToDate("2023-03-01T10:15:02.481", back));
  EXPECT_EQ(FormatPackageDate(back), "2023-03-01T10:15:02.481");
  ASSERT_TRUE(DateStrToDate("2023-03-01 10:15:02.481", back));
  for (const char* bad : {"", "2023-03-01", "2023-13-01T10:15:02.481", "2023-02-29T10:15:02.481",
                          "2023-03-01T24:00:00.000", "2023-03-01T10:15:02,481", "-023-03-01T10:15:02.481",
                          "2023-03-01T10:1x:02.481", "2023-03-01X10:15:02.481"})
    EXPECT_FALSE(DateStrToDate(bad, back)) << bad;
}

// A ".." component anywhere is refused, whether split by "/" or "\", and so are an empty name, an
// absolute path and a drive prefix; ".." inside a longer name such as "a..b" is allowed.
TEST(ExchangeFormatsTest, EntryNamesThatLeaveTheFolderAreUnsafe) {
  for (const char* ok : {"data.csv", "frdata.0.bin", "sub/x.txt", "a..b"}) EXPECT_TRUE(IsSafeEntryName(ok)) << ok;
  for (const char* bad : {"", "../x", "a/../../x", "..", "/etc/passwd", "C:x", "a\\..\\x", "sub/.."})
    EXPECT_FALSE(IsSafeEntryName(bad)) << bad;
}

// A line with a comma or a quote is quoted, with inner quotes doubled; an empty line stays an
// empty field between commas; the text is in CP1251; empty text gives no lines, not one empty
// line.
TEST(ExchangeFormatsTest, ConclusionCommaText) {
  const std::vector<std::string> lines = {"Вывод=норма", "a,b", "", "say \"hi\""};
  const std::string text = ConclusionToCommaText(lines);
  EXPECT_EQ(text, Utf8ToCp1251("Вывод=норма,\"a,b\",,\"say \"\"hi\"\"\""));
  EXPECT_EQ(CommaTextToConclusion(text), lines);
  EXPECT_TRUE(CommaTextToConclusion("").empty());
}

// Packages written by hand, as another workstation writes them: keys this program does not know,
// blank lines, LF or CR LF line ends. Free-text values keep their lines; names, dates and numbers
// are one line each.
struct THandWritten {
  // Case label for SCOPED_TRACE.
  const char* Name;
  // Converted to CP1251 before parsing, as packages hold their text in that code page.
  std::string Pacient, Examen;  // UTF-8
  std::string BirthDate, Doctor, Address, Comment;
  // Defaults match the ETYPE and HEIGHT of the base examen text.
  int32_t EType = 1, Height = 170;
};

TEST(ExchangeFormatsTest, HandWrittenKeyValueFilesReadAsMeant) {
  const std::string pacient = "ID=7\r\nDATE_CREATE=2020-01-02T03:04:05.006\r\nNAME=Сидорова Е.В.\r\nIS_FEMALE=1\r\n"
                              "DATE_BIRTH=01.02.1960\r\n";
  // ADDRESS and COMMENT run on over lines that hold no key, and COMMENT keeps its inner blank
  // line.
  const std::string examen = "ID=9\r\nDATE_CREATE=2023-03-01T10:15:02.481\r\nETYPE=1\r\nHEIGHT=170\r\nWEIGHT=70\r\n"
                             "PRESSURE_A=120\r\nPRESSURE_B=80\r\nSUB_MAX_CHSS=150\r\nADDRESS=г. Москва,\r\nул. Ленина\r\n"
                             "COMMENT=первая\r\n\r\nвторая\r\nDOCTOR_NAME=Сидорова Е.В.\r\n";
  // From these cases: trailing blank lines are cut from a value; a line after an unknown key
  // (BENCH, then "еще") belongs to that key and is dropped; DOCTOR_NAME keeps only its first line;
  // an absent ADDRESS reads as empty; LF-split lines come back joined with CR LF, so "a\nb" gives
  // "a\r\nb".
  const std::vector<THandWritten> cases = {
      {"as this program writes", pacient, examen, "01.02.1960", "Сидорова Е.В.", "г. Москва,\r\nул. Ленина",
       "первая\r\n\r\nвторая"},
      {"one key more at the end", pacient + "PHONE=123\r\n", examen + "BENCH_NUM=0\r\n", "01.02.1960",
       "Сидорова Е.В.", "г. Москва,\r\nул. Ленина", "первая\r\n\r\nвторая"},
      {"empty last lines", pacient + "\r\n", examen + "\r\n\r\n", "01.02.1960", "Сидорова Е.В.",
       "г. Москва,\r\nул. Ленина", "первая\r\n\r\nвторая"},
      {"unknown keys between", "X_NEW=1\r\n" + pacient,
       "ID=9\r\nDATE_CREATE=2023-03-01T10:15:02.481\r\nETYPE=0\r\nROOM=5\r\nHEIGHT=180\r\nWEIGHT=70\r\n"
       "PRESSURE_A=120\r\nPRESSURE_B=80\r\nSUB_MAX_CHSS=150\r\nADDRESS=дом 1\r\n\r\nBENCH=2\r\nеще\r\n"
       "COMMENT=текст\r\n\r\n\r\nDOCTOR_NAME=Петров\r\nфамилия на второй строке\r\n",
       "01.02.1960", "Петров", "дом 1", "текст", 0, 180},
      {"LF line ends", "NAME=Сидорова Е.В.\nDATE_CREATE=2020-01-02T03:04:05.006\nDATE_BIRTH=01.02.1960\n\n",
       "DATE_CREATE=2023-03-01T10:15:02.481\nETYPE=1\nHEIGHT=170\nWEIGHT=1\nPRESSURE_A=1\nPRESSURE_B=1\n"
       "SUB_MAX_CHSS=1\nCOMMENT=a\nb\nDOCTOR_NAME=Сидорова Е.В.\n\n",
       "01.02.1960", "Сидорова Е.В.", "", "a\r\nb"},
  };
  for (const THandWritten& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPackageEntries entries = {{pkg::kPacient, Utf8ToCp1251(c.Pacient)}, {pkg::kExamen, Utf8ToCp1251(c.Examen)}};
    TImportPackage p;
    // "hand.zip" is only the name used in messages; the entries come straight from memory and no
    // file of that name is written.
    ASSERT_NO_THROW(p = ParsePackage(entries, "hand.zip"));
    EXPECT_EQ(p.Pacient.Name, "Сидорова Е.В.");
    EXPECT_EQ(p.Pacient.DateBirdth, c.BirthDate);
    EXPECT_EQ(p.Exam.DoctorName, c.Doctor);
    EXPECT_EQ(p.Exam.Address, c.Address);
    EXPECT_EQ(p.Exam.Comment, c.Comment);
    EXPECT_EQ(p.Exam.EType, c.EType);
    EXPECT_EQ(p.Exam.Height, c.Height);
  }
}

class TExchangeTest : public testing::TDbTest {
 protected:
  // A 12-lead or Nehb examination with two records (7 and 13 samples), recognition data on the
  // second, a trend of two points.
  int32_t MakeExam(bool nehb, const std::string& name = "Иванов Иван ") {
    const int32_t pacient = TPacientsDM().AppendNewPacient(true, name, "01.02.1960",
                                                           EncodeDate(2020, 1, 2) + EncodeTime(3, 4, 5, 6));
    TEntityExam e;
    e.PacientId = pacient;
    // The 481 ms are kept on purpose so that millisecond handling shows in the exported dates.
    e.DateCreate = EncodeDate(2023, 3, 1) + EncodeTime(10, 15, 2, 481);
    e.NehbMode = nehb;
    e.DoctorName = "Петров П.П.";
    e.Height = 180;
    // Weight 0 checks that a zero value is still written (WEIGHT=0 below).
    e.Weight = 0;
    e.PressureA = 120;
    e.PressureB = 80;
    e.SubMaxChSS = 150;
    e.Address = "г. Москва,\r\nул. Ленина";
    e.Diagnose = "ИБС";
    e.IsUrgent = true;
    e.Locked = true;
    e.EType = 1;
    // The conclusion lines hold '=', a comma and quotes, which exercise the comma text.
    e.Conclusion = {"Ритм=синусовый", "ЧСС=72, норма", "Примечание=\"важно\""};
    const int32_t exam = TExamDM::AppendNewExam(e);
    for (int k = 0; k < 2; ++k) {
      TEntityEcgData r;
      r.ExamId = exam;
      r.Power = 25 * (k + 1);
      r.PressureA = 130 + k;
      r.PressureB = 85 + k;
      // The second record starts 10 s after the first (1/8640 of a day); each record lasts 5 s.
      r.BegTime = e.DateCreate + k / 8640.0;
      r.EndTime = r.BegTime + 5 / 86400.0;
      const size_t n = k == 0 ? 7 : 13;
      r.Ecg.assign(nehb ? 3 : 12, TSmintV(n));
      for (size_t l = 0; l < r.Ecg.size(); ++l)
        for (size_t s = 0; s < n; ++s) r.Ecg[l][s] = static_cast<int16_t>(1000 * k + 50 * l + s - 300);
      // The int16 extremes on the first 12-lead record check that the full sample range survives
      // the round trip.
      if (!nehb && k == 0) {
        r.Ecg[0][0] = -32768;
        r.Ecg[11][n - 1] = 32767;
      }
      CalculateExtChannels(r.Ecg);
      const int32_t id = TEcgDataDM::AddOrUpdate(r);
      if (k == 1) {
        // Recognition data only on the second record, so the package has frdata.1.bin and no
        // frdata.0.bin; the filler varies from byte to byte.
        std::string frd(pkg::kFrDataSize, '\0');
        for (size_t i = 0; i < frd.size(); ++i) frd[i] = static_cast<char>(i * 7);
        TBaseDSetDM::SaveBlobSimple<TEcgDataDM>(id, "RECOGN_DATA", frd);
      }
    }
    // Two trend points, 70 at 0 s and 95 at 120 s, which become the rows of heart_rate.csv.
    TExamDM::Update(TEntityChSSPointArr(exam, {CreateChSSPointOld(70, 0), CreateChSSPointOld(95, 120)}));
    Db().GetFIBDatabase().DefaultTransaction().CommitRetaining();
    return exam;
  }

  // Row counts of patients, examinations, ECG records and doctors, in that order; equal counts
  // before and after show that a refused import wrote nothing.
  std::vector<int64_t> Counts() {
    std::vector<int64_t> counts;
    for (const char* t : {"PACIENT", "EXAMEN", "ECG_DATA", "DOCTOR"})
      counts.push_back(Query(std::string("select count(*) from ") + t).at(0).AsInt64());
    return counts;
  }

  std::string Zip(const std::string& name) { return FDir.File(name); }
};

// examen.txt without the lines that name this database's row.
std::string WithoutIdentity(const std::string& text) {
  std::string out;
  size_t b = 0;
  while (b < text.size()) {
    size_t e = text.find("\r\n", b);
    e = e == std::string::npos ? text.size() : e + 2;
    const std::string line = text.substr(b, e - b);
    // rfind from position 0 is a starts-with test.
    if (line.rfind("ID=", 0) != 0 && line.rfind("DATE_CREATE=", 0) != 0) out += line;
    b = e;
  }
  return out;
}

// The parameter is true for the three-lead Nehb examination and false for twelve leads.
class TExchangeRoundTrip : public TExchangeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TExchangeRoundTrip, ExportImportExportGivesTheSameExamination) {
  const bool nehb = GetParam();
  const int32_t exam = MakeExam(nehb);
  EXPECT_EQ(TDataExport::GetRecommendedFileName(exam), "Иванов Иван 20230301-101502.zip");
  TDataExport().Execute(exam, Zip("a.zip"));
  const TPackageEntries first = ReadPackageFile(Zip("a.zip"));
  // The fuzzing run of the test script starts from these real packages.
  if (const char* seeds = std::getenv("KALVO_EXCHANGE_SEEDS")) {
    std::filesystem::copy_file(Zip("a.zip"), std::filesystem::path(seeds) / (nehb ? "nehb.zip" : "twelve.zip"),
                               std::filesystem::copy_options::overwrite_existing);
    std::string text;
    for (const char* name : pkg::kFuzzEntryOrder) {
      text += first.count(name) ? first.at(name) : first.at("frdata.1.bin");
      text += '\0';
    }
    std::ofstream(std::filesystem::path(seeds) / (nehb ? "nehb.txt" : "twelve.txt"), std::ios::binary) << text;
  }

  // The package as written.
  EXPECT_EQ(first.count("frdata.0.bin"), 0u);
  ASSERT_EQ(first.count("frdata.1.bin"), 1u);
  const std::string& data = first.at(pkg::kData);
  // Only the recorded leads are written: Id plus three columns for Nehb, Id plus eight for twelve
  // leads.
  EXPECT_EQ(data.substr(0, data.find("\r\n")), nehb ? "Id;D;A;I" : "Id;I;III;V1;V2;V3;V4;V5;V6");
  // The first row of the second record follows the 7 rows of the first.
  const size_t row8 = [&] {
    size_t p = 0;
    for (int i = 0; i < 8; ++i) p = data.find("\r\n", p) + 2;
    return p;
  }();
  EXPECT_EQ(data.substr(row8, 6), "1;700;");
  EXPECT_EQ(first.at(pkg::kHeartRate), "Time(Sec);HR\r\n0;70\r\n120;95\r\n");
  const std::string examen = Cp1251ToUtf8(first.at(pkg::kExamen));
  EXPECT_NE(examen.find("WEIGHT=0\r\n"), std::string::npos);
  // An empty comment is not written at all.
  EXPECT_EQ(examen.find("COMMENT="), std::string::npos);
  EXPECT_NE(examen.find("ADDRESS=г. Москва,\r\nул. Ленина\r\nDIAGNOSE="), std::string::npos);

  // Into a second database, twice: the patient is found the second time, the examination is new.
  const std::string second = NewDb("second.fdb");
  SwitchTo(second);
  TDataImport importer;
  const int32_t pacient = importer.ExecuteAndReturnPacientId(Zip("a.zip"));
  EXPECT_EQ(importer.ExecuteAndReturnPacientId(Zip("a.zip")), pacient);
  // One patient, two examinations (one per import), four ECG records (two each), one doctor.
  EXPECT_EQ(Counts(), (std::vector<int64_t>{1, 2, 4, 1}));

  TExamDM exams;
  ASSERT_TRUE(exams.InitForPacient(pacient));
  const int32_t imported = exams.DS().Value("ID").AsInteger();
  const auto loaded = TExamDM::Load(imported);
  ASSERT_TRUE(loaded);
  // The import stores the start one millisecond after the package's .481.
  EXPECT_EQ(FormatPackageDate(loaded->DateCreate), "2023-03-01T10:15:02.482");
  // The trailing space in the made name is gone after import.
  EXPECT_EQ(loaded->PacientName, "Иванов Иван");
  EXPECT_EQ(loaded->Address, "г. Москва,\r\nул. Ленина");
  EXPECT_EQ(loaded->Conclusion, (std::vector<std::string>{"Ритм=синусовый", "ЧСС=72, норма", "Примечание=\"важно\""}));
  EXPECT_TRUE(loaded->Comment.empty());
  TEntityEcgDataCollection ecgs;
  ASSERT_TRUE(TEcgDataDM::LoadExamLightEcgs(imported, ecgs));
  ASSERT_EQ(ecgs.Count(), 2);
  TSmintM ecg;
  ASSERT_TRUE(TEcgDataDM::Load(ecgs.GetItem(0).Id, ecg));
  EXPECT_EQ(ecg.size(), nehb ? 3u : 12u);
  // −300 is record 0, lead 0, sample 0 of the formula; −32768 is the extreme set on the 12-lead
  // record.
  EXPECT_EQ(ecg[0][0], nehb ? -300 : -32768);

  // Exported again: the same content but for the rows' own identity.
  TDataExport().Execute(imported, Zip("b.zip"));
  const TPackageEntries again = ReadPackageFile(Zip("b.zip"));
  ASSERT_EQ(again.size(), first.size());
  for (const auto& [name, content] : first) {
    ASSERT_EQ(again.count(name), 1u) << name;
    // Only the lines naming the database row may differ in these two entries.
    if (name == pkg::kExamen || name == pkg::kPacient)
      EXPECT_EQ(WithoutIdentity(again.at(name)), WithoutIdentity(content)) << name;
    else
      EXPECT_EQ(again.at(name), content) << name;
  }
  // The patient's own DATE_CREATE comes back unchanged, unlike the examination's start.
  EXPECT_NE(Cp1251ToUtf8(again.at(pkg::kPacient)).find("\r\nDATE_CREATE=2020-01-02T03:04:05.006\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Leads, TExchangeRoundTrip, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Nehb" : "TwelveLeads"; });

// The content that removes an entry from a good package.
constexpr const char* kRemove = "\x01remove";

// Writes the archive with libzip directly, so names and contents the exporter would never produce
// can be stored; ZIP_FL_ENC_RAW keeps the name bytes as given.
void WriteRaw(const std::string& file, const std::vector<std::pair<std::string, std::string>>& entries,
              const std::string& linkName = {}) {
  int code = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, content] : entries) {
    // The buffer is not owned by libzip (freep 0); the strings in entries stay alive until
    // zip_close below, which is when the data is read.
    zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
    const zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW);
    ASSERT_GE(idx, 0) << name;
    // The Unix symbolic-link file type goes in the upper 16 bits of the external attributes, which
    // is how the importer can tell the entry is a link.
    if (name == linkName)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
  }
  // zip_close writes the archive, so write failures show up here.
  ASSERT_EQ(zip_close(za), 0);
}

struct TDamage {
  const char* Name;
  // An entry named in Changes is dropped from the good package; unless its value is kRemove, it is
  // then added back with the new content.
  std::vector<std::pair<std::string, std::string>> Changes;  // entry -> new content or kRemove
  const char* Expected;                                       // part of the message
  // Name of an entry to mark as a symbolic link.
  std::string Link = {};
};

TEST_F(TExchangeTest, DamagedPackagesAreRefusedAndLeaveTheDatabaseAsItWas) {
  const int32_t exam = MakeExam(false, "Сидоров");
  const std::string good = Zip("good.zip");
  TDataExport().Execute(exam, good);
  const TPackageEntries entries = ReadPackageFile(good);
  // Kept to build changes to the last field of data.info.csv, the second record's DataLength of
  // 13.
  const std::string& info = entries.at(pkg::kDataInfo);

  const std::vector<TDamage> cases = {
      {"missing patient", {{pkg::kPacient, kRemove}}, "нет файла \"pacient.txt\""},
      {"missing samples", {{pkg::kData, kRemove}}, "нет файла \"data.csv\""},
      {"bad sample", {{pkg::kData, "Id;I;III;V1;V2;V3;V4;V5;V6\r\n0;1;2;3;4;5;6;7;8\r\n0;1;x;3;4;5;6;7;8\r\n"}},
       "\"data.csv\", строка 3: отсчёт: \"x\""},
      {"sample out of range", {{pkg::kData, "Id;I;III;V1;V2;V3;V4;V5;V6\r\n0;1;2;3;4;5;6;7;40000\r\n"}},
       "\"data.csv\", строка 2"},
      {"short row", {{pkg::kData, "Id;I;III;V1;V2;V3;V4;V5;V6\r\n0;1;2;3\r\n"}}, "\"data.csv\", строка 2: ожидается 9"},
      {"odd columns", {{pkg::kData, "Id;I;III\r\n0;1;2\r\n"}}, "\"data.csv\", строка 1"},
      {"too few samples", {{pkg::kDataInfo, info.substr(0, info.rfind(';') + 1) + "14\r\n"}},
       "\"data.info.csv\", строка 3: в файле \"data.csv\" не хватает"},
      {"extra samples", {{pkg::kDataInfo, info.substr(0, info.rfind(';') + 1) + "12\r\n"}}, "\"data.csv\", строка 21: лишние"},
      {"bad date", {{pkg::kDataInfo, "Id;Power;BTime;ETime;PressureA;PressureB;DataLength\r\n0;25;вчера;2023-03-01T10:15:07.481;1;2;7\r\n"}},
       "\"data.info.csv\", строка 2: BTime"},
      {"bad integer", {{pkg::kExamen, "DATE_CREATE=2023-03-01T10:15:02.481\r\nETYPE=1\r\nHEIGHT=высокий\r\n"}},
       "\"examen.txt\", строка 3: HEIGHT"},
      {"missing integer", {{pkg::kExamen, "DATE_CREATE=2023-03-01T10:15:02.481\r\nETYPE=0\r\n"}}, "нет значения HEIGHT"},
      {"short recognition", {{"frdata.1.bin", "abc"}}, "\"frdata.1.bin\": ожидается 2336"},
      {"bad trend", {{pkg::kHeartRate, "Time(Sec);HR\r\n0;70\r\n1;-5\r\n"}}, "\"heart_rate.csv\", строка 3: HR"},
      {"escaping entry", {{"../evil.txt", "x"}}, "недопустимое имя файла \"../evil.txt\""},
      {"absolute entry", {{"/tmp/evil.txt", "x"}}, "недопустимое имя файла"},
      {"link entry", {{"data.link", "/etc/passwd"}}, "является ссылкой", "data.link"},
      // The database refuses the doctor's name (longer than its column) after the patient was written.
      {"database failure",
       {{pkg::kExamen, "DATE_CREATE=2023-03-01T10:15:02.481\r\nETYPE=1\r\nHEIGHT=1\r\nWEIGHT=1\r\nPRESSURE_A=1\r\n"
                       "PRESSURE_B=1\r\nSUB_MAX_CHSS=1\r\nDOCTOR_NAME=" + std::string(80, 'D') + "\r\n"},
        {pkg::kPacient, Utf8ToCp1251("NAME=Новый\r\nDATE_CREATE=2020-01-02T03:04:05.006\r\n")}},
       ""},
  };
  const std::vector<int64_t> before = Counts();
  // A name with Cyrillic letters and a space, to check that messages quote the file name.
  const std::string bad = Zip("пакет обследования.zip");
  for (const TDamage& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::pair<std::string, std::string>> out;
    // Copies the good package's entries except those the case changes; the changed ones are
    // appended after.
    for (const auto& [name, content] : entries) {
      bool replaced = false;
      for (const auto& [n, v] : c.Changes)
        if (n == name) replaced = true;
      if (!replaced) out.emplace_back(name, content);
    }
    for (const auto& [n, v] : c.Changes)
      if (v != kRemove) out.emplace_back(n, v);
    WriteRaw(bad, out, c.Link);
    try {
      TDataImport().ExecuteAndReturnPacientId(bad);
      ADD_FAILURE() << "imported";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
      // Skipped for the database failure, whose message comes from the database and is not
      // checked.
      if (*c.Expected) {
        EXPECT_NE(std::string(e.what()).find("пакет обследования.zip"), std::string::npos) << e.what();
      }
    }
    // Must hold for every case, including the database failure that comes after the patient row
    // was written.
    EXPECT_EQ(Counts(), before);
  }
}

// Another workstation's package with a key more and an empty last line: imported twice, it finds
// its own patient again and stores the doctor's name as written.
TEST_F(TExchangeTest, HandWrittenPackageFindsItsPatientAgain) {
  const std::string file = Zip("hand.zip");
  // A package with only the patient and examination entries: no samples, no trend and no
  // recognition data.
  WriteRaw(file, {{pkg::kPacient, Utf8ToCp1251("NAME=Сидорова Е.В.\r\nDATE_CREATE=2020-01-02T03:04:05.006\r\n"
                                               "IS_FEMALE=1\r\nDATE_BIRTH=01.02.1960\r\n\r\n")},
                  {pkg::kExamen, Utf8ToCp1251("DATE_CREATE=2023-03-01T10:15:02.481\r\nETYPE=0\r\nHEIGHT=1\r\nWEIGHT=1\r\n"
                                              "PRESSURE_A=1\r\nPRESSURE_B=1\r\nSUB_MAX_CHSS=1\r\n"
                                              "DOCTOR_NAME=Сидорова Е.В.\r\nBENCH_NUM=0\r\n")}});
  const int32_t pacient = TDataImport().ExecuteAndReturnPacientId(file);
  // The second import returns the same patient instead of adding one.
  EXPECT_EQ(TDataImport().ExecuteAndReturnPacientId(file), pacient);
  EXPECT_EQ(Query("select count(*) from PACIENT").at(0).AsInt64(), 1);
  // The birth date is stored as the text written in the package.
  EXPECT_EQ(Query("select DATE_BIRDTH from PACIENT").at(0).AsString(), "01.02.1960");
  // The doctor's name becomes a DOCTOR row with the name as written.
  EXPECT_EQ(Query("select NAME from DOCTOR").at(0).AsString(), "Сидорова Е.В.");
}

TEST_F(TExchangeTest, TruncatedAndOversizedArchivesAreRefused) {
  const std::string good = Zip("good.zip");
  TDataExport().Execute(MakeExam(false), good);
  const std::vector<int64_t> before = Counts();
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Cuts: an empty file, 30 bytes, half the archive, and everything but the last byte.
  for (size_t cut : {size_t{0}, size_t{30}, bytes.size() / 2, bytes.size() - 1}) {
    const std::string file = Zip("cut.zip");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
    EXPECT_THROW(TDataImport().ExecuteAndReturnPacientId(file), EExchangeError) << cut;
  }
  // A file that does not exist is refused with the same error type.
  EXPECT_THROW(TDataImport().ExecuteAndReturnPacientId(Zip("absent.zip")), EExchangeError);
  TDataImport small;
  // A limit of 100 bytes per entry is below the size of the good package's entries, so reading
  // stops with "слишком велик" before anything is stored.
  small.Limits.MaxEntryBytes = 100;
  try {
    small.ExecuteAndReturnPacientId(good);
    ADD_FAILURE() << "imported";
  } catch (const EExchangeError& e) {
    EXPECT_NE(std::string(e.what()).find("слишком велик"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Counts(), before);
}

TEST_F(TExchangeTest, ExportAllWritesOnePackagePerExamination) {
  const std::string folder = FDir.File("all");
  std::filesystem::create_directories(folder);
  // With no examinations nothing is written and 0 is returned.
  EXPECT_EQ(TDataExport::ExportAll(folder), 0);
  MakeExam(false, "Первый/Второй");
  MakeExam(true, "Третий");
  std::vector<int> seen;
  EXPECT_EQ(TDataExport::ExportAll(folder, [&](int k, int n) { seen.push_back(k * 10 + n); }), 2);
  // Encoded as k·10 + n: packages 1 and 2 of 2 give 12 and 22.
  EXPECT_EQ(seen, (std::vector<int>{12, 22}));
  // The '/' in the patient name becomes '_' in the file name.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "Первый_Второй 20230301-101502.zip"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "Третий 20230301-101502.zip"));
}

}  // namespace
}  // namespace kv
