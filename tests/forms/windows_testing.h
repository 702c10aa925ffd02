/*
 * Lists the program's windows by name, each paired with a factory that builds a fresh window.
 * Tests can walk the list and open every window in turn. Nothing is built until a factory is
 * called, and the caller owns each window through the returned unique_ptr. Only two entries read
 * outside state: the recognition window takes the photo list and the report preview takes the
 * prepared report, both by reference.
 */
#pragma once
// The program's windows, each made as a user first sees it, for the checks that walk them all.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QStringLiteral>

#include "fBPEditor.h"
#include "fBicReportWizard.h"
#include "fCatalog.h"
#include "fDateRange.h"
#include "fDoctorsVoc.h"
#include "fEcgViewerStatic.h"
#include "fExamLeads.h"
#include "fHelp.h"
#include "fMain.h"
#include "fNewExam.h"
#include "fOptions.h"
#include "fPowerEditor.h"
#include "fRecognControl.h"
#include "fReportPreview.h"
#include "fSimpleMemo.h"
#include "fmProgramEditor.h"

namespace kv::testing {

using TWindowMakers = std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>>;

// photos and report are the data the recognition and report windows show; they outlive the list.
inline TWindowMakers EveryWindow(TPhotoList& photos, const TPreparedReport& report) {
  // A walk visits the windows in the order listed here. The report preview gets default show
  // options and a print callback that ignores its result. The memo window gets fixed sample text.
  return {
      {"main", [] { return std::make_unique<TMainF>(); }},
      {"help", [] { return std::make_unique<THelpF>(); }},
      {"options", [] { return std::make_unique<TOptionsF>(); }},
      {"new exam", [] { return std::make_unique<TNewExamF>(1, -1); }},
      {"exam leads", [] { return std::make_unique<TExamLeadsF>(false); }},
      {"programs", [] { return std::make_unique<TProgramEditor>(); }},
      {"date range", [] { return std::make_unique<TDateRangeF>(); }},
      {"pressure", [] { return std::make_unique<TBPEditorF>(); }},
      {"power", [] { return std::make_unique<TPowerEditorF>(); }},
      {"doctors", [] { return std::make_unique<TDoctorsVocF>(); }},
      {"report preview",
       [&] { return std::make_unique<TReportPreviewF>(report, TReportShowOptions{}, [](const TReportPrintResult&) {}); }},
      {"recognition", [&] { return std::make_unique<TRecognControl>(photos); }},
      {"catalog", [] { return std::make_unique<TCatalogF>(); }},
      {"report wizard", [] { return std::make_unique<TBicReportWizard>(); }},
      {"viewer", [] { return std::make_unique<TEcgViewerStaticF>(); }},
      {"memo", [] { return std::make_unique<TSimpleMemo>(QStringLiteral("Текст"), "", "строка"); }},
  };
}

}  // namespace kv::testing
