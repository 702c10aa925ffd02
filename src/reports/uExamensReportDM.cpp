/*
 * Lists the examinations of a date period. Build opens a query over the period, fills the report
 * variables and hands the engine two things: a value callback, GetValue, that reads the current
 * row, and a source that walks the rows. After Prepare has read everything, the query is closed.
 */
#include "uExamensReportDM.h"

#include "kv_config.h"
#include "kv_log.h"

namespace kv {

namespace {
TDateTime ToDateTime(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }
}  // namespace

// This report can't be edited and isn't stored when printed.
TExamensReportDM::TExamensReportDM() {
  Editable = false;
  FReport.StoreWhenPrinted = false;
}

void TExamensReportDM::Execute(const QDate& from, const QDate& to) {
  TExamensReportDM dm;
  dm.FReport.PrintDialog = gKVConfig != nullptr && gKVConfig->EnableSysPrintDlg;
  dm.Build(from, to);
  dm.FReport.ShowReport(false);
}

void TExamensReportDM::Build(const QDate& from, const QDate& to) {
  // An invalid date, or a start after the end, stops the build with the period in the message.
  if (!from.isValid() || !to.isValid() || from > to)
    throw EEcgReport("Неверно указан период: " + from.toString(QStringLiteral("dd.MM.yyyy")).toStdString() + " - " +
                     to.toString(QStringLiteral("dd.MM.yyyy")).toStdString());
  FReport.LoadReport("Examens.frf");
  LogIF("Отчет по обследованиям за период [%s - %s]", from.toString(Qt::ISODate).toUtf8().constData(),
        to.toString(Qt::ISODate).toUtf8().constData());
  // The end bound is midnight after `to`, and the query uses a strict less-than, so the last day
  // is included whole.
  Init(kSelect, {ToDateTime(from), ToDateTime(to.addDays(1))});

  TReportVariables& v = FReport.Variables;
  v.Clear();
  v.Set("PRINT_DATE", FormatReportTime(Now()));
  v.Set("FROM_DATE", from.toString(QStringLiteral("dd.MM.yyyy")).toStdString());
  v.Set("TO_DATE", to.toString(QStringLiteral("dd.MM.yyyy")).toStdString());
  v.Set("APPLICATION_NAME", TBaseReportDM::kTitle);
  v.Set("OWNER_NAME", gKVConfig != nullptr ? gKVConfig->GetOwner() : std::string());
  // The count is taken right after Init has opened the query, before the engine walks the rows.
  v.Set("EXAM_COUNT", std::to_string(DS().RecordCount()));

  TReportEngine& engine = FReport.Engine();
  engine.SetValues([this](const QString& name) { return GetValue(name); });
  engine.SetSource(QStringLiteral("Examens"), {[this] { DS().First(); }, [this] { DS().Next(); },
                                               [this] { return DS().IsEmpty() || DS().Eof(); }});
  FReport.Prepare();
  // The query is closed only after Prepare, because GetValue reads its rows while the pages are
  // laid out.
  DS().Close();
}

QString TExamensReportDM::GetValue(const QString& name) {
  TDataSet& ds = DS();
  const std::string field = name.toUpper().toStdString();
  // Columns are read only while a row is current; otherwise the name falls through to the
  // variables.
  if (ds.Active() && !ds.IsEmpty() && !ds.Eof()) {
    if (field == "ETYPE_NAME")
      return ds.Value("ETYPE").AsInteger() == 1 ? QStringLiteral("Велоэргометрия") : QStringLiteral("ЭКГ покоя");
    if (ds.HasField(field)) {
      const TDbValue& value = ds.Value(field);
      if (field == "DATE_CREATE") return value.IsNull() ? QString() : QString::fromStdString(FormatReportTime(value.AsDouble()));
      return QString::fromStdString(value.AsString());
    }
  }
  return QString::fromStdString(FReport.Variables.Value(name.toStdString()));
}

}  // namespace kv
