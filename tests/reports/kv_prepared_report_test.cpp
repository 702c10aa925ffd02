#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "../render/render_testing.h"
#include "kv_report_engine.h"

namespace kv {
namespace {

// Two pages of 120 x 80 mm with text and a painted picture on each.
TPreparedReport TwoPages() {
  const char text[] = R"([page]
size = 120 80
margins = 10 10 10 10
[band rows]
type = data
source = rows
height = 40
[memo row]
band = rows
rect = 0 0 100 8
text = Строка [LINE#] из отчета
size = 12
[picture strip]
band = rows
rect = 0 10 100 25
[band foot]
type = footer
height = 8
[memo page]
band = foot
rect = 0 0 100 8
text = [PAGE#]/[TOTALPAGES#]
align = right
)";
  TReportEngine e(TReportTemplate::Parse(QString::fromUtf8(text)));
  int row = 0;
  e.SetSource("rows", {[&] { row = 1; }, [&] { ++row; }, [&] { return row > 2; }});
  e.Picture("strip").Paint = [&](QPainter& p, const QRectF& r) {
    p.setPen(QPen(Qt::black, 0.2));
    for (double x = 0; x <= r.width(); x += 5) p.drawLine(QPointF(x, 0), QPointF(x, r.height()));
    p.drawEllipse(QPointF(50, 12), 10.0 * row, 8);
  };
  return e.Prepare();
}

TEST(PreparedReportTest, StoredBytesReplayLikeTheOriginal) {
  const TPreparedReport r = TwoPages();
  ASSERT_EQ(r.PageCount(), 2);
  const QByteArray bytes = r.Save();
  EXPECT_TRUE(bytes.startsWith("KVREP"));
  const TPreparedReport back = TPreparedReport::Load(bytes);
  EXPECT_EQ(back.PageSizeMm, r.PageSizeMm);
  ASSERT_EQ(back.PageCount(), 2);
  EXPECT_EQ(back.Save(), bytes);
  for (int page = 0; page < 2; ++page) {
    const QImage direct = r.PageImage(page, 8);
    EXPECT_EQ(direct.size(), QSize(960, 640));
    EXPECT_EQ(back.PageImage(page, 8), direct) << page;
    EXPECT_GT(testing::InkExtent(direct, qRgb(255, 255, 255)).Left, 0);
  }
  EXPECT_NE(r.PageImage(0, 8), r.PageImage(1, 8));
  testing::SaveScreenshot(back.PageImage(0, 8), "report_prepared_page");
}

TEST(PreparedReportTest, DamagedOrForeignBytesGiveAClearError) {
  const QByteArray good = TwoPages().Save();
  const qsizetype header = 5 + 2 + 4 + 8 + 8;
  auto patched = [&](qsizetype at, char value) {
    QByteArray b = good;
    b[at] = value;
    return b;
  };
  const struct {
    const char* Name;
    QByteArray Bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"foreign", QByteArray("%PDF-1.4 something else entirely")},
      {"magic only", good.left(5)},
      {"cut in header", good.left(header - 3)},
      {"cut in first page", good.left(header + 40)},
      {"cut in last page", good.left(good.size() - 1)},
      {"other version", patched(6, 9)},
      {"no pages", patched(10, 0)},
      {"page count huge", patched(7, 0x7f)},
      {"page size", patched(12, char(0xff))},
      {"page bytes", patched(header + 200, char(good[header + 200] ^ 0x55))},
      {"trailing bytes", good + QByteArray("x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      TPreparedReport::Load(c.Bytes);
      ADD_FAILURE() << "no exception";
    } catch (const EReportError& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Сохраненный отчет поврежден")) << e.what();
    }
  }
}

TEST(PreparedReportTest, PdfHasTheTruePageSize) {
  QTemporaryDir dir;
  const QString path = dir.filePath("report.pdf");
  TwoPages().WritePdf(path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString pdf = QString::fromLatin1(f.readAll());
  static const QRegularExpression box(QStringLiteral("/MediaBox \\[\\s*0 0 ([0-9.]+) ([0-9.]+)\\s*\\]"));
  int pages = 0;
  for (auto it = box.globalMatch(pdf); it.hasNext(); ++pages) {
    const auto m = it.next();
    EXPECT_NEAR(m.captured(1).toDouble() / 72 * 25.4, 120, 0.1);
    EXPECT_NEAR(m.captured(2).toDouble() / 72 * 25.4, 80, 0.1);
  }
  EXPECT_EQ(pages, 2);
  EXPECT_THROW(TwoPages().WritePdf(dir.filePath("no/such/folder/r.pdf")), EReportError);
}

}  // namespace
}  // namespace kv
