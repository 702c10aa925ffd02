// The report routines on a 7 px/mm page: the text table and a short averaged complex of a real
// recording with its ST values.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "../model/exam_building.h"
#include "kv_graphics.h"
#include "render_testing.h"

namespace {

QImage Page(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

TEST(ReportRoutines, TableOutReturnsTheHeightOfItsLinesInMillimetres) {
  QImage img = Page(800, 400);
  QPainter p(&img);
  const double mm = kv::TableOut(p, 7.0, {"Пациент: Иванов", "ЧСС 72", "QT 0.38"}, 10, 5);
  p.setFont(kv::MakeFontPx("Arial", 23));  // round(7 x 3.3)
  EXPECT_NEAR(mm, 3.0 * kv::TextHeight(p) / 7.0, 1e-9);
  p.end();
  const auto ink = kv::testing::InkExtent(img, QColor(Qt::white).rgb());
  EXPECT_GE(ink.Left, 35);   // 5 mm
  EXPECT_GE(ink.Top, 70);    // 10 mm
  EXPECT_LE(ink.Bottom, 70 + static_cast<int>(std::ceil(mm * 7)));
  kv::testing::SaveScreenshot(img, "report_table");
}

TEST(ReportRoutines, AShortComplexSpans260SamplesWithItsValuesAbove) {
  const kv::TSmintM rec = kv::testing::ReadCsv12(kv::testing::LudbRecording());
  kv::IPhoto photo = kv::TPhoto::Create();
  photo->InitNature(kv::TEcgNature::Twelve());
  photo->InitByReadEcg(rec);
  photo->Calculate();
  ASSERT_TRUE(photo->IsCalculated());
  QImage img = Page(400, 400);
  QPainter p(&img);
  // 25 mm/s at 7 px/mm: 0.35 px per sample, samples 160..420 over 91 px from 10 mm in.
  kv::DrawShortData(p, photo, photo, true, true, 30, 10, 1, 10, 25, 7.0);
  p.end();
  const auto curve = kv::testing::InkExtent(img, QColor(Qt::white).rgb(), QRect(0, 150, 400, 250));
  EXPECT_NEAR(curve.Left, 70, 1);
  EXPECT_NEAR(curve.Right, 70 + std::lround(260 * 0.35), 2);
  // The values and the lead name above the complex.
  const auto text = kv::testing::InkExtent(img, QColor(Qt::white).rgb(), QRect(0, 0, 400, 150));
  EXPECT_GT(text.Bottom, 0);
  EXPECT_LE(text.Right, 70 + std::lround(260 * 0.35) + 2);
  kv::testing::SaveScreenshot(img, "report_short_complex");
}

}  // namespace
