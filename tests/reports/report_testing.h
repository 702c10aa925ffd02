#pragma once
// Helpers of the report tests: templates written to a temporary folder, and the texts a page draws.
#include <QDir>
#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QTemporaryDir>
#include <QTextItem>

#include "kv_prepared_report.h"
#include "kv_report_output.h"

namespace kv::testing {

// The reports print and preview through presenter while the scope lives (the windows' place).
class TReportPresenterScope {
 public:
  explicit TReportPresenterScope(IReportPresenter* presenter) { SetReportPresenter(presenter); }
  ~TReportPresenterScope() { SetReportPresenter(nullptr); }
  TReportPresenterScope(const TReportPresenterScope&) = delete;
  TReportPresenterScope& operator=(const TReportPresenterScope&) = delete;
};

inline QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return path;
}

// A paint device that keeps the texts drawn on it, where they were drawn (in mm) and whether a clip
// hides them.
class TTextGrabber : public QPaintDevice {
public:
  struct TText {
    QPointF PosMm;
    QString Text;
    QRectF BoxMm;         // from the ascent to the descent, the text's advance wide
    bool Hidden = false;  // the painter clips and the middle of the text lies outside the clip
  };
  std::vector<TText> Texts;

  QPaintEngine* paintEngine() const override { return &FEngine; }

protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return 2100;
      case PdmHeight: return 2970;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 254;  // 10 px/mm
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return 1 * QPaintDevice::devicePixelRatioFScale();
      default: return 0;
    }
  }

private:
  class TEngine : public QPaintEngine {
  public:
    explicit TEngine(TTextGrabber* owner) : QPaintEngine(AllFeatures), FOwner(owner) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& ti) override {
      const QTransform& t = painter()->transform();
      const QPointF dev = t.map(p);
      const QRectF box(p.x(), p.y() - ti.ascent(), ti.width(), ti.ascent() + ti.descent());
      const bool hidden = painter()->hasClipping() && !painter()->clipBoundingRect().contains(box.center());
      const QRectF devBox = t.mapRect(box);
      FOwner->Texts.push_back({dev / 10.0, ti.text(),
                               QRectF(devBox.topLeft() / 10.0, devBox.size() / 10.0), hidden});
    }
    Type type() const override { return User; }

  private:
    TTextGrabber* FOwner;
  };
  mutable TEngine FEngine{this};
};

// The texts of one page of a prepared report.
inline std::vector<TTextGrabber::TText> PageTexts(const TPreparedReport& r, int page) {
  TTextGrabber g;
  QPainter p(&g);
  r.PaintPage(p, page, 10);
  p.end();
  return g.Texts;
}

// The texts joined, each followed by "|".
inline QString AllText(const std::vector<TTextGrabber::TText>& texts) {
  QString s;
  for (const auto& t : texts) s += t.Text + QLatin1Char('|');
  return s;
}

}  // namespace kv::testing
