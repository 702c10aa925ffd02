/*
 * Builds the report of one examination. A list of string variables is filled from the exam and the
 * configuration, and a TReportEngine loaded from a template reads it through a callback. The
 * prepared result is then previewed or printed. The expected order is LoadReport,
 * PrepareRepDataList, Prepare, then ShowReport; Engine throws when no template is loaded. An
 * accepted print enqueues the prepared report, with its exam id, to the background database writer
 * unless Stored() already holds, and stored reports can be read back by id and shown in a fresh
 * module.
 */
#include "uBaseReportDM.h"

#include <QFileInfo>
#include <algorithm>

#include "BackgrDbWriter.h"
#include "dbEntities.h"
#include "dmReports.h"
#include "kv_config.h"
#include "kv_ehandler.h"
#include "kv_format.h"
#include "kv_log.h"
#include "kv_paths.h"
#include "kv_utils.h"

namespace kv {

// ---- variables ----

void TReportVariables::Set(const std::string& name, const std::string& value) {
  // The linear search keeps insertion order; setting a known name replaces its value instead of
  // adding a second entry.
  for (auto& item : FItems)
    if (item.first == name) {
      item.second = value;
      return;
    }
  FItems.emplace_back(name, value);
}

std::string TReportVariables::Value(const std::string& name) const {
  for (const auto& item : FItems)
    if (item.first == name) return item.second;
  // An unknown name gives an empty string, which the engine expects for unknown variables.
  return {};
}

bool TReportVariables::Has(const std::string& name) const {
  return std::any_of(FItems.begin(), FItems.end(), [&](const auto& item) { return item.first == name; });
}

void TReportVariables::AddLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // Split at the first '=': "A=b=c" sets A to "b=c". Lines without '=' are skipped, and neither
    // side is trimmed.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    Set(line.substr(0, eq), line.substr(eq + 1));
  }
}

QDateTime ToQDateTime(TDateTime value) {
  const TDateParts d = DecodeDate(value);
  const TTimeParts t = DecodeTime(value);
  // Built without a time spec, so Qt treats the result as local time.
  return QDateTime(QDate(d.Year, d.Month, d.Day), QTime(t.Hour, t.Min, t.Sec, t.MSec));
}

std::string FormatReportTime(TDateTime value) {
  return ToQDateTime(value).toString(QStringLiteral("dd.MM.yyyy hh:mm")).toStdString();
}

// ---- module ----

std::string TBaseReportDM::TemplateFolder() { return GetProgramPath(); }

void TBaseReportDM::LoadReport(const std::string& fileName) {
  const QString path = QString::fromStdString(TemplateFolder() + fileName);
  try {
    FEngine = std::make_unique<TReportEngine>(TReportTemplate::Load(path));
  } catch (const EReportError& e) {
    throw EEcgReport(e.what());
  }
  // The callback reads Variables at each lookup, so values set after LoadReport, as by
  // PrepareRepDataList, still reach the report. It captures this, and the module owns FEngine.
  FEngine->SetValues([this](const QString& name) { return QString::fromStdString(Variables.Value(name.toStdString())); });
}

TReportEngine& TBaseReportDM::Engine() {
  if (!FEngine) throw EEcgReport("Шаблон отчета не загружен");
  return *FEngine;
}

std::unique_ptr<TEntityExam> TBaseReportDM::LoadExam() const {
  ICmd answer = TBackgrDbWrited::ExecCmd(std::make_unique<TCmdGetExamData>(ExamId));
  auto* cmd = dynamic_cast<TCmdGetExamData*>(answer.get());
  // A wrong answer type and a missing exam both end in the same not-found error.
  std::unique_ptr<TEntityExam> exam = cmd != nullptr ? cmd->TakeExam() : nullptr;
  if (!exam) throw EEcgReport(Format("Обследование ID [%d] не найдено в базе данных", ExamId));
  return exam;
}

