/*
 * Builds the SQL for a catalog selection together with its positional values, and opens it as one
 * cursor ordered by name. Rows are read into FRows in batches of kBatch: the first batch comes at
 * Open, and later batches come when FetchMore is called or when Find runs out of rows. FAtEnd
 * stops further reads once the cursor is exhausted or has failed. CatalogDateText formats a prefix
 * of the examination kind followed by the date and time.
 */
#include "dbCatalogList.h"

#include <cstdio>

#include "kvDb.h"

namespace kv {
namespace {

// FetchMore reads the columns of this select by position: 0 is ID, 1 is the name and 2 is the
// birth date.
constexpr const char* kColumns = " select P.ID, P.PACIENT_NAME, P.DATE_BIRDTH from PACIENT P";
// The name index gives the order, so the first rows come without sorting the whole selection.
constexpr const char* kOrder = " order by P.PACIENT_NAME_UPPER";

}  // namespace

TCatalogPatientList::TCatalogPatientList()
    : FStmt(TKvDb::GetThreadConn().GetFIBDatabase(),
            TKvDb::GetThreadConn().GetFIBDatabase().DefaultTransaction()) {}

TCatalogPatientList::~TCatalogPatientList() {
  try {
    FStmt.Close();
  } catch (...) {  // a connection already gone
  }
}

std::string TCatalogPatientList::SelectSQL(TCatalogSelection selection, const TCatalogFilter& filter,
                                           TDateTime today, TDbValues& params) {
  // Values are appended in the order their "?" placeholders appear in the text, so the list must
  // start empty.
  params.clear();
  std::string sql = kColumns;
  // Each date selection adds one EXISTS subquery with a single value, the first day it covers.
  auto since = [&](TDateTime start) {
    sql += " where exists (select 1 from EXAMEN E where E.REF_PACIENT=P.ID and E.DATE_CREATE>=?)";
    params.emplace_back(start);
  };
  const TDateParts d = DecodeDate(today);
  switch (selection) {
    case TCatalogSelection::All:
      break;
    case TCatalogSelection::Year:
      since(EncodeDate(d.Year, 1, 1));
      break;
    case TCatalogSelection::Month:
      since(EncodeDate(d.Year, d.Month, 1));
      break;
    case TCatalogSelection::Today:
      // Casting to an integer drops the fraction of the TDateTime, which leaves midnight of the
      // same day.
      since(static_cast<TDateTime>(static_cast<int64_t>(today)));
      break;
    case TCatalogSelection::Filter: {
      // A patient is listed once when one of their examinations matches every ticked criterion.
      sql += " where exists (select 1 from EXAMEN E where E.REF_PACIENT=P.ID";
      // The exam criteria go inside the subquery and add their own values to params; the patient
      // criteria come after the closing parenthesis, apply to P, and take no values.
      sql += CatalogExamCriteria(filter, params) + ")";
      sql += CatalogPatientCriteria(filter);
      break;
    }
  }
  return sql + kOrder;
}

void TCatalogPatientList::Open(TCatalogSelection selection, const TCatalogFilter& filter) {
  Close();
  TDbValues params;
  FStmt.SetSQL(SelectSQL(selection, filter, Date(), params));
  FStmt.Execute(params);
  FActive = true;
  FAtEnd = false;
  // The first batch is read at once, so a selection that is not empty shows rows right after Open.
  FetchMore();
}

void TCatalogPatientList::Close() {
  FStmt.Close();
  FRows.clear();
  FActive = false;
  FAtEnd = true;
}

int TCatalogPatientList::FetchMore(int n) {
  int got = 0;
  TDbValues row;
  while (!FAtEnd && got < n) {
    bool fetched = false;
    try {
      fetched = FStmt.Open() && FStmt.Fetch(row);
    } catch (...) {
      // The error is still rethrown after the flag is set.
      FAtEnd = true;  // a failed cursor is not asked again
      throw;
    }
    if (!fetched) {
      FAtEnd = true;
      break;
    }
    TCatalogPatientRow r;
    r.Id = row.at(0).AsInteger();
    // A NULL name or birth date is left as an empty string.
    if (!row.at(1).IsNull()) r.Name = row[1].AsString();
    if (!row.at(2).IsNull()) r.DateBirdth = row[2].AsString();
    FRows.push_back(std::move(r));
    ++got;
  }
  return got;
}

int TCatalogPatientList::Find(int32_t id) {
  for (int i = 0;; ++i) {
    // When i reaches the rows read so far, another batch is read. For example, with 100 rows read
    // and the patient at index 150, i == 100 triggers a read of rows 100–199, and the match is
    // found at 150. A batch that brings nothing means the selection ends without the patient.
    if (i == Count() && FetchMore() == 0) return -1;
    if (FRows[static_cast<size_t>(i)].Id == id) return i;
  }
}

std::string CatalogDateText(int etype, TDateTime created) {
  const TDateParts d = DecodeDate(created);
  const TTimeParts t = DecodeTime(created);
  char buf[48];
  // An etype of 1 gives "вел."; every other value gives "экг.". The year is printed modulo 100.
  std::snprintf(buf, sizeof buf, "%s%02d.%02d.%02d %02d:%02d", etype == 1 ? "вел." : "экг.", d.Day, d.Month,
                d.Year % 100, t.Hour, t.Min);
  return buf;
}

}  // namespace kv
