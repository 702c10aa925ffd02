#pragma once
// Lays a report template out into pages. Bands go from top to bottom: the title once at the top of
// the first page, the page header at the top of every page (below the title on the first), each data band once per row of its source
// (with its child bands after it), the page footer at the bottom of every page; a band that does
// not fit in what is left of a page starts a new one. Memo texts get their "[NAME]" variables
// from the program, and the engine answers DATE, TIME, PAGE#, TOTALPAGES# and LINE# itself.
// A memo's text wraps at its width (inside a word when the word alone is wider) and is never cut:
// a memo whose text needs more height grows, moving what lies below it in its band down and
// making the band higher; a band too high for what is left of a page is split between two lines
// of a memo and continues on the next page (a band is not split across a picture: it moves to the
// next page whole).
#include <QDateTime>
#include <QImage>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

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

// One line of a memo's text as it is drawn: its text, its top and height below the memo's top and
// its width (mm).
struct TMemoLine {
  QString Text;
  double TopMm = 0, HeightMm = 0, WidthMm = 0;
};

class TReportEngine {
public:
  // The lines of a text in a memo's font wrapped at widthMm, measured with the font's metrics on
  // the page's paint device ("\n" starts a new line; an empty text is one empty line).
  static std::vector<TMemoLine> LayoutText(const TReportMemo& memo, const QString& text, double widthMm);
  // The height (mm) the lines of that text take.
  static double TextHeightMm(const TReportMemo& memo, const QString& text, double widthMm);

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
  // The shot cut at most `room` mm down between lines of its memos; false when it cannot be
  // (the cut would cross a picture, or nothing would be left above it).
  static bool Split(const TBandShot& shot, double room, TBandShot& above, TBandShot& below);
  QString Substitute(const QString& text, int line) const;

  TReportTemplate FTemplate;
  std::function<QString(const QString&)> FValues;
  std::map<QString, TReportSource> FSources;
  std::map<QString, TReportPicture> FPictures;
  QDateTime FNow;
};

}  // namespace kv
