#pragma once
// A prepared report: its pages, each recorded as a picture in tenths of a millimetre, which are
// replayed unchanged on any paint device (preview image, printer, PDF) and stored in the database
// as bytes: "KVREP", the format version, the page count, the page size, (from version 2) the ID of the
// examination the report was printed for, and every page's picture.
#include <QByteArray>
#include <QImage>
#include <QPicture>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace kv {

class TPreparedReport {
public:
  static constexpr double UnitsPerMm = 10;  // page pictures are drawn in tenths of a millimetre
  // Version 1 has no examination; a report of none is still written so, for any reader.
  static constexpr quint16 FormatVersion = 2;

  QSizeF PageSizeMm{210, 297};
  int32_t ExamId = -1;  // the examination the report was printed for; -1: none
  std::vector<QPicture> Pages;

  int PageCount() const { return static_cast<int>(Pages.size()); }

  // The stored form; Load throws EReportError on anything that is not a whole report of ours.
  QByteArray Save() const;
  static TPreparedReport Load(const QByteArray& bytes);
  // The examination a stored report names, from its header alone; none when it names none or the
  // bytes are no report of ours.
  static std::optional<int32_t> ExamIdOf(const QByteArray& bytes);

  // Plays a page with its top left corner at the painter's origin, `pxPerMm` device pixels a mm.
  void PaintPage(QPainter& painter, int page, double pxPerMm) const;
  // A page on a white image at the given resolution (previews, thumbnails).
  QImage PageImage(int page, double pxPerMm) const;
  // Every page onto a printer or PDF writer at true size (page size set, no margins).
  void PaintAll(QPagedPaintDevice& device) const;
  // A PDF file of every page at true size; throws EReportError when it cannot be written.
  void WritePdf(const QString& path) const;
};

}  // namespace kv
