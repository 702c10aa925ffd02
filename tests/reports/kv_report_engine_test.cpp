#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "../render/render_testing.h"
#include "kv_report_engine.h"
#include "report_testing.h"

namespace kv {
namespace {

using testing::PageTexts;

// A 100 x 100 mm page with 10 mm margins: 80 mm for a 10 mm header and footer, a 10 mm title on the
// first page and 10 mm rows, so that five rows fit on the first page and six on the others.
const char kListTemplate[] = R"(; a list of rows
[page]
size = 100 100
margins = 10 10 10 10

[band head]
type = header
height = 10
[memo head_text]
band = head
rect = 0 0 80 10
text = Пациент: [PACIENT_NAME] [DATE] [TIME]
size = 9
bold = 1

[band title]
type = title
height = 10
[memo title_text]
band = title
rect = 0 0 80 10
text = Список
align = center vcenter

[band rows]
type = data
source = rows
height = 10
[memo row_text]
band = rows
rect = 0 0 80 5
text = [LINE#]: [ROW] [UNKNOWN]

[band foot]
type = footer
height = 10
[memo foot_text]
band = foot
rect = 0 0 80 10
text = Стр. [PAGE#] из [TOTALPAGES#]
align = right bottom
)";

// A nine-row source and the engine on the list template.
struct TListReport {
  int Row = 0;
  TReportEngine Engine{TReportTemplate::Parse(QString::fromUtf8(kListTemplate))};
  TListReport() {
    Engine.SetSource("rows", {[this] { Row = 1; }, [this] { ++Row; }, [this] { return Row > 9; }});
    Engine.SetValues([this](const QString& name) {
      if (name == "PACIENT_NAME") return QStringLiteral("Иванов И.И.");
      if (name == "ROW") return QStringLiteral("строка %1").arg(Row);
      return QString();
    });
    Engine.SetNow(QDateTime(QDate(2026, 3, 5), QTime(9, 7)));
  }
};

TEST(ReportEngineTest, ListOverflowsOntoSecondPageWithHeaderFooterAndVariables) {
  TListReport list;
  const TPreparedReport r = list.Engine.Prepare();
  ASSERT_EQ(r.PageCount(), 2);
  EXPECT_EQ(r.PageSizeMm, QSizeF(100, 100));

  const int rowsOnPage[2][2] = {{1, 5}, {6, 9}};
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    const auto texts = PageTexts(r, page);
    const QString all = testing::AllText(texts);
    EXPECT_TRUE(all.contains("Пациент: Иванов И.И. 05.03.2026 09:07")) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Стр. %1 из 2").arg(page + 1))) << all.toStdString();
    EXPECT_EQ(all.contains("Список"), page == 0);
    for (int row = 1; row <= 9; ++row) {
      const bool here = row >= rowsOnPage[page][0] && row <= rowsOnPage[page][1];
      EXPECT_EQ(all.contains(QStringLiteral("%1: строка %1 |").arg(row)), here) << row;
    }
    for (const auto& t : texts) {
      if (t.Text.startsWith("Пациент")) {
        EXPECT_NEAR(t.PosMm.y(), page == 0 ? 24 : 14, 4);  // the header, below the title on the first page
      } else if (t.Text.startsWith("Стр.")) {
        EXPECT_NEAR(t.PosMm.y(), 88, 3);  // foot of the 80..90 mm footer
      } else if (t.Text.startsWith(QStringLiteral("%1:").arg(rowsOnPage[page][0]))) {
        EXPECT_NEAR(t.PosMm.y(), page == 0 ? 33 : 23, 3);  // below the title on the first page only
      }
    }
  }
}

// A memo with more lines than its template height and its page hold: it grows, what is below it
// moves down, it goes on over the pages between two lines, and a heading kept with the next band
// moves with a picture that fits only on a new page.
TEST(ReportEngineTest, LongMemoGrowsAndGoesOnOverThePages) {
  const char text[] = R"([page]
size = 100 100
margins = 10 10 10 10
[band title]
type = title
height = 10
[memo long]
band = title
rect = 0 0 80 5
text = [LONG]
[memo below]
band = title
rect = 0 5 80 5
text = после
[band heading]
type = child
parent = title
height = 5
keepwithnext = 1
[memo heading_text]
band = heading
rect = 0 0 80 5
text = Заголовок
[band pic]
type = child
parent = title
height = 40
[picture box]
band = pic
rect = 0 0 80 40
[band foot]
type = footer
height = 5
[memo foot_text]
band = foot
rect = 0 0 80 5
text = Стр. [PAGE#] из [TOTALPAGES#]
)";
  TReportEngine e(TReportTemplate::Parse(QString::fromUtf8(text)));
  QStringList lines;
  for (int i = 1; i <= 30; ++i) lines << QStringLiteral("строка%1").arg(i, 2, 10, QLatin1Char('0'));
  e.SetValues([&](const QString& name) { return name == "LONG" ? lines.join('\n') : QString(); });
  e.Picture("box").Paint = [](QPainter& p, const QRectF& r) { p.fillRect(r, Qt::black); };
  const TPreparedReport r = e.Prepare();
  ASSERT_EQ(r.PageCount(), 3);
  std::map<QString, std::pair<int, QPointF>> where;  // text: page, position
  for (int page = 0; page < r.PageCount(); ++page) {
    const auto texts = PageTexts(r, page);
    for (const auto& t : texts) {
      EXPECT_FALSE(t.Hidden) << t.Text.toStdString();
      EXPECT_GE(t.BoxMm.top(), 10 - 0.5) << t.Text.toStdString();
      EXPECT_LE(t.BoxMm.bottom(), 90 + 0.5) << t.Text.toStdString();
      EXPECT_FALSE(where.count(t.Text) && !t.Text.startsWith("Стр.")) << "twice: " << t.Text.toStdString();
      where[t.Text] = {page, t.PosMm};
    }
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j)
        EXPECT_FALSE(texts[i].BoxMm.intersects(texts[j].BoxMm)) << texts[i].Text.toStdString() << " / " << texts[j].Text.toStdString();
  }
  for (const QString& l : lines) EXPECT_EQ(where.count(l), 1u) << l.toStdString();
  ASSERT_TRUE(where.count("строка30") && where.count("после") && where.count("Заголовок"));
  EXPECT_EQ(where["строка01"].first, 0);
  EXPECT_EQ(where["строка30"].first, 1);
  // What was below the memo comes after its last line.
  EXPECT_EQ(where["после"].first, 1);
  EXPECT_GT(where["после"].second.y(), where["строка30"].second.y());
  // The heading is at the top of the picture's page, the picture below it.
  EXPECT_EQ(where["Заголовок"].first, 2);
  EXPECT_LT(where["Заголовок"].second.y(), 15);
  const QImage last = r.PageImage(2, 10);
  testing::SaveScreenshot(last, "report_long_memo_last_page");
  const auto ink = testing::InkExtent(last, qRgb(255, 255, 255), QRect(600, 0, 280, 850));  // right of the texts
  EXPECT_NEAR(ink.Top, 150, 2);  // below the 5 mm heading at 10 mm
}

// A fitted memo (the program's title over the pages) keeps its text on one line inside its width,
// in a smaller font, drawn inside it on paper and on a small screen image alike; the same text in a
// memo that is not fitted wraps.
TEST(ReportEngineTest, FittedMemoKeepsOneLineInsideItsWidth) {
  const char text[] = R"([page]
size = 100 40
margins = 10 10 10 10
[band title]
type = title
height = 20
[memo fitted]
band = title
rect = 20 0 60 4
text = [TITLE]
size = 7
align = right top
fit = 1
[memo wrapped]
band = title
rect = 20 10 60 4
text = [TITLE]
size = 7
align = right top
)";
  TReportEngine e(TReportTemplate::Parse(QString::fromUtf8(text)));
  const QString title = QStringLiteral("ПО \"Kalvo\" - съем ЭКГ, проведение велоэргометрических нагрузочных проб");
  e.SetValues([&](const QString& name) { return name == "TITLE" ? title : QString(); });
  const TPreparedReport r = e.Prepare();
  std::vector<double> fittedLines, wrappedLines;
  for (const auto& t : PageTexts(r, 0)) {
    auto& lines = t.PosMm.y() < 20 ? fittedLines : wrappedLines;
    if (std::none_of(lines.begin(), lines.end(), [&](double y) { return std::fabs(y - t.PosMm.y()) < 0.01; }))
      lines.push_back(t.PosMm.y());
    if (t.PosMm.y() < 20) {
      EXPECT_GE(t.BoxMm.left(), 30 - 0.01) << t.Text.toStdString();
      EXPECT_LE(t.BoxMm.right(), 90 + 0.01) << t.Text.toStdString();
    }
  }
  EXPECT_EQ(fittedLines.size(), 1u);
  EXPECT_GE(wrappedLines.size(), 2u);
  for (const double pxPerMm : {2.0, 3.0, 10.0}) {
    const QImage img = r.PageImage(0, pxPerMm);
    const auto ink = testing::InkExtent(img, qRgb(255, 255, 255), QRect(0, 0, img.width(), qRound(14 * pxPerMm)));
    EXPECT_LE(ink.Right, qRound(90 * pxPerMm)) << pxPerMm;
    EXPECT_GE(ink.Left, qRound(30 * pxPerMm) - 1) << pxPerMm;
    testing::SaveScreenshot(img, "report_fitted_title_" + std::to_string(static_cast<int>(pxPerMm)));
  }
}

