#pragma once
// The list of the examinations of a period by doctor ("Examens.frf"): every examination from the
// first chosen day to the end of the last one, those without a doctor included.
#include <QDate>
#include <string>

#include "dbBaseDSetDM.h"
#include "uBaseReportDM.h"

namespace kv {

class TExamensReportDM : public TBaseDSetDM {
 public:
  static constexpr const char* kSelect =
      "select e.date_create, p.pacient_name, p.date_birdth, e.etype, e.diagnose, d.name\n"
      "from examen e\n"
      "inner join pacient p on p.id=e.ref_pacient\n"
      "left join doctor d on d.id=e.ref_doctor\n"
      "where e.date_create >= :from_date and e.date_create < :to_date\n"
      "order by d.name, e.date_create";

  TExamensReportDM();

  // The list of the days from..to (both included), previewed; the dates come from the period dialog.
  static void Execute(const QDate& from, const QDate& to);
  // Reads the examinations from 00:00 of `from` to the end of `to` and lays the list out.
  void Build(const QDate& from, const QDate& to);
  // The value a template asks for: a column of the current row (dates as "dd.mm.yyyy hh:nn", ETYPE
  // also as the words ETYPE_NAME), else a variable.
  QString GetValue(const QString& name);

  TBaseReportDM& Report() { return FReport; }
  TReportVariables& Variables() { return FReport.Variables; }

 private:
  TBaseReportDM FReport;
};

}  // namespace kv
