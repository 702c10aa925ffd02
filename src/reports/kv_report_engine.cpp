#include "kv_report_engine.h"

#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace kv {

namespace {

constexpr double U = TPreparedReport::UnitsPerMm;

QRectF ToUnits(const QRectF& mm) { return QRectF(mm.x() * U, mm.y() * U, mm.width() * U, mm.height() * U); }

bool IsPageBuiltin(const QString& name) {
  return name == QLatin1String("PAGE#") || name == QLatin1String("TOTALPAGES#") || name == QLatin1String("TOTALPAGES");
}

}  // namespace

// One thing drawn on a band: a memo's text (page numbers still to be put in) or a picture.
struct TReportEngine::TItem {
  QRectF RectMm;  // relative to the band
  const TReportMemo* Memo = nullptr;
  QString Text;
  QPicture Pic;  // pictures: drawn in page units from the picture's corner
};

// One printing of a band.
struct TReportEngine::TBandShot {
  double HeightMm = 0;
  std::vector<TItem> Items;
};

TReportPicture& TReportEngine::Picture(const QString& name) {
  for (const auto& b : FTemplate.Bands)
    for (const auto& p : b.Pictures)
      if (p.Name == name) return FPictures[name];
  throw EReportError(QStringLiteral("В шаблоне отчета нет рисунка [%1]").arg(name).toStdString());
}

void TReportEngine::SetBandVisible(const QString& name, bool visible) {
  TReportBand* band = FTemplate.FindBand(name);
  if (!band) throw EReportError(QStringLiteral("В шаблоне отчета нет полосы [%1]").arg(name).toStdString());
  band->Visible = visible;
}

QString TReportEngine::Substitute(const QString& text, int line) const {
  static const QRegularExpression var(QStringLiteral("\\[([^\\[\\]\\n]+)\\]"));
  QString out;
  qsizetype pos = 0;
  for (auto it = var.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    out += text.mid(pos, m.capturedStart() - pos);
    pos = m.capturedEnd();
    const QString name = m.captured(1).trimmed();
    if (IsPageBuiltin(name)) out += QLatin1Char('[') + name + QLatin1Char(']');
    else if (name == QLatin1String("DATE")) out += FNow.toString(QStringLiteral("dd.MM.yyyy"));
    else if (name == QLatin1String("TIME")) out += FNow.toString(QStringLiteral("hh:mm"));
    else if (name == QLatin1String("LINE#")) out += QString::number(line);
    else if (FValues) out += FValues(name);
  }
  return out + text.mid(pos);
}

TReportEngine::TBandShot TReportEngine::Shoot(const TReportBand& band, int line) {
  TBandShot shot;
  shot.HeightMm = band.HeightMm;
  for (const auto& m : band.Memos) {
    TItem item;
    item.RectMm = m.RectMm;
    item.Memo = &m;
    item.Text = Substitute(m.Text, line);
    shot.Items.push_back(std::move(item));
  }
  for (const auto& slot : band.Pictures) {
    const TReportPicture& fill = FPictures[slot.Name];
    if (!fill.Visible) continue;
    TItem item;
    item.RectMm = slot.RectMm;
    if (fill.HeightMm) item.RectMm.setHeight(std::max(0.0, *fill.HeightMm));
    const QRectF local(0, 0, item.RectMm.width(), item.RectMm.height());
    QPainter p(&item.Pic);
    p.scale(U, U);
    p.setClipRect(local);
    if (!fill.Image.isNull()) p.drawImage(local, fill.Image);
    if (fill.Paint) {
      p.save();
      fill.Paint(p, local);
      p.restore();
    }
    p.end();
    shot.HeightMm = std::max(shot.HeightMm, item.RectMm.bottom());
    shot.Items.push_back(std::move(item));
  }
  return shot;
}

