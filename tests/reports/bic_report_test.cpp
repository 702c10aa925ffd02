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
#include "uRecognition.h"
#include <QFontMetricsF>
#include <algorithm>

namespace kv {
namespace {

using testing::AllText;
using testing::PageTexts;

// Two rectangles share more than a rounding error's area.
bool Overlap(const QRectF& a, const QRectF& b) {
  const QRectF i = a.intersected(b);
  return i.width() > 1e-6 && i.height() > 1e-6;
}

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
  // Four stages of twelve whole complexes a row of the page, two on the next one.
  EXPECT_EQ(dm.SavedPictures(), (std::vector<QString>{"1_trends.jpg", "2_table.jpg", "3_ecg_4.jpg", "3_ecg_6.jpg"}));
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

// The complexes of every stage: the stage's lines in a block of their own, each lead's values on a
// line of their own over the lead's cell, the pulse and the scale under the rows; nothing of one on
// another, everything inside the picture; every complex whole (its T wave too) inside its cell at the
// printed gain of 10 mm/mV, which fits a normal complex.
TEST_F(BicReportTest, ComplexesTheirHeadersAndValuesEachHaveTheirOwnPlace) {
  const int32_t id = testing::AddStressExam(2);
  auto m = Open(id);
  TBicEcgReportDM dm;
  dm.Build(*m, QString::fromStdString(FDir.File("report")));
  const TComplexLayout& lay = dm.ComplexLayout();
  const TPhotoList& photos = m->GetReportPhotos();
  const int leads = photos.First()->GetNature().LeadCount;
  ASSERT_EQ(leads, 12);
  EXPECT_EQ(lay.Gain, 10);
  EXPECT_FALSE(lay.GainReduced);
  const QRectF picture(0, 0, 190, lay.HeightMm);
  const double ppm = TBicEcgReportDM::kPxPerMm;
  const QFontMetricsF header(ComplexFont(lay.HeaderFontPx)), text(ComplexFont(lay.TextFontPx));
  EXPECT_LE((lay.LastSample - lay.FirstSample) * 25.0 / 500, lay.ComplexW);
  for (const auto& row : dm.ComplexRows()) {
    std::vector<std::pair<std::string, QRectF>> parts{{"footer", lay.Footer(190)}};
    for (size_t k = 0; k < row.size(); ++k) {
      const int idx = row[k];
      const double x = 1 + static_cast<double>(k) * lay.ColumnW;
      const std::string stage = "stage " + std::to_string(idx);
      const QRectF head = lay.Header(x);
      parts.push_back({stage + " header", head});
      const auto lines = dm.ComplexHeader(idx);
      EXPECT_LE(static_cast<double>(lines.size()) * lay.HeaderLineH, head.height() + 1e-9);
      for (const auto& line : lines)
        EXPECT_LE(header.horizontalAdvance(QString::fromStdString(line)) / ppm, head.width()) << stage << " " << line;
      TFRD frd;
      TSmintM data;
      {
        TPhotoLock lock(*photos[idx]);
        frd = photos[idx]->GetFrd();
        data = photos[idx]->GetMData();
      }
      for (int l = 0; l < leads; ++l) {
        const std::string lead = stage + " lead " + std::to_string(l);
        const QRectF t = lay.Text(x, l), cell = lay.Cell(x, l);
        parts.push_back({lead + " values", t});
        parts.push_back({lead + " complex", cell});
        // The name and the widest value with its difference sign on the line.
        EXPECT_LE((text.horizontalAdvance("aVR") + text.horizontalAdvance("XX-0.00")) / ppm, t.width()) << lead;
        EXPECT_LE(static_cast<double>(lay.TextLines) * lay.TextLineH, t.height() + 1e-9) << lead;
        // The T wave ends before the complex does.
        const TWavePoints& w = frd.Points[static_cast<size_t>(l)];
        if (HasQrs(w) && w.TEnd > 0) {
          EXPECT_LE(250 - std::lround((w.TCenter - w.TEnd) * 500), lay.LastSample) << lead;
        }
        // The complex at the printed gain between the cell's top and bottom.
        const auto& v = data[static_cast<size_t>(l)];
        const auto [lo, hi] = std::minmax_element(v.begin() + lay.FirstSample, v.begin() + lay.LastSample + 1);
        EXPECT_GE(lay.Baseline(l) + *lo * DeviceAmplScale() * lay.Gain, cell.top()) << lead;
        EXPECT_LE(lay.Baseline(l) + *hi * DeviceAmplScale() * lay.Gain, cell.bottom()) << lead;
      }
    }
    for (size_t a = 0; a < parts.size(); ++a) {
      EXPECT_TRUE(picture.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(parts[a].second)) << parts[a].first;
      for (size_t b = a + 1; b < parts.size(); ++b)
        EXPECT_FALSE(Overlap(parts[a].second, parts[b].second)) << parts[a].first << " overlaps " << parts[b].first;
    }
  }
  const TPreparedReport& r = dm.PreparedReport();
  for (int p = 1; p < r.PageCount(); ++p)
    testing::SaveScreenshot(r.PageImage(p, 10), "bic_report_complexes_page_" + std::to_string(p + 1));
}

// The heading of the recovery in the ST table spans the recovery columns of its block and stays
// inside them: shortened over a single column, whole over two, again in a block that goes on with
// the recovery; no heading runs over another or out of the table.
TEST_F(BicReportTest, RecoveryHeadingStaysOverItsOwnColumns) {
  struct Case {
    int recoveryMinutes;
    std::vector<std::vector<std::pair<QString, int>>> recovery;  // per block: heading, columns
  };
  const std::vector<Case> cases = {{1, {{{"Восст.", 1}}}},
                                   {2, {{{"Восстановление", 2}}}},
                                   {9, {{{"Восстановление", 6}}, {{"Восстановление", 3}}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recoveryMinutes);
    auto m = Open(testing::AddStressExam(c.recoveryMinutes));
    TBicEcgReportDM dm;
    dm.Build(*m, QString::fromStdString(FDir.File("report")));
    ASSERT_EQ(dm.TableBlocks().size(), c.recovery.size());
    const QFontMetricsF bold(TBicEcgReportDM::TableFont(true));
    for (size_t b = 0; b < dm.TableBlocks().size(); ++b) {
      const double right = TBicEcgReportDM::kTableNameW + 1 +
                           static_cast<double>(dm.TableBlocks()[b].size()) * TBicEcgReportDM::kTableColumnW;
      const auto cells = dm.TableHeaderCells(b);
      std::vector<std::pair<QString, int>> recovery;
      for (size_t i = 0; i < cells.size(); ++i) {
        const auto& h = cells[i];
        if (h.Text.startsWith("Восст")) recovery.push_back({h.Text, h.Columns});
        EXPECT_LE(bold.horizontalAdvance(h.Text), h.Rect.width()) << h.Text.toStdString();
        EXPECT_GE(h.Rect.left(), TBicEcgReportDM::kTableNameW) << h.Text.toStdString();
        EXPECT_LE(h.Rect.right(), right + 1e-9) << h.Text.toStdString();
        for (size_t j = i + 1; j < cells.size(); ++j)
          EXPECT_FALSE(Overlap(h.Rect, cells[j].Rect)) << h.Text.toStdString() << " / " << cells[j].Text.toStdString();
      }
      EXPECT_EQ(recovery, c.recovery[b]) << "block " << b;
    }
    testing::SaveScreenshot(dm.PreparedReport().PageImage(0, 5), "bic_report_table_recovery_" + std::to_string(c.recoveryMinutes));
  }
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
