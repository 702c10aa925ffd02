/*
 * Stores and replays a prepared report. Save writes the header and each page's picture bytes
 * through QDataStream. Load reads them back and throws on any header, page or trailing byte that
 * fails its checks. ExamIdOf reads the header alone and answers none instead of throwing.
 * PaintPage is the only place a page is scaled, and PageImage, PaintAll and WritePdf all go
 * through it.
 */
#include "kv_prepared_report.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <cstring>

#include "kv_ehandler.h"
#include "kv_report_template.h"

namespace kv {

namespace {

const char kMagic[5] = {'K', 'V', 'R', 'E', 'P'};
constexpr qint32 kMaxPages = 10000;

// Every Load failure ends here, its reason appended to one message.
[[noreturn]] void Damaged(const QString& reason) {
  throw EReportError(QStringLiteral("Сохраненный отчет поврежден или имеет неизвестный формат: %1").arg(reason).toStdString());
}

}  // namespace

QByteArray TPreparedReport::Save() const {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  // The stream version is pinned the same way in Load and ExamIdOf, so the encoding of the doubles
  // and arrays matches on both sides.
  s.setVersion(QDataStream::Qt_6_0);
  s.writeRawData(kMagic, sizeof kMagic);
  // A report of no examination is written as version 1, without the ID field, so version-1 readers
  // still open it.
  const quint16 version = ExamId >= 0 ? FormatVersion : quint16(1);
  s << version << qint32(Pages.size()) << PageSizeMm.width() << PageSizeMm.height();
  if (version >= 2) s << qint32(ExamId);
  for (const QPicture& p : Pages) s << QByteArray(p.data(), p.size());
  return out;
}

TPreparedReport TPreparedReport::Load(const QByteArray& bytes) {
  if (bytes.isEmpty()) Damaged(QStringLiteral("пустые данные"));
  QDataStream s(bytes);
  s.setVersion(QDataStream::Qt_6_0);
  char magic[sizeof kMagic] = {};
  if (s.readRawData(magic, sizeof magic) != int(sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
    Damaged(QStringLiteral("нет заголовка"));
  quint16 version = 0;
  qint32 count = 0;
  double w = 0, h = 0;
  qint32 examId = -1;
  s >> version >> count >> w >> h;
  if (version >= 2) s >> examId;
  // A read past the end leaves the status not Ok, so a short header is caught before its values
  // are checked.
  if (s.status() != QDataStream::Ok) Damaged(QStringLiteral("заголовок обрезан"));
  if (version < 1 || version > FormatVersion) Damaged(QStringLiteral("версия %1").arg(version));
  if (count < 1 || count > kMaxPages) Damaged(QStringLiteral("число страниц %1").arg(count));
  if (!std::isfinite(w) || !std::isfinite(h) || w < 10 || h < 10 || w > 10000 || h > 10000)
    Damaged(QStringLiteral("размер страницы"));
  TPreparedReport r;
  r.PageSizeMm = QSizeF(w, h);
  r.ExamId = examId >= 0 ? examId : -1;
  for (qint32 i = 0; i < count; ++i) {
    QByteArray data;
    s >> data;
    if (s.status() != QDataStream::Ok) Damaged(QStringLiteral("страница %1 обрезана").arg(i + 1));
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QPicture pic;
    // An empty page, or one QPicture cannot load, counts as damaged.
    if (data.isEmpty() || !pic.load(&buf)) Damaged(QStringLiteral("страница %1 повреждена").arg(i + 1));
    r.Pages.push_back(pic);
  }
  // Bytes after the last page reject the whole report.
  if (!s.atEnd()) Damaged(QStringLiteral("лишние данные"));
  return r;
}

std::optional<int32_t> TPreparedReport::ExamIdOf(const QByteArray& bytes) {
  QDataStream s(bytes);
  s.setVersion(QDataStream::Qt_6_0);
  char magic[sizeof kMagic] = {};
  if (s.readRawData(magic, sizeof magic) != int(sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
    return std::nullopt;
  quint16 version = 0;
  qint32 count = 0, examId = -1;
  double w = 0, h = 0;
  s >> version >> count >> w >> h;
  // Version 1 stores no ID, so it names no examination.
  if (version < 2 || version > FormatVersion) return std::nullopt;
  s >> examId;
  if (s.status() != QDataStream::Ok || examId < 0) return std::nullopt;
  return examId;
}

void TPreparedReport::PaintPage(QPainter& painter, int page, double pxPerMm) const {
  QPicture pic = Pages.at(static_cast<size_t>(page));  // shared, not copied
  // Playing a picture scales it by the device's resolution against the picture's own: undo that,
  // the scale here is the only one.
  const QPaintDevice* device = painter.device();
  // For example, a picture at 96 dpi played on a 300 dpi device gives sx = 0.32, which cancels the
  // 300/96 growth.
  const double sx = device ? double(pic.logicalDpiX()) / device->logicalDpiX() : 1;
  const double sy = device ? double(pic.logicalDpiY()) / device->logicalDpiY() : 1;
  painter.save();
  // Page units are tenths of a millimetre, so at pxPerMm 4 one unit is 0.4 px.
  painter.scale(sx * pxPerMm / UnitsPerMm, sy * pxPerMm / UnitsPerMm);
  pic.play(&painter);
  painter.restore();
}

QImage TPreparedReport::PageImage(int page, double pxPerMm) const {
  // For example, A4 at 4 px/mm gives an 840 x 1188 image.
  QImage img(qRound(PageSizeMm.width() * pxPerMm), qRound(PageSizeMm.height() * pxPerMm), QImage::Format_RGB32);
  img.setDotsPerMeterX(qRound(pxPerMm * 1000));
  img.setDotsPerMeterY(qRound(pxPerMm * 1000));
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  PaintPage(p, page, pxPerMm);
  return img;
}

void TPreparedReport::PaintAll(QPagedPaintDevice& device) const {
  device.setPageLayout(QPageLayout(QPageSize(PageSizeMm, QPageSize::Millimeter), QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  QPainter p;
  if (!p.begin(&device)) throw EReportError("Не удается начать печать отчета");
  const double pxPerMm = device.logicalDpiX() / 25.4;
  for (int i = 0; i < PageCount(); ++i) {
    // begin opens the first page; only later pages need newPage.
    if (i > 0 && !device.newPage()) throw EReportError("Не удается начать новую страницу отчета");
    PaintPage(p, i, pxPerMm);
  }
  if (!p.end()) throw EReportError("Не удается завершить печать отчета");
}

void TPreparedReport::WritePdf(const QString& path) const {
  {
    // Opening the file first turns an unwritable path into an error carrying the system's reason,
    // before any painting starts.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
      throw EReportError(QStringLiteral("Не удается записать файл [%1].").arg(path).toStdString() + kTechnicalInfo +
                         probe.errorString().toStdString());
  }
  QPdfWriter pdf(path);
  pdf.setResolution(1200);
  pdf.setCreator(QStringLiteral("Kalvo"));
  PaintAll(pdf);
}

}  // namespace kv
