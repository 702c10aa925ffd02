#include "kv_report_engine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace kv {

namespace {

constexpr double U = TPreparedReport::UnitsPerMm;

constexpr double kEps = 0.01;  // mm

QFont MemoFontOfSize(const TReportMemo& memo, double pt) {
  QFont font(memo.FontFamily);
  font.setPixelSize(std::max(1, qRound(pt * 25.4 / 72 * U)));
  font.setBold(memo.Bold);
  return font;
}

const QPaintDevice* PageDevice();

// The memo's font; a fitted memo's is made smaller (to half its size at most) until each line of
// the text fits the width with a tenth to spare, for printers and screens that draw a little wider
// than measured.
QFont MemoFont(const TReportMemo& memo, const QString& text = {}, double widthMm = 0) {
  if (!memo.Fit || widthMm <= 0) return MemoFontOfSize(memo, memo.FontSizePt);
  double pt = memo.FontSizePt;
  for (; pt > memo.FontSizePt / 2; pt -= 0.25) {
    const QFontMetricsF fm(MemoFontOfSize(memo, pt), PageDevice());
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    if (widest * 1.1 <= widthMm * U) break;
  }
  return MemoFontOfSize(memo, std::max(pt, memo.FontSizePt / 2));
}

// The kind of device the pages are recorded on: texts are measured on it.
const QPaintDevice* PageDevice() {
  static const QPicture device;
  return &device;
}

bool IsPageBuiltin(const QString& name) {
  return name == QLatin1String("PAGE#") || name == QLatin1String("TOTALPAGES#") || name == QLatin1String("TOTALPAGES");
}

}  // namespace

// One thing drawn on a band: a memo's text (page numbers still to be put in) or a picture.
struct TReportEngine::TItem {
  QRectF RectMm;  // relative to the band
  const TReportMemo* Memo = nullptr;
  QString Text;
  // Memos: the lines of the text drawn here (all of them unless the band was split), and where
  // each ends below the item's top.
  int FirstLine = 0;
  int LineCount = -1;
  std::vector<double> LineBottoms;
  QPicture Pic;  // pictures: drawn in page units from the picture's corner
};

// One printing of a band.
struct TReportEngine::TBandShot {
  double HeightMm = 0;
  std::vector<TItem> Items;
};

std::vector<TMemoLine> TReportEngine::LayoutText(const TReportMemo& memo, const QString& text, double widthMm) {
  const QFont font = MemoFont(memo, text, widthMm);
  const QFontMetricsF fm(font, PageDevice());
  const double width = std::max(1.0, widthMm * U), lineHeight = fm.lineSpacing();
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  std::vector<TMemoLine> lines;
  double y = 0;
  auto add = [&](const QString& t, double w) {
    lines.push_back({t, y / U, lineHeight / U, w / U});
    y += lineHeight;
  };
  for (QString paragraph : text.split(QLatin1Char('\n'))) {
    paragraph.remove(QLatin1Char('\r'));
    if (paragraph.isEmpty()) {
      add(QString(), 0);
      continue;
    }
    QTextLayout layout(paragraph, font, PageDevice());
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      add(paragraph.mid(line.textStart(), line.textLength()), line.naturalTextWidth());
    }
    layout.endLayout();
  }
  return lines;
}