void TBaseReportDM::PrepareRepDataList() {
  ICmd answer = TBackgrDbWrited::ExecCmd(std::make_unique<TCmdGetNextRUID>());
  const auto* ruid = dynamic_cast<const TCmdGetNextRUID*>(answer.get());
  // The report number is taken before any variable is set; a negative one means none could be
  // given.
  if (ruid == nullptr || ruid->GetRUID() < 0) throw EEcgReport("Не удается получить номер отчета");
  Ruid = ruid->GetRUID();

  // Cleared so variables from an earlier exam, such as BMI, do not carry over into this one.
  Variables.Clear();
  const std::unique_ptr<TEntityExam> exam = LoadExam();
  // Zero prints as blank: a height of 0 gives "", and 170 gives "170".
  const auto number = [](int32_t v) { return v == 0 ? std::string() : std::to_string(v); };
  TReportVariables& v = Variables;
  v.Set("PACIENT_NAME", exam->PacientName);
  v.Set("DATE_BIRDTH", exam->DateBirdth);
  v.Set("IS_FEMAIL", exam->IsFemail ? "1" : "0");
  v.Set("NEHB_MODE", exam->NehbMode ? "1" : "0");
  v.Set("DOCTOR_NAME", exam->DoctorName);
  v.Set("HEIGHT", number(exam->Height));
  v.Set("WEIGHT", number(exam->Weight));
  v.Set("PRESSURE_A", number(exam->PressureA));
  v.Set("PRESSURE_B", number(exam->PressureB));
  v.Set("SUB_MAX_CHSS", number(exam->SubMaxChSS));
  v.Set("ADDRESS", exam->Address);
  v.Set("DIAGNOSE", exam->Diagnose);
  v.Set("COMMENT", exam->Comment);
  v.Set("IS_SECOND", exam->IsSecond ? "Повторно" : "");
  v.Set("IS_URGENT", exam->IsUrgent ? "Срочно" : "");
  std::string heightWeight = Format("%d/%d", exam->Height, exam->Weight);
  // Only both values zero count as unknown; 170/0 stays "170/0" and still asks for the index. BMI
  // stays unset for 0/0, so it reads as empty.
  if (heightWeight == "0/0") {
    heightWeight.clear();
  } else {
    const std::string bmi = GetBodyMassIndexStr(exam->Weight, exam->Height);
    if (!bmi.empty()) heightWeight += " (ИМТ - " + bmi + ")";
    v.Set("BMI", bmi);
  }
  v.Set("HEIGHT_WEIGHT", heightWeight);
  // The slash appears only when both flags are set, giving "Повторно/Срочно"; otherwise one word
  // or nothing.
  v.Set("EXT_PARAMS", v.Value("IS_SECOND") + (exam->IsSecond && exam->IsUrgent ? "/" : "") + v.Value("IS_URGENT"));
  v.Set("EXAM_TIME", FormatReportTime(exam->DateCreate));
  v.Set("PRINT_DATE", FormatReportTime(Now()));
  v.Set("APPLICATION_NAME", kTitle);
  v.Set("OWNER_NAME", gKVConfig != nullptr ? gKVConfig->GetOwner() : std::string());
  v.Set("RUID", std::to_string(Ruid));
  v.Set("RESOLUTION", Resolution);
  // Without a configuration the scale reads 25 мм/сек and 10 мм/мВ.
  const int32_t speed = gKVConfig != nullptr ? gKVConfig->GetBEcgReportSpeed() : 25;
  const int32_t ampl = gKVConfig != nullptr ? gKVConfig->GetBEcgReportAmpl() : 10;
  v.Set("SCALE_INFO", Format("%d мм/сек  %d мм/мВ", speed, ampl));
}

void TBaseReportDM::Prepare() { FPrepared = Engine().Prepare(); }

QString TBaseReportDM::DocumentName() const {
  const std::string name = Variables.Value("PACIENT_NAME");
  QString doc = QStringLiteral("Отчет");
  // A negative Ruid leaves the number out of the name.
  if (Ruid >= 0) doc += QStringLiteral(" %1").arg(Ruid);
  if (!name.empty()) doc += QStringLiteral(" ") + QString::fromStdString(name);
  return doc;
}

