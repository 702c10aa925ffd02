#pragma once
// Lays a report template out into pages. Bands go from top to bottom: the title once at the top of
// the first page, the page header at the top of every page (below the title on the first), each data band once per row of its source
// (with its child bands after it), the page footer at the bottom of every page; a band that does
// not fit in what is left of a page starts a new one. Memo texts get their "[NAME]" variables
// from the program, and the engine answers DATE, TIME, PAGE#, TOTALPAGES# and LINE# itself.
#include <QDateTime>
#include <QImage>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "kv_prepared_report.h"
#include "kv_report_template.h"

class QPainter;

namespace kv {

// The rows of a data band: First goes to the first row, Next to the following one, Eof tells
// that there is no current row.
struct TReportSource {
  std::function<void()> First;
  std::function<void()> Next;
  std::function<bool()> Eof;
};

// What the program puts into a named picture: an image scaled into it, or a painting in
// millimetres (the rectangle starts at 0,0), a height in mm replacing the template's, visibility.
struct TReportPicture {
  QImage Image;
  std::function<void(QPainter&, const QRectF& rectMm)> Paint;
  std::optional<double> HeightMm;
  bool Visible = true;
};

class TReportEngine {
public:
  explicit TReportEngine(TReportTemplate tpl) : FTemplate(std::move(tpl)) {}

  TReportTemplate& Template() { return FTemplate; }
  // The value of a variable that is not a built-in; unknown names should give an empty text.
  void SetValues(std::function<QString(const QString& name)> values) { FValues = std::move(values); }
  void SetSource(const QString& name, TReportSource source) { FSources[name] = std::move(source); }
  // The picture of that name (throws EReportError when the template has none).
  TReportPicture& Picture(const QString& name);
  void SetBandVisible(const QString& name, bool visible);
  // The moment printed by DATE and TIME (now when not set).
  void SetNow(const QDateTime& now) { FNow = now; }

  TPreparedReport Prepare();

private:
  struct TItem;
  struct TBandShot;
  TBandShot Shoot(const TReportBand& band, int line);
  QString Substitute(const QString& text, int line) const;

  TReportTemplate FTemplate;
  std::function<QString(const QString&)> FValues;
  std::map<QString, TReportSource> FSources;
  std::map<QString, TReportPicture> FPictures;
  QDateTime FNow;
};

}  // namespace kv
