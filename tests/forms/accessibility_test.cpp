// Every window's controls carry an object name and an accessible name.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QLineEdit>
#include <QPushButton>

#include "../db/db_testing.h"
#include "../model/review_photos_testing.h"
#include "accessibility_testing.h"
#include "fBPEditor.h"
#include "fBicReportWizard.h"
#include "fCatalog.h"
#include "fEcgViewerStatic.h"
#include "fSimpleMemo.h"
#include "fDateRange.h"
#include "fDoctorsVoc.h"
#include "fExamLeads.h"
#include "fHelp.h"
#include "fMain.h"
#include "fNewExam.h"
#include "fOptions.h"
#include "fPowerEditor.h"
#include "fRecognControl.h"
#include "fReportPreview.h"
#include "fmProgramEditor.h"

namespace kv {
namespace {

class TAccessibilityTest : public testing::TDbTest {};

TEST_F(TAccessibilityTest, EveryControlIsNamed) {
  TPhotoList photos = testing::ThreeLudbStages();
  TPreparedReport report;
  report.Pages.resize(1);
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows = {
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
  // The check itself finds a button without an object name and an edit without any name.
  QWidget probe;
  auto* b = new QPushButton(QStringLiteral("Да"), &probe);
  new QLineEdit(&probe);
  EXPECT_EQ(testing::UnnamedControls(&probe).size(), 2u);
  b->setObjectName(QStringLiteral("btnYes"));
  EXPECT_EQ(testing::UnnamedControls(&probe).size(), 1u);

  for (const auto& [name, make] : windows) {
    SCOPED_TRACE(name);
    std::unique_ptr<QWidget> w = make();
    w->show();
    EXPECT_EQ(testing::UnnamedControls(w.get()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kv
