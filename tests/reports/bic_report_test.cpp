// The stress-test report of a stored stress test: the conclusion, the trends, the ST table with a
// column for every printed stage, the averaged complexes of every printed stage, the pictures of the
// report folder, and stages switched off left out.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <string>

#include "../db/db_testing.h"
#include "../render/render_testing.h"
#include "report_testing.h"
#include "stress_exam_testing.h"
#include "kv_format.h"
#include "kvDb.h"
#include "uBicEcgReportDM.h"
#include "uExamModel.h"

namespace kv {
namespace {

using testing::AllText;
using testing::PageTexts;

class BicReportTest : public testing::TDbTest {
 protected:
  std::unique_ptr<TExamModel> Open(int32_t id) { return testing::OpenStoredExam(id); }
  static std::vector<int> Columns(const TBicEcgReportDM& dm) {
    std::vector<int> out;
    for (const auto& block : dm.TableBlocks())
      for (const auto& c : block) out.push_back(c.Photo);
    return out;
  }
  static std::vector<int> Complexes(const TBicEcgReportDM& dm) {
    std::vector<int> out;
    for (const auto& row : dm.ComplexRows()) out.insert(out.end(), row.begin(), row.end());
    return out;
  }
};

TEST_F(BicReportTest, EveryStageHasItsColumnAndItsComplexesAndTheFolderItsPictures) {
  const int32_t id = testing::AddStressExam(2);
  auto m = Open(id);
  m->SetConclusion({"PAGE_EXAMFINISH_REASON=Причины прекращения пробы - усталость больного;",
                    "PAGE_MAIN_CONCLUSION=Пороговая мощность, (Вт) - 150"});
  TBicEcgReportDM dm;
  dm.Build(*m, QString::fromStdString(FDir.File("report")));
  ASSERT_EQ(m->GetReportPhotos().Count(), 6);
  EXPECT_EQ(Columns(dm), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(dm.TableBlocks().size(), 1u);
  const auto& block = dm.TableBlocks()[0];
  EXPECT_EQ(block[0].Header, "ЭКГ исх.");
  EXPECT_EQ(block[1].Header, "50");
  EXPECT_EQ(block[3].Header, "150");
  EXPECT_EQ(block[4].Header, "Восстановление");
  EXPECT_EQ(block[5].Header, "");
  EXPECT_EQ(Complexes(dm), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(dm.TrendsDrawn());
  EXPECT_EQ(dm.SavedPictures(), (std::vector<QString>{"1_trends.jpg", "2_table.jpg", "3_ecg_6.jpg"}));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(FDir.File("report/4_info.txt"))));

  const TPreparedReport& r = dm.PreparedReport();
  ASSERT_GE(r.PageCount(), 2);
  const QString first = AllText(PageTexts(r, 0));
  EXPECT_TRUE(first.contains("Кузнецов Павел Андреевич")) << first.toStdString();
  EXPECT_TRUE(first.contains("усталость больного")) << first.toStdString();
  EXPECT_TRUE(first.contains("Пороговая мощность, (Вт) - 150")) << first.toStdString();
  QString all;
  for (int p = 0; p < r.PageCount(); ++p) all += AllText(PageTexts(r, p));
  // The pages for the gallery.
  for (int p = 0; p < r.PageCount(); ++p) testing::SaveScreenshot(r.PageImage(p, 5), "bic_report_page_" + std::to_string(p + 1));
  // The table's and the complexes' texts are drawn as text.
  EXPECT_TRUE(all.contains("ЭКГ исх.")) << all.toStdString();
  EXPECT_TRUE(all.contains("150 Вт")) << all.toStdString();
  EXPECT_TRUE(all.contains("180/90")) << all.toStdString();
}

// Stages switched off are left out of the table and the complexes, and nothing else is: with more
// stages than one row of complexes holds, the last printed stage is still there, and a table wider
// than the page goes on below.
TEST_F(BicReportTest, StagesSwitchedOffAreLeftOutAndEveryOtherIsPrinted) {
  const int32_t id = testing::AddStressExam(9);
  auto m = Open(id);
  m->SureReportPhotosLoaded();
  const int count = m->GetReportPhotos().Count();
  ASSERT_EQ(count, 13);
  {
    TBicEcgReportDM dm;
    dm.Build(*m, QString::fromStdString(FDir.File("report")));
    std::vector<int> all(13);
    for (int i = 0; i < 13; ++i) all[static_cast<size_t>(i)] = i;
    EXPECT_EQ(Columns(dm), all);
    EXPECT_EQ(dm.TableBlocks().size(), 2u);
    EXPECT_EQ(Complexes(dm), all);
  }
  for (const int i : {1, 2, 3}) m->GetReportPhotos()[i]->InitActive(false);
  TBicEcgReportDM dm;
  dm.Build(*m, QString::fromStdString(FDir.File("report")));
  const std::vector<int> active = {0, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(Columns(dm), active);
  EXPECT_EQ(Complexes(dm), active);
  EXPECT_TRUE(dm.TrendsDrawn());
}

// A conclusion of 60 lines, one of them a paragraph of several printed lines, and a diagnosis too
// long for its line: every word of them is drawn where it can be seen (no clip hides it, on the
// page), no text is drawn over another, the conclusion goes on over the pages, and the stored copy
// holds the same.
TEST_F(BicReportTest, LongConclusionAndDiagnosisArePrintedWhole) {
  const int32_t id = testing::AddStressExam(1);
  const std::string diagnose =
      "ИБС: стенокардия напряжения ФК II, постинфарктный кардиосклероз, гипертоническая болезнь III ст., "
      "риск 4, ХСН IIA ФК II";
  TKvDb::GetThreadConn().ExecSQL("update EXAMEN set DIAGNOSE='" + diagnose + "', IS_SECOND=1, IS_URGENT=1 where ID=?", {id});
  std::string paragraph;
  for (int w = 1; w <= 90; ++w) paragraph += Format(" абзац%03d", w);
  std::string text;
  for (int line = 1; line <= 60; ++line) {
    if (line > 1) text += "\r";
    text += Format("Пункт%02d заключения: сегмент ST без смещений", line);
    if (line == 30) text += paragraph;
  }
  auto m = Open(id);
  m->SetConclusion({"PAGE_MAIN_CONCLUSION=" + text});
  TBicEcgReportDM dm;
  dm.Build(*m, QString::fromStdString(FDir.File("report")));

  // The words that must be seen, each a whole word of the drawn texts.
  QStringList words = QString::fromStdString(text).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  words += QString::fromStdString(diagnose).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  words += {"Субмакс.", "ЧСС:", "150", "Повторно", "Срочно"};
  const auto seen = [&](const TPreparedReport& r, int& pages) {
    QString all;
    pages = r.PageCount();
    for (int p = 0; p < r.PageCount(); ++p) {
      SCOPED_TRACE(p + 1);
      const auto texts = PageTexts(r, p);
      const QRectF page(0, 0, r.PageSizeMm.width(), r.PageSizeMm.height());
      for (size_t i = 0; i < texts.size(); ++i) {
        const auto& t = texts[i];
        if (t.Hidden || !page.contains(t.BoxMm)) continue;
        all += QLatin1Char(' ') + t.Text;
        for (size_t j = i + 1; j < texts.size(); ++j) {
          const QRectF both = t.BoxMm.intersected(texts[j].BoxMm);
          EXPECT_FALSE(!texts[j].Hidden && both.width() > 0.2 && both.height() > 0.2)
              << "'" << t.Text.toStdString() << "' over '" << texts[j].Text.toStdString() << "'";
        }
      }
    }
    return all.replace("/", " / ").split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  };
  int pages = 0;
  const QStringList printed = seen(dm.PreparedReport(), pages);
  for (const QString& w : words) EXPECT_TRUE(printed.contains(w)) << "not seen: " << w.toStdString();
  for (int p = 0; p < pages; ++p) testing::SaveScreenshot(dm.PreparedReport().PageImage(p, 5), "bic_report_long_page_" + std::to_string(p + 1));
  // The conclusion alone fills more than the first page.
  EXPECT_GE(pages, 3);

  // The stored report is the same.
  int storedPages = 0;
  EXPECT_EQ(seen(TPreparedReport::Load(dm.PreparedReport().Save()), storedPages), printed);
  EXPECT_EQ(storedPages, pages);
}

TEST_F(BicReportTest, SwitchesOffLeaveTheirPartsOut) {
  const int32_t id = testing::AddStressExam(1);
  auto m = Open(id);
  FConfig->SetBEcgReportEnableTrends(false);
  FConfig->SetBReportEnableMPicks(false);
  FConfig->SetBEcgReportEnableIschemiaTable(false);
  TBicEcgReportDM dm;
  dm.Build(*m, QString::fromStdString(FDir.File("report")));
  EXPECT_FALSE(dm.TrendsDrawn());
  EXPECT_TRUE(dm.TableBlocks().empty());
  EXPECT_TRUE(dm.ComplexRows().empty());
  EXPECT_EQ(dm.PreparedReport().PageCount(), 1);
}

}  // namespace
}  // namespace kv