TEST(ReportEngineTest, MissingTemplateNamesThePath) {
  const QString path = QStringLiteral("/nonexistent/folder/SEReport.frf");
  try {
    TReportTemplate::Load(path);
    FAIL() << "no exception";
  } catch (const EReportError& e) {
    EXPECT_EQ(QString::fromStdString(e.what()), "ОШИБКА!  Не найден шаблон отчета [" + path + "]");
  }
}

TEST(ReportEngineTest, FaultyTemplatesAreRefusedWithTheLine) {
  const struct {
    const char* Text;
    const char* Reason;
  } cases[] = {
      {"[page]\nsize = 210\n", "строка 2"},
      {"[band a]\ntype = data\nheight = 5\n", "источника"},
      {"[band a]\ntype = title\ncolour = red\n", "строка 3"},
      {"[memo m]\nband = nowhere\n", "nowhere"},
      {"[band a]\ntype = child\nparent = b\n", "родителя"},
      {"height = 5\n", "строка 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      TReportTemplate::Parse(QString::fromUtf8(c.Text), "t.frf");
      ADD_FAILURE() << "no exception";
    } catch (const EReportError& e) {
      const QString msg = QString::fromStdString(e.what());
      EXPECT_TRUE(msg.startsWith("ОШИБКА!  Не удается загрузить шаблон отчета [t.frf]")) << e.what();
      EXPECT_TRUE(msg.contains(QString::fromUtf8(c.Reason))) << e.what();
    }
  }
}

