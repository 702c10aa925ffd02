// The layout of the averaged complexes' pictures: the stage lines fit their column (smaller type in
// the narrow columns of six leads or fewer), the cells hold the complexes at the wanted gain when the
// picture fits a page, and only complexes too tall for that halve the gain.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "uComplexLayout.h"

namespace kv {
namespace {

TEST(ComplexLayout, StageLinesFitTheirColumnAndTallComplexesHalveTheGainOnlyWhenNeeded) {
  struct Case {
    int leads, ampl, speed;
    double upMv, downMv;
    double gain;  // drawn
  };
  const std::vector<Case> cases = {
      {12, 10, 25, 1.5, 1.0, 10},  // a normal complex at the usual scale
      {6, 10, 25, 1.5, 1.0, 10},   // one column a stage: 17 mm wide
      {3, 20, 50, 1.5, 0.8, 20},   // Nehb leads at the larger scale
      {3, 10, 25, 3.0, 2.0, 10},   // tall complexes in three rows: the cells grow, the gain stays
      {12, 10, 25, 2.0, 1.5, 5},   // tall complexes in six rows: too high for a page at 10 mm/mV
      {12, 20, 25, 5.0, 3.0, 2.5},  // too tall for a page at 20, 10 or 5 mm/mV
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.leads << " leads, " << c.ampl << " mm/mV, up " << c.upMv);
    TComplexLayoutInput in;
    in.Leads = c.leads;
    in.Ampl = c.ampl;
    in.Speed = c.speed;
    in.LastSample = 480;
    in.UpMv = c.upMv;
    in.DownMv = c.downMv;
    in.HeaderLines = {"150 Вт", "12:30(01:00)", "145 уд/мин", "220/110"};
    in.LeadNames = {"aVR", "V6"};
    const TComplexLayout l = LayoutComplexes(in);
    EXPECT_EQ(l.Gain, c.gain);
    EXPECT_EQ(l.GainReduced, c.gain < c.ampl);
    EXPECT_LE(l.HeightMm, in.MaxHeightMm);
    EXPECT_GE(l.CellUp, c.upMv * l.Gain);
    EXPECT_GE(l.CellDown, c.downMv * l.Gain);
    EXPECT_LE(l.ComplexW * 7, 1e-9 + (c.leads > 6 ? (l.ColumnW - 5) / 2 : l.ColumnW - 4) * 7);
    const QFontMetricsF fm(ComplexFont(l.HeaderFontPx));
    for (const QString& s : in.HeaderLines) EXPECT_LE(fm.horizontalAdvance(s) / 7, l.Header(1).width()) << s.toStdString();
    // Every row under the header, the footer under every row.
    for (int lead = 0; lead < c.leads; ++lead) {
      EXPECT_GE(l.Text(1, lead).top(), l.Header(1).bottom() - 1e-9);
      EXPECT_LE(l.Cell(1, lead).bottom(), l.Footer(190).top() + 1e-9);
      EXPECT_NEAR(l.Baseline(lead) - l.Cell(1, lead).top(), l.CellUp, 1e-9);
    }
  }
}

}  // namespace
}  // namespace kv
