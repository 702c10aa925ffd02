#pragma once
// A report template: the page, its bands from top to bottom and the memos and pictures on them.
// Templates are text files of sections, "[page]", "[band NAME]", "[memo NAME]" and
// "[picture NAME]", each followed by "key = value" lines; lines starting with ";" or "#" are
// comments. All lengths are in millimetres.
//
//   [page]            size = 210 297            margins = LEFT TOP RIGHT BOTTOM
//   [band NAME]       type = title | header | data | footer | child
//                     height = MM   source = NAME (data)   parent = BAND (child)   visible = 0|1
//                     keepwithnext = 0|1 (a heading: on the page where the band after it starts)
//   [memo NAME]       band = BAND   rect = X Y W H   text = ... [NAME] ...   ("\n" breaks a line)
//                     font = Arial   size = PT   bold = 0|1   align = left|center|right top|vcenter|bottom
//                     fit = 0|1 (one line: a smaller font rather than a second line)
//   [picture NAME]    band = BAND   rect = X Y W H
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <Qt>
#include <vector>

#include "kv_exceptions.h"

namespace kv {

// A template that cannot be found or read, or a prepared report that cannot be read.
class EReportError : public EKvException {
public:
  using EKvException::EKvException;
  const char* ClassName() const noexcept override { return "EReportError"; }
};

enum class TBandKind { Title, PageHeader, MasterData, PageFooter, Child };

struct TReportMemo {
  QString Name;
  QRectF RectMm;  // relative to the band's top left corner
  QString Text;
  QString FontFamily = QStringLiteral("Arial");
  double FontSizePt = 10;
  bool Bold = false;
  int Alignment = Qt::AlignLeft | Qt::AlignTop;
  // One line each: the font is made smaller (to half its size at most) until the lines fit the
  // width; only a text too long even then wraps.
  bool Fit = false;
};

struct TReportPictureSlot {
  QString Name;
  QRectF RectMm;  // relative to the band; the program may change its height
};

struct TReportBand {
  QString Name;
  TBandKind Kind = TBandKind::MasterData;
  double HeightMm = 0;
  QString Source;  // master data: the name of the program's data source
  QString Parent;  // child: the band it follows
  bool Visible = true;
  bool KeepWithNext = false;  // a heading: not left alone at the foot of a page
  std::vector<TReportMemo> Memos;
  std::vector<TReportPictureSlot> Pictures;
};

struct TReportTemplate {
  QSizeF PageSizeMm{210, 297};
  double MarginLeft = 10, MarginTop = 10, MarginRight = 10, MarginBottom = 10;
  std::vector<TReportBand> Bands;  // in file order

  TReportBand* FindBand(const QString& name);
  const TReportBand* FindBand(const QString& name) const;

  // Reads a template file. A missing file gives "ОШИБКА!  Не найден шаблон отчета [path]", a file
  // that cannot be read "ОШИБКА!  Не удается загрузить шаблон отчета [path]" with the reason.
  static TReportTemplate Load(const QString& path);
  // Reads the text of a template; errors name the line (and `origin` in the message).
  static TReportTemplate Parse(const QString& text, const QString& origin = {});
};

}  // namespace kv
