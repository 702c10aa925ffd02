// kalvo-report: the workstation's reports without windows, for batch printing, archiving and checks.
//   kalvo-report rest   --db LOCATION --exam ID [--at SECONDS] -o OUT.pdf [--store]
//   kalvo-report stress --db LOCATION --exam ID [--skip N,N..] [--conclusion FILE] -o OUT.pdf
//   kalvo-report period --db LOCATION --from DATE --to DATE -o OUT.pdf
//   kalvo-report show   --db LOCATION --report ID -o OUT.pdf
#include <QDate>
#include <QFile>
#include <QStringDecoder>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbEntities.h"
#include "dmReports.h"
#include "fbClient.h"
#include "kvDb.h"
#include "kv_config.h"
#include "kv_cp1251.h"
#include "uBicEcgReportDM.h"
#include "uEcgReportDM.h"
#include "uExamModel.h"
#include "uExamensReportDM.h"

namespace {

// Printed after every parse error and for --help.
constexpr const char* kUsage =
    "usage: kalvo-report rest   --db LOCATION --exam ID [--at SECONDS] -o OUT.pdf [--store]\n"
    "       kalvo-report stress --db LOCATION --exam ID [--skip N,N..] [--conclusion FILE] -o OUT.pdf\n"
    "       kalvo-report period --db LOCATION --from DATE --to DATE -o OUT.pdf\n"
    "       kalvo-report show   --db LOCATION --report ID -o OUT.pdf\n"
    "  rest    the one-page ECG report of a stored examination, the strip from SECONDS (default 0)\n"
    "  stress  the stress-test report of a stored stress test: conclusion, trends, ST table, complexes\n"
    "  period  the examinations from the first to the last day (both included; DATE yyyy-mm-dd or dd.mm.yyyy)\n"
    "  show    a stored report as it was printed\n"
    "  --skip  stages (numbered from 1) left out of the stress report, as unticked in its wizard\n"
    "  --conclusion FILE  the conclusion text (UTF-8, or Windows-1251) printed instead of the stored one\n"
    "  --store store the prepared report in the database, as printing it does\n"
    "  --ini FILE  the workstation's settings (report speed, gain, grid, owner); default: the\n"
    "              program's own INI beside it\n";

// Exam and Report stay -1 and From and To stay invalid dates when not given; Parse uses exactly
// these values to tell whether a command got what it needs.
struct TOptions {
  std::string Command, Db, Out, Ini, Conclusion;
  int Exam = -1, Report = -1;
  double At = 0;
  QDate From, To;
  bool Store = false, Help = false;
  std::vector<int> Skip;
};

// Accepts only a whole, non-negative int: std::stoi skips leading blanks and takes a sign, so " 5"
// and "+5" pass but "5 " and "5x" fail, and an out-of-range number throws and is folded into used
// = 0.
int Whole(const std::string& what, const std::string& text) {
  size_t used = 0;
  int v = 0;
  try {
    v = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || v < 0) throw std::invalid_argument("bad " + what + " '" + text + "'");
  return v;
}

// The ISO form is tried first, then the day-first form; a day that does not exist in its month
// fails both.
QDate ParseDate(const std::string& what, const std::string& text) {
  const QString t = QString::fromStdString(text);
  QDate d = QDate::fromString(t, Qt::ISODate);
  if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
  if (!d.isValid()) throw std::invalid_argument("bad " + what + " '" + text + "'");
  return d;
}

TOptions Parse(int argc, char** argv) {
  TOptions o;
  if (argc < 2) throw std::invalid_argument("no command");
  o.Command = argv[1];
  if (o.Command == "--help" || o.Command == "-h") {
    o.Help = true;
    return o;
  }
  if (o.Command != "rest" && o.Command != "stress" && o.Command != "period" && o.Command != "show")
    throw std::invalid_argument("unknown command '" + o.Command + "'");
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i past the value so the loop does not read it again as an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
      return argv[++i];
    };
    if (a == "--db") o.Db = value();
    else if (a == "--exam") o.Exam = Whole("--exam", value());
    else if (a == "--report") o.Report = Whole("--report", value());
    else if (a == "--at") {
      const std::string t = value();
      try {
        size_t used = 0;
        o.At = std::stod(t, &used);
        // This throw lands in the catch below, so every kind of bad --at value gets the same
        // message.
        if (used != t.size() || !std::isfinite(o.At) || o.At < 0) throw std::invalid_argument(t);
      } catch (const std::exception&) {
        throw std::invalid_argument("bad --at '" + t + "'");
      }
    } else if (a == "--from") o.From = ParseDate("--from", value());
    else if (a == "--to") o.To = ParseDate("--to", value());
    else if (a == "-o") o.Out = value();
    else if (a == "--ini") o.Ini = value();
    else if (a == "--conclusion") o.Conclusion = value();
    else if (a == "--store") o.Store = true;
    else if (a == "--skip") {
      const std::string list = value();
      size_t from = 0;
      // The "<=" makes a trailing comma or an empty list yield an empty last piece, which Whole
      // refuses; "2,3" gives 2 and 3 and then stops at from = 4. Duplicates are kept.
      while (from <= list.size()) {
        size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        const int n = Whole("--skip", list.substr(from, comma - from));
        // Whole allows 0, but stages are numbered from 1.
        if (n < 1) throw std::invalid_argument("bad --skip '" + list + "'");
        o.Skip.push_back(n);
        from = comma + 1;
      }
    }
    else throw std::invalid_argument("unknown option '" + a + "'");
  }
  // After the loop, each command's required options are checked, and options meant for another
  // command are refused rather than ignored.
  if (o.Db.empty()) throw std::invalid_argument("--db LOCATION is needed");
  if (o.Out.empty()) throw std::invalid_argument("-o OUT.pdf is needed");
  if (o.Command == "rest" && o.Exam < 0) throw std::invalid_argument("'rest' needs --exam ID");
  if (o.Command == "stress" && o.Exam < 0) throw std::invalid_argument("'stress' needs --exam ID");
  if (o.Command == "period" && (!o.From.isValid() || !o.To.isValid())) throw std::invalid_argument("'period' needs --from DATE --to DATE");
  if (o.Command == "show" && o.Report < 0) throw std::invalid_argument("'show' needs --report ID");
  if (!o.Skip.empty() && o.Command != "stress") throw std::invalid_argument("--skip is for 'stress' only");
  if (!o.Conclusion.empty() && o.Command != "stress") throw std::invalid_argument("--conclusion is for 'stress' only");
  if (o.Store && o.Command != "rest") throw std::invalid_argument("--store is for 'rest' only");
  return o;
}