bool TBaseReportDM::ShowReport(bool printNow) {
  TReportShowOptions options;
  options.Title = QString::fromUtf8(kTitle);
  options.DocumentName = DocumentName();
  options.PrintDialog = PrintDialog;
  IReportPresenter* presenter = GetReportPresenter();
  if (!printNow) {
    if (presenter == nullptr) throw EEcgReport("Просмотр отчета недоступен");
    // Preview returns only when the window closes. The callback may run several times, each print
    // overwriting FLastPrint and each accepted one going through ReportPrinted.
    presenter->Preview(FPrepared, options, [this](const TReportPrintResult& result) {
      FLastPrint = result;
      if (result.Printed) ReportPrinted();
    });
    return Printed && Stored();
  }
  FLastPrint = presenter != nullptr ? presenter->Print(FPrepared, options)
                                    : PrintToPdfFolder(FPrepared, options.DocumentName);
  // A result that is neither printed nor carries an Error is a cancelled dialog, and the method
  // returns quietly.
  if (FLastPrint.Printed)
    ReportPrinted();
  else if (!FLastPrint.Error.isEmpty())
    throw EEcgReport("Отчет не напечатан: " + FLastPrint.Error.toStdString());
  return Printed && Stored();
}

void TBaseReportDM::ReportPrinted() {
  LogIF("Печать отчета [%s]..", ClassName());
  // Printed is set before saving, so a failed save still counts as printed while the report stays
  // unsaved.
  Printed = true;
  if (Stored()) return;
  LogIF("Сохранение отчета [%s] БД ID [%d]", ClassName(), Ruid);
  // The exam id goes into the saved bytes so that FindStoredReport can later match the report to
  // its exam through ExamIdOf.
  FPrepared.ExamId = ExamId;
  const QByteArray bytes = FPrepared.Save();
  try {
    TBackgrDbWrited::Inqueue(std::make_unique<TEntityReport>(PacientId, EType, std::string(bytes.constData(), static_cast<size_t>(bytes.size()))));
  } catch (const std::exception& e) {
    // Not stored: the next print of this report tries again.
    LogException(Format("Отчет [%s] не сохранен", ClassName()), e);
    throw EEcgReport(std::string("Отчет напечатан, но не сохранен в базе данных. Напечатайте его еще раз, чтобы сохранить.") +
                     kTechnicalInfo + e.what());
  }
  // Reached only when Inqueue returned without throwing.
  LastSavedRuid = Ruid;
}

TPreparedReport TBaseReportDM::LoadReportFromDB(int32_t reportId) {
  std::string data;
  if (!TReportDM::Load(reportId, data))
    throw EEcgReport(Format("Отчет БД ID [%d] не найден или пуст", reportId));
  try {
    return TPreparedReport::Load(QByteArray(data.data(), static_cast<qsizetype>(data.size())));
  } catch (const EReportError& e) {
    throw EEcgReport(Format("Отчет БД ID [%d] не удается прочитать: %s", reportId, e.what()));
  }
}

std::optional<int32_t> TBaseReportDM::FindStoredReport(int32_t examId) {
  return FindStoredExamReport(examId, [](const std::string& content) {
    // fromRawData wraps the string's bytes without copying them, and content lives for the whole
    // call.
    return TPreparedReport::ExamIdOf(QByteArray::fromRawData(content.data(), static_cast<qsizetype>(content.size())));
  });
}

void TBaseReportDM::ShowReportFromDB(int32_t reportId) {
  LogIF("Отображение отчета [%s] БД ID [%d]..", "TBaseReportDM", reportId);
  TBaseReportDM dm;
  // LastSavedRuid is made equal to Ruid, the same state ReportPrinted leaves after a save, before
  // the stored report is shown.
  dm.LastSavedRuid = dm.Ruid;
  dm.SetPreparedReport(LoadReportFromDB(reportId));
  dm.PrintDialog = gKVConfig != nullptr && gKVConfig->EnableSysPrintDlg;
  // Preview only, so this throws when no presenter is installed.
  dm.ShowReport(false);
}

}  // namespace kv