double TReportEngine::TextHeightMm(const TReportMemo& memo, const QString& text, double widthMm) {
  const auto lines = LayoutText(memo, text, widthMm);
  return lines.empty() ? 0 : lines.back().TopMm + lines.back().HeightMm;
}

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
  std::vector<double> growth;  // by item: how much higher a memo grew than the template has it
  for (const auto& m : band.Memos) {
    TItem item;
    item.RectMm = m.RectMm;
    item.Memo = &m;
    item.Text = Substitute(m.Text, line);
    // Measured with the page numbers as long as they can get.
    QString measured = item.Text;
    measured.replace(QLatin1String("[PAGE#]"), QLatin1String("9999"))
        .replace(QLatin1String("[TOTALPAGES#]"), QLatin1String("9999"))
        .replace(QLatin1String("[TOTALPAGES]"), QLatin1String("9999"));
    for (const TMemoLine& l : LayoutText(m, measured, m.RectMm.width())) item.LineBottoms.push_back(l.TopMm + l.HeightMm);
    const double need = item.LineBottoms.empty() ? 0 : item.LineBottoms.back();
    growth.push_back(need > m.RectMm.height() + kEps ? need - m.RectMm.height() : 0);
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
    shot.Items.push_back(std::move(item));
    growth.push_back(0);
  }
  // What lies below a grown memo moves down by its growth (and by what moved the memo itself),
  // the band's foot too.
  std::vector<size_t> order(shot.Items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return shot.Items[a].RectMm.top() < shot.Items[b].RectMm.top(); });
  std::vector<double> shift(shot.Items.size(), 0);
  double footShift = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    for (size_t n = 0; n < k; ++n) {
      const size_t j = order[n];
      if (growth[j] > 0 && shot.Items[j].RectMm.bottom() <= shot.Items[i].RectMm.top() + kEps)
        shift[i] = std::max(shift[i], shift[j] + growth[j]);
    }
    footShift = std::max(footShift, shift[i] + growth[i]);
  }
  shot.HeightMm += footShift;
  for (size_t i = 0; i < shot.Items.size(); ++i) {
    TItem& item = shot.Items[i];
    item.RectMm.translate(0, shift[i]);
    item.RectMm.setHeight(item.RectMm.height() + growth[i]);
    shot.HeightMm = std::max(shot.HeightMm, item.RectMm.bottom());
  }
  return shot;
}