// The text of a conclusion file: UTF-8, or Windows-1251 when it is not valid UTF-8.
std::string ReadConclusion(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read --conclusion '" + path + "': " + f.errorString().toStdString());
  const QByteArray bytes = f.readAll();
  // Stateless decoding takes the bytes as one complete text; hasError then tells whether they were
  // valid UTF-8 (plain ASCII always is), and only otherwise are they read again as Windows-1251.
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (!decoder.hasError()) return text.toStdString();
  return kv::Cp1251ToUtf8(bytes.toStdString());
}

void Write(const kv::TPreparedReport& report, const std::string& out) {
  report.WritePdf(QString::fromStdString(out));
  // The page count is printed after writing so that scripts can check it.
  std::printf("pages: %d\nwritten: %s\n", report.PageCount(), out.c_str());
}

int RunRest(const TOptions& o) {
  kv::TExamModel model;
  model.SetIsLive(false);
  model.Init(o.Exam);
  const kv::TEntityExam* exam = model.GetExam();
  if (exam == nullptr) throw std::runtime_error("examination " + std::to_string(o.Exam) + " not found");
  const int32_t len = model.GetDataLength();
  // The check below also makes len - at positive, so the photo length is never zero or negative.
  const auto at = static_cast<int32_t>(std::lround(o.At * kv::kSamplesPerSecond));
  if (at >= len)
    throw std::runtime_error("--at " + std::to_string(o.At) + " is beyond the " + std::to_string(len) + " samples");
  kv::TEcgReportArgs args;
  args.ExamId = o.Exam;
  args.PacientId = exam->PacientId;
  // Report speed and gain come from the settings when they are loaded; otherwise the
  // TEcgReportArgs defaults stay.
  if (kv::gKVConfig != nullptr) {
    args.Speed = kv::gKVConfig->GetBEcgReportSpeed();
    args.Ampl = kv::gKVConfig->GetBEcgReportAmpl();
  }
  args.StartPosition = 0;
  args.EcgTimeSec = o.At;
  args.IsResting = exam->EType == 0;
  // Ten seconds (or what is left) measured; the strip shows the first page width of them.
  args.Photo = model.CreatePhoto(at, std::min<int32_t>(5000, len - at));
  kv::TEcgReportDM dm;
  dm.Build(args);
  // Samples in the strip times mm/s, divided by samples per second, gives the strip length in
  // millimetres.
  const double mm = dm.StripCount() * static_cast<double>(args.Speed) / kv::kSamplesPerSecond;
  std::printf("examination %d: %s, report number %d\n", o.Exam, args.IsResting ? "resting ECG" : "stress test", dm.Ruid);
  std::printf("strip: %d samples from %d, %.1f mm at %d mm/s\n", dm.StripCount(), at, mm, args.Speed);
  Write(dm.PreparedReport(), o.Out);
  if (o.Store) {
    dm.ReportPrinted();
    // The row the report went into: the patient's newest.
    kv::TReportDM reports;
    int32_t id = -1;
    // id stays -1 when the patient's reports cannot be opened or there are none.
    if (reports.InitForPacient(args.PacientId))
      for (reports.DS().First(); !reports.DS().Eof(); reports.DS().Next()) id = std::max(id, reports.DS().Value("ID").AsInteger());
    std::printf("stored report: %d\n", id);
  }
  return 0;
}