TEST(ReportEngineTest, PictureBandTakesTheProgramsHeightAndVisibility) {
  const char text[] = R"([page]
size = 150 100
margins = 10 10 10 10
[band pic]
type = title
height = 5
[picture box]
band = pic
rect = 20 3 50 10
[band child]
type = child
parent = pic
height = 10
[memo after]
band = child
rect = 80 0 50 10
text = после
)";
  double childY[2] = {};
  for (const bool visible : {false, true}) {
    SCOPED_TRACE(visible);
    TReportEngine e(TReportTemplate::Parse(QString::fromUtf8(text)));
    TReportPicture& box = e.Picture("box");
    box.HeightMm = 30;
    box.Visible = visible;
    box.Paint = [](QPainter& p, const QRectF& r) { p.fillRect(r.adjusted(-5, -5, 5, 5), Qt::black); };  // clipped
    const TPreparedReport r = e.Prepare();
    const QImage img = r.PageImage(0, 10);
    if (visible) testing::SaveScreenshot(img, "report_picture_band");
    const auto ink = testing::InkExtent(img, qRgb(255, 255, 255), QRect(0, 0, 880, 1000));  // left of the text
    const auto texts = PageTexts(r, 0);
    ASSERT_EQ(texts.size(), 1u);
    childY[visible] = texts[0].PosMm.y();
    if (!visible) {
      EXPECT_LT(ink.Left, 0);
      continue;
    }
    EXPECT_EQ(ink.Left, 300);  // margin 10 + 20 mm at 10 px/mm
    EXPECT_EQ(ink.Top, 130);
    EXPECT_EQ(ink.Right - ink.Left + 1, 500);
    EXPECT_EQ(ink.Bottom - ink.Top + 1, 300);
  }
  EXPECT_NEAR(childY[1] - childY[0], 28, 0.05);
  EXPECT_LT(childY[0] - 15, 4.5);  // the baseline of a top aligned line (the default) below the 15 mm band top  // the 5 mm band grew to the picture's foot at 33 mm
  EXPECT_THROW(TReportEngine(TReportTemplate::Parse(QString::fromUtf8(text))).Picture("nope"), EReportError);
}

}  // namespace
}  // namespace kv