bool TReportEngine::Split(const TBandShot& shot, double room, TBandShot& above, TBandShot& below) {
  // The cut moves up until it crosses no picture and falls between the lines of every memo.
  double cut = room;
  for (bool moved = true; moved && cut > kEps;) {
    moved = false;
    for (const TItem& item : shot.Items) {
      const QRectF& r = item.RectMm;
      if (r.top() >= cut - kEps || r.bottom() <= cut + kEps) continue;
      if (!item.Memo) return false;
      double at = r.top();
      for (const double b : item.LineBottoms)
        if (r.top() + b <= cut + kEps) at = r.top() + b;
      if (at < cut - kEps) {
        cut = at;
        moved = true;
      }
    }
  }
  if (cut <= kEps) return false;
  above = TBandShot{cut, {}};
  below = TBandShot{std::max(0.0, shot.HeightMm - cut), {}};
  for (const TItem& item : shot.Items) {
    const QRectF& r = item.RectMm;
    if (r.bottom() <= cut + kEps) {
      above.Items.push_back(item);
    } else if (r.top() >= cut - kEps) {
      below.Items.push_back(item);
      below.Items.back().RectMm.translate(0, -cut);
    } else {
      // A memo cut between two lines: the lines above stay, the others start the next part.
      size_t kept = 0;
      while (kept < item.LineBottoms.size() && r.top() + item.LineBottoms[kept] <= cut + kEps) ++kept;
      TItem top = item, rest = item;
      top.LineCount = static_cast<int>(kept);
      top.LineBottoms.resize(kept);
      top.RectMm.setBottom(cut);
      const double done = kept > 0 ? item.LineBottoms[kept - 1] : 0;
      rest.FirstLine = item.FirstLine + static_cast<int>(kept);
      rest.LineCount = static_cast<int>(item.LineBottoms.size() - kept);
      rest.LineBottoms.assign(item.LineBottoms.begin() + static_cast<ptrdiff_t>(kept), item.LineBottoms.end());
      for (double& b : rest.LineBottoms) b -= done;
      rest.RectMm = QRectF(r.left(), 0, r.width(), std::max(rest.LineBottoms.empty() ? 0.0 : rest.LineBottoms.back(), r.bottom() - cut));
      above.Items.push_back(std::move(top));
      below.Items.push_back(std::move(rest));
    }
  }
  return true;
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
  auto put = [&](TBandShot shot) {
    const double h = shot.HeightMm;
    pages.back().emplace_back(y, std::move(shot));
    y += h;
    pageHasBody = true;
  };
  // A heading waiting for the band after it, so that it is not left alone at the foot of a page.
  std::optional<TBandShot> heading;
  auto place = [&](TBandShot shot, bool keepWithNext) {
    if (keepWithNext) {
      if (heading) put(std::move(*heading));
      heading = std::move(shot);
      return;
    }
    if (heading) {
      const double room = bottom - footerHeight - y - heading->HeightMm;
      TBandShot above, below;
      // The band's first part must fit below the heading: all of it, or what a split leaves above.
      const bool fits = shot.HeightMm <= room + kEps || (room > kEps && Split(shot, room, above, below));
      if (!fits && pageHasBody) newPage();
      if (heading->HeightMm > bottom - footerHeight - y + kEps && pageHasBody) newPage();
      put(std::move(*heading));
      heading.reset();
    }
    for (;;) {
      const double room = bottom - footerHeight - y;
      if (shot.HeightMm <= room + kEps) break;
      TBandShot above, below;
      if (Split(shot, room, above, below)) {
        put(std::move(above));
        newPage();
        shot = std::move(below);
      } else if (pageHasBody) {
        newPage();
      } else {
        break;  // higher than a page and not to be split (a picture): as it is
      }
    }
    put(std::move(shot));
  };
  std::function<void(const TReportBand&, int)> emitBand = [&](const TReportBand& band, int line) {
    if (!band.Visible) return;
    place(Shoot(band, line), band.KeepWithNext);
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
  if (heading) {  // the last band: nothing to keep it with
    TBandShot last = std::move(*heading);
    heading.reset();
    place(std::move(last), false);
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
        QString text = item.Text;
        text.replace(QLatin1String("[PAGE#]"), page)
            .replace(QLatin1String("[TOTALPAGES#]"), total)
            .replace(QLatin1String("[TOTALPAGES]"), total);
        const QFont font = MemoFont(*item.Memo, text, r.width());
        p.setFont(font);
        p.setPen(Qt::black);
        // Line by line as measured, nothing clipped.
        const std::vector<TMemoLine> lines = LayoutText(*item.Memo, text, r.width());
        const int first = std::min<int>(item.FirstLine, static_cast<int>(lines.size()));
        const int last = item.LineCount < 0 ? static_cast<int>(lines.size())
                                            : std::min<int>(first + item.LineCount, static_cast<int>(lines.size()));
        if (first >= last) continue;
        const double textTop = lines[static_cast<size_t>(first)].TopMm;
        const double textHeight = lines[static_cast<size_t>(last - 1)].TopMm + lines[static_cast<size_t>(last - 1)].HeightMm - textTop;
        double dy = 0;  // a whole text shorter than its memo keeps its vertical alignment
        if (item.FirstLine == 0 && item.LineCount < 0) {
          if (item.Memo->Alignment & Qt::AlignBottom) dy = std::max(0.0, r.height() - textHeight);
          else if (item.Memo->Alignment & Qt::AlignVCenter) dy = std::max(0.0, (r.height() - textHeight) / 2);
        }
        const double ascent = QFontMetricsF(font, PageDevice()).ascent();
        for (int k = first; k < last; ++k) {
          const TMemoLine& l = lines[static_cast<size_t>(k)];
          if (l.Text.isEmpty()) continue;
          double dx = 0;
          if (item.Memo->Alignment & Qt::AlignRight) dx = std::max(0.0, r.width() - l.WidthMm);
          else if (item.Memo->Alignment & Qt::AlignHCenter) dx = std::max(0.0, (r.width() - l.WidthMm) / 2);
          p.drawText(QPointF((r.x() + dx) * U, (r.y() + dy + l.TopMm - textTop) * U + ascent), l.Text);
        }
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
