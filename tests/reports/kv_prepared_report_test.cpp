/*
 * Checks that a prepared report saves to bytes and loads back unchanged: it replays the same page
 * images, keeps its examination id and re-saves to identical bytes. Cut, patched, foreign or
 * padded bytes must fail with one error message. The PDF output must carry the template's page
 * size and draw at true millimetres. TwoPages is the shared two-page fixture. PdfContent inflates
 * the PDF's compressed streams so the drawing commands can be read as text.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include "../render/render_testing.h"
#include "kv_report_engine.h"
#include "kv_zlib.h"

namespace kv {
namespace {

// Two pages of 120 x 80 mm with text and a painted picture on each.
TPreparedReport TwoPages() {
  // The page is 80 mm high with 10 mm margins, leaving 60 mm. The 8 mm footer leaves 52 mm, which
  // holds only one 40 mm data row, so each row takes its own page.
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
  // The callbacks set row to 1, advance it, and report the end once it passes 2. The band
  // therefore prints for rows 1 and 2, giving the two pages the tests expect.
  e.SetSource("rows", {[&] { row = 1; }, [&] { ++row; }, [&] { return row > 2; }});
  e.Picture("strip").Paint = [&](QPainter& p, const QRectF& r) {
    p.setPen(QPen(Qt::black, 0.2));
    for (double x = 0; x <= r.width(); x += 5) p.drawLine(QPointF(x, 0), QPointF(x, r.height()));
    // The ellipse's width follows row, read by reference while Prepare paints, so the two pages'
    // images differ.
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
  // Saving the loaded report must give the very same bytes, so nothing is lost or reordered in the
  // round trip.
  EXPECT_EQ(back.Save(), bytes);
  for (int page = 0; page < 2; ++page) {
    const QImage direct = r.PageImage(page, 8);
    // 120 x 80 mm at 8 px/mm gives 960 x 640 pixels.
    EXPECT_EQ(direct.size(), QSize(960, 640));
    EXPECT_EQ(back.PageImage(page, 8), direct) << page;
    // A first inked column above 0 shows the 10 mm left margin, which is 80 px at this scale,
    // stayed blank.
    EXPECT_GT(testing::InkExtent(direct, qRgb(255, 255, 255)).Left, 0);
  }
  EXPECT_NE(r.PageImage(0, 8), r.PageImage(1, 8));
  testing::SaveScreenshot(back.PageImage(0, 8), "report_prepared_page");
}

// A stored report names the examination it was printed for; one of none is stored in the first
// version's form, which every reader takes.
TEST(PreparedReportTest, AStoredReportNamesItsExamination) {
  TPreparedReport r = TwoPages();
  const QByteArray none = r.Save();
  // Byte 6 is the byte the damage test patches as the version.
  EXPECT_EQ(none[6], 1);
  EXPECT_EQ(TPreparedReport::ExamIdOf(none), std::nullopt);
  r.ExamId = 4242;
  const QByteArray named = r.Save();
  EXPECT_EQ(TPreparedReport::ExamIdOf(named), 4242);
  const TPreparedReport back = TPreparedReport::Load(named);
  EXPECT_EQ(back.ExamId, 4242);
  EXPECT_EQ(back.PageCount(), 2);
  EXPECT_EQ(back.Save(), named);
  EXPECT_EQ(TPreparedReport::ExamIdOf(QByteArray("%PDF-1.4")), std::nullopt);
  // ExamIdOf answers nullopt for foreign or truncated bytes instead of throwing.
  EXPECT_EQ(TPreparedReport::ExamIdOf(named.left(20)), std::nullopt);
}

TEST(PreparedReportTest, DamagedOrForeignBytesGiveAClearError) {
  const QByteArray good = TwoPages().Save();
  // The header is 27 bytes: 5 magic bytes, a 2-byte field whose byte 6 is the version, a 4-byte
  // page count at bytes 7..10 (byte 7 high, byte 10 low), then two 8-byte fields from byte 11,
  // patched at byte 12 as the page size.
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
    // MediaBox values are in points; 120 mm is about 340.16 pt, and dividing by 72 and multiplying
    // by 25.4 turns that back into millimetres.
    EXPECT_NEAR(m.captured(1).toDouble() / 72 * 25.4, 120, 0.1);
    EXPECT_NEAR(m.captured(2).toDouble() / 72 * 25.4, 80, 0.1);
  }
  EXPECT_EQ(pages, 2);
  EXPECT_THROW(TwoPages().WritePdf(dir.filePath("no/such/folder/r.pdf")), EReportError);
}

// The page's content streams of a PDF, inflated.
QString PdfContent(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  const QByteArray pdf = f.readAll();
  // The lazy match takes each stream up to its own endstream. Latin-1 maps every byte to one
  // character, so the bytes survive the trip through QString.
  static const QRegularExpression stream(QStringLiteral("stream\\r?\\n(.*?)endstream"),
                                         QRegularExpression::DotMatchesEverythingOption);
  QString out;
  for (auto it = stream.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
    const QByteArray z = it.next().captured(1).toLatin1();
    try {
      out += QString::fromLatin1(QByteArray::fromStdString(ZInflate(std::string_view(z.constData(), z.size()))));
    } catch (const EKvException&) {  // fonts and other binary streams
    }
  }
  return out;
}

TEST(PreparedReportTest, PdfDrawsAtTrueMillimetres) {
  TReportEngine e(TReportTemplate::Parse("[page]\nsize = 120 80\n[band b]\ntype = title\nheight = 10\n"
                                         "[picture p]\nband = b\nrect = 20 10 50 30\n"));
  e.Picture("p").Paint = [](QPainter& p, const QRectF& r) { p.fillRect(r, Qt::black); };
  QTemporaryDir dir;
  e.Prepare().WritePdf(dir.filePath("r.pdf"));
  const QString content = PdfContent(dir.filePath("r.pdf"));
  // The page's scale to points, then the filled rectangle's corners in device units.
  const auto scale = QRegularExpression(QStringLiteral("([0-9.]+) 0 0 -([0-9.]+) 0 [0-9.]+ cm")).match(content);
  ASSERT_TRUE(scale.hasMatch()) << content.toStdString();
  const double mmPerUnit = scale.captured(1).toDouble() / 72 * 25.4;
  // A filled path is a run of move and line points closed by h and filled by f*. Its extremes give
  // the rectangle.
  const auto fill = QRegularExpression(QStringLiteral("((?:[-0-9.]+ [-0-9.]+ [ml]\\n)+)h\\nf\\*")).match(content);
  ASSERT_TRUE(fill.hasMatch()) << content.toStdString();
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const QString& line : fill.captured(1).split('\n', Qt::SkipEmptyParts)) {
    const QStringList xy = line.split(' ');
    x0 = std::min(x0, xy[0].toDouble() * mmPerUnit), x1 = std::max(x1, xy[0].toDouble() * mmPerUnit);
    y0 = std::min(y0, xy[1].toDouble() * mmPerUnit), y1 = std::max(y1, xy[1].toDouble() * mmPerUnit);
  }
  const QRectF box(QPointF(x0, y0), QPointF(x1, y1));
  EXPECT_NEAR(box.left(), 30, 0.05);  // the 10 mm margin and the picture's 20 mm
  // The 10 mm top margin plus the picture's top of 10 mm.
  EXPECT_NEAR(box.top(), 20, 0.05);
  EXPECT_NEAR(box.width(), 50, 0.05);
  EXPECT_NEAR(box.height(), 30, 0.05);
}

}  // namespace
}  // namespace kv