// The stress report as the wizard's "Отчет" prepares it, with what it holds printed for scripts.
int RunStress(const TOptions& o) {
  kv::TExamModel model;
  model.SetIsLive(false);
  model.Init(o.Exam);
  const kv::TEntityExam* exam = model.GetExam();
  if (exam == nullptr) throw std::runtime_error("examination " + std::to_string(o.Exam) + " not found");
  if (exam->EType != 1) throw std::runtime_error("examination " + std::to_string(o.Exam) + " is not a stress test");
  // The report photos must be loaded before the --skip numbers are checked against their count.
  model.SureReportPhotosLoaded();
  const kv::TPhotoList& photos = model.GetReportPhotos();
  for (const int n : o.Skip) {
    if (n > photos.Count()) throw std::runtime_error("--skip " + std::to_string(n) + ": the examination has " + std::to_string(photos.Count()) + " stages");
    // Parse guarantees n >= 1 and the check above guarantees n <= Count, so n - 1 is a valid
    // index; a stage given twice is simply turned off twice.
    photos[n - 1]->InitActive(false);
  }
  kv::TBicEcgReportDM dm;
  // Set before Build so the report is built with the replacement text.
  if (!o.Conclusion.empty()) dm.ResolutionOverride = ReadConclusion(o.Conclusion);
  dm.Build(model);
  std::string active;
  // Read after Build, so it lists the stages still active, numbered from 1 and separated by
  // spaces.
  for (int i = 0; i < photos.Count(); ++i)
    if (photos[i]->GetActive()) active += (active.empty() ? "" : " ") + std::to_string(i + 1);
  std::printf("examination %d: stress test, report number %d\n", o.Exam, dm.Ruid);
  std::printf("stages: %d, printed: %s\n", photos.Count(), active.c_str());
  std::printf("trends: %s\n", dm.TrendsDrawn() ? "yes" : "no");
  std::string columns;
  int columnCount = 0;
  // The blocks are flattened into one list of stage numbers; c.Photo counts from 0, so one is
  // added.
  for (const auto& block : dm.TableBlocks())
    for (const auto& c : block) {
      columns += (columns.empty() ? "" : " ") + std::to_string(c.Photo + 1);
      ++columnCount;
    }
  std::printf("st table: %d columns in %zu blocks, stages: %s\n", columnCount, dm.TableBlocks().size(), columns.c_str());
  std::string rows;
  for (const auto& row : dm.ComplexRows()) {
    // Rows are separated by " |", and each number inside a row is preceded by a space.
    rows += rows.empty() ? "" : " |";
    for (const int i : row) rows += " " + std::to_string(i + 1);
  }
  std::printf("complex rows: %zu, stages:%s\n", dm.ComplexRows().size(), rows.c_str());
  Write(dm.PreparedReport(), o.Out);
  return 0;
}

int RunPeriod(const TOptions& o) {
  kv::TExamensReportDM dm;
  dm.Build(o.From, o.To);
  // The number of examinations is taken from the report's EXAM_COUNT variable after Build.
  std::printf("examinations: %s\n", dm.Variables().Value("EXAM_COUNT").c_str());
  Write(dm.Report().PreparedReport(), o.Out);
  return 0;
}

int RunShow(const TOptions& o) {
  // The stored report is written as it was saved, without being built again.
  Write(kv::TBaseReportDM::LoadReportFromDB(o.Report), o.Out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform unless the environment names one; this must be done before
  // QGuiApplication is constructed.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  TOptions o;
  try {
    o = Parse(argc, argv);
  } catch (const std::exception& e) {
    // Parse errors exit with 2 and the usage text; failures while running exit with 1.
    std::fprintf(stderr, "kalvo-report: %s\n%s", e.what(), kUsage);
    return 2;
  }
  if (o.Help) {
    std::printf("%s", kUsage);
    return 0;
  }
  // Created only after parsing, so --help and bad arguments need no GUI platform.
  QGuiApplication app(argc, argv);
  std::unique_ptr<kv::TKVConfig> config;
  int rc = 0;
  try {
    config = std::make_unique<kv::TKVConfig>(o.Ini);
    // The global points to the config owned by this function; it is cleared below before config is
    // destroyed at return.
    kv::gKVConfig = config.get();
    // Each command runs on this thread's single connection, opened before any Run function.
    kv::TKvDb& db = kv::TKvDb::CreateThreadConn();
    db.ConnString().SetSerializedConnString("Location=" + o.Db);
    db.Connect();
    if (o.Command == "rest")
      rc = RunRest(o);
    else if (o.Command == "stress")
      rc = RunStress(o);
    else if (o.Command == "period")
      rc = RunPeriod(o);
    else
      rc = RunShow(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalvo-report: %s\n", e.what());
    rc = 1;
  }
  // An exception can be thrown before the connection is created, so it is destroyed only if it
  // exists.
  if (kv::TKvDb::SearchThreadConn(false) != nullptr) kv::TKvDb::DestroyThreadConn();
  kv::gKVConfig = nullptr;
  // Every command needs --db, so the client is always shut down here.
  kv::fb::Shutdown();
  return rc;
}