TPreparedReport TReportEngine::Prepare() {
  if (!FNow.isValid()) FNow = QDateTime::currentDateTime();
  const TReportTemplate& t = FTemplate;
  const double top = t.MarginTop, bottom = t.PageSizeMm.height() - t.MarginBottom;
  auto visibleOf = [&](TBandKind kind) {
    std::vector<TBandShot> shots;
    for (const auto& b : t.Bands)
      if (b.Kind == kind && b.Visible) shots.push_back(Shoot(b, 0));
    return shots;
  };
  const std::vector<TBandShot> headers = visibleOf(TBandKind::PageHeader);
  const std::vector<TBandShot> footers = visibleOf(TBandKind::PageFooter);
  double footerHeight = 0;
  for (const auto& f : footers) footerHeight += f.HeightMm;

  std::vector<std::vector<std::pair<double, TBandShot>>> pages;
  double y = top;
  bool pageHasBody = false;
  auto newPage = [&]() {
    pages.emplace_back();
    y = top;
    for (const auto& h : headers) {
      pages.back().emplace_back(y, h);
      y += h.HeightMm;
    }
    pageHasBody = false;
  };
  auto place = [&](TBandShot shot) {
    if (pageHasBody && y + shot.HeightMm > bottom - footerHeight) newPage();
    const double h = shot.HeightMm;
    pages.back().emplace_back(y, std::move(shot));
    y += h;
    pageHasBody = true;
  };
  std::function<void(const TReportBand&, int)> emitBand = [&](const TReportBand& band, int line) {
    if (!band.Visible) return;
    place(Shoot(band, line));
    for (const auto& c : t.Bands)
      if (c.Kind == TBandKind::Child && c.Parent == band.Name) emitBand(c, line);
  };

  // The first page starts with the title, then the page header as on every page.
  pages.emplace_back();
  y = top;
  for (const auto& band : t.Bands)
    if (band.Kind == TBandKind::Title) emitBand(band, 0);
  for (const auto& h : headers) {
    pages.back().emplace_back(y, h);
    y += h.HeightMm;
  }
  for (const auto& band : t.Bands) {
    if (band.Kind == TBandKind::MasterData && band.Visible) {
      const auto src = FSources.find(band.Source);
      if (src == FSources.end() || !src->second.First || !src->second.Next || !src->second.Eof)
        throw EReportError(QStringLiteral("Нет источника данных [%1] для отчета").arg(band.Source).toStdString());
      int line = 1;
      for (src->second.First(); !src->second.Eof(); src->second.Next()) emitBand(band, line++);
    }
  }

  TPreparedReport report;
  report.PageSizeMm = t.PageSizeMm;
  const QString total = QString::number(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    const QString page = QString::number(i + 1);
    auto draw = [&](QPainter& p, double bandTop, const TBandShot& shot) {
      for (const TItem& item : shot.Items) {
        const QRectF r = item.RectMm.translated(t.MarginLeft, bandTop);
        if (!item.Memo) {
          p.save();
          p.translate(r.x() * U, r.y() * U);
          QPicture pic = item.Pic;
          pic.play(&p);
          p.restore();
          continue;
        }
        QFont font(item.Memo->FontFamily);
        font.setPixelSize(std::max(1, qRound(item.Memo->FontSizePt * 25.4 / 72 * U)));
        font.setBold(item.Memo->Bold);
        p.setFont(font);
        p.setPen(Qt::black);
        QString text = item.Text;
        text.replace(QLatin1String("[PAGE#]"), page)
            .replace(QLatin1String("[TOTALPAGES#]"), total)
            .replace(QLatin1String("[TOTALPAGES]"), total);
        p.drawText(ToUnits(r), item.Memo->Alignment | Qt::TextWordWrap, text);
      }
    };
    QPicture pic;
    pic.setBoundingRect(QRect(0, 0, qRound(t.PageSizeMm.width() * U), qRound(t.PageSizeMm.height() * U)));
    QPainter p(&pic);
    for (const auto& [bandTop, shot] : pages[i]) draw(p, bandTop, shot);
    double fy = bottom - footerHeight;
    for (const auto& f : footers) {
      draw(p, fy, f);
      fy += f.HeightMm;
    }
    p.end();
    report.Pages.push_back(pic);
  }
  return report;
}

}  // namespace kv
