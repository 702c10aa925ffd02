#include "kv_report_template.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include "kv_cp1251.h"

namespace kv {

namespace {

[[noreturn]] void Fail(const QString& origin, int line, const QString& reason) {
  throw EReportError(QStringLiteral("ОШИБКА!  Не удается загрузить шаблон отчета [%1]: строка %2: %3")
                         .arg(origin)
                         .arg(line)
                         .arg(reason)
                         .toStdString());
}

std::vector<double> Numbers(const QString& value, size_t count, const QString& origin, int line) {
  // Blanks, commas and 'x' are all separators, so "210 297", "210,297" and "210x297" each give 210
  // and 297.
  const QStringList parts = value.split(QRegularExpression(QStringLiteral("[\\s,x]+")), Qt::SkipEmptyParts);
  std::vector<double> out;
  for (const QString& p : parts) {
    bool ok = false;
    const double v = p.toDouble(&ok);
    // Each number must lie between 0 and 10000, so a negative or non-numeric part fails with that
    // part quoted.
    if (!ok || v < 0 || v > 10000) Fail(origin, line, QStringLiteral("неверное число \"%1\"").arg(p));
    out.push_back(v);
  }
  // The count must match exactly: "10 10 10" for margins fails, and so does a fifth number.
  if (out.size() != count) Fail(origin, line, QStringLiteral("ожидается чисел: %1").arg(count));
  return out;
}

bool Flag(const QString& value, const QString& origin, int line) {
  // Only these exact lowercase spellings are accepted; "Yes" or "2" fail.
  if (value == QLatin1String("1") || value == QLatin1String("yes") || value == QLatin1String("true")) return true;
  if (value == QLatin1String("0") || value == QLatin1String("no") || value == QLatin1String("false")) return false;
  Fail(origin, line, QStringLiteral("ожидается 0 или 1"));
}

int Alignment(const QString& value, const QString& origin, int line) {
  int h = Qt::AlignLeft, v = Qt::AlignTop;
  // Words are read left to right and each one sets only its own axis. "right vcenter" gives
  // AlignRight|AlignVCenter, "center" alone keeps the top default, and a later word on the same
  // axis replaces an earlier one.
  for (const QString& w : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (w == QLatin1String("left")) h = Qt::AlignLeft;
    else if (w == QLatin1String("center")) h = Qt::AlignHCenter;
    else if (w == QLatin1String("right")) h = Qt::AlignRight;
    else if (w == QLatin1String("top")) v = Qt::AlignTop;
    else if (w == QLatin1String("vcenter")) v = Qt::AlignVCenter;
    else if (w == QLatin1String("bottom")) v = Qt::AlignBottom;
    else Fail(origin, line, QStringLiteral("неизвестное выравнивание \"%1\"").arg(w));
  }
  return h | v;
}

TBandKind Kind(const QString& value, const QString& origin, int line) {
  if (value == QLatin1String("title")) return TBandKind::Title;
  if (value == QLatin1String("header")) return TBandKind::PageHeader;
  if (value == QLatin1String("data")) return TBandKind::MasterData;
  if (value == QLatin1String("footer")) return TBandKind::PageFooter;
  if (value == QLatin1String("child")) return TBandKind::Child;
  Fail(origin, line, QStringLiteral("неизвестный тип полосы \"%1\"").arg(value));
}

QRectF Rect(const QString& value, const QString& origin, int line) {
  const auto n = Numbers(value, 4, origin, line);
  return QRectF(n[0], n[1], n[2], n[3]);
}

}  // namespace

TReportBand* TReportTemplate::FindBand(const QString& name) {
  // A linear search returning the first match; Parse rejects duplicate band names, so a parsed
  // template has at most one.
  for (auto& b : Bands)
    if (b.Name == name) return &b;
  return nullptr;
}

const TReportBand* TReportTemplate::FindBand(const QString& name) const {
  // Reuses the non-const search; the cast serves only the lookup, and the result is handed back as
  // const.
  return const_cast<TReportTemplate*>(this)->FindBand(name);
}

TReportTemplate TReportTemplate::Load(const QString& path) {
  QFile file(path);
  // Checked before opening, so a missing path or a directory gets the "not found" message rather
  // than the load failure.
  if (!QFileInfo(path).isFile())
    throw EReportError(QStringLiteral("ОШИБКА!  Не найден шаблон отчета [%1]").arg(path).toStdString());
  if (!file.open(QIODevice::ReadOnly)) Fail(path, 0, file.errorString());
  // Templates are kept in UTF-8; one saved by an editor in Windows-1251 is read as such.
  const QByteArray bytes = file.readAll();
  // The whole buffer is decoded in one stateless pass. If any sequence is invalid UTF-8, the
  // entire file is read again as Windows-1251, not just the bad part.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (utf8.hasError()) text = QString::fromStdString(Cp1251ToUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
  return Parse(text, path);
}

TReportTemplate TReportTemplate::Parse(const QString& text, const QString& origin) {
  TReportTemplate t;
  enum class Sec { None, Page, Band, Memo, Picture } sec = Sec::None;
  TReportMemo memo;
  TReportPictureSlot pic;
  QString owner;  // band of the current memo or picture
  int ownerLine = 0;
  // Runs on every section header and once at the end. The owner band must already exist at that
  // moment, so naming a band declared later in the file fails. A memo or picture with no band key
  // also fails, since owner is empty and band names never are. The error points at ownerLine, the
  // section's header line.
  auto flush = [&]() {
    if (sec != Sec::Memo && sec != Sec::Picture) return;
    TReportBand* band = t.FindBand(owner);
    if (!band) Fail(origin, ownerLine, QStringLiteral("нет полосы \"%1\"").arg(owner));
    if (sec == Sec::Memo) band->Memos.push_back(memo);
    else band->Pictures.push_back(pic);
  };
  // Splitting only on '\n' still handles CRLF files, because trimmed removes the trailing '\r'.
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    const int ln = i + 1;
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      // The finished memo or picture is attached before the new header replaces memo, pic or sec.
      flush();
      const QStringList head = line.mid(1, line.size() - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
      const QString kind = head.value(0);
      const QString name = head.value(1);
      // "[page]" is the only one-word header; "[page x]" falls through to the two-word rule and
      // fails as an unknown section.
      if (kind == QLatin1String("page") && head.size() == 1) {
        sec = Sec::Page;
        continue;
      }
      // Exactly a kind and a name, so names cannot contain blanks.
      if (head.size() != 2) Fail(origin, ln, QStringLiteral("неверный раздел"));
      if (kind == QLatin1String("band")) {
        if (t.FindBand(name)) Fail(origin, ln, QStringLiteral("полоса \"%1\" повторяется").arg(name));
        // The band keys that follow write into Bands.back(), which stays this band until the next
        // band header.
        t.Bands.push_back(TReportBand{});
        t.Bands.back().Name = name;
        sec = Sec::Band;
      } else if (kind == QLatin1String("memo")) {
        memo = TReportMemo{};
        memo.Name = name;
        sec = Sec::Memo;
      } else if (kind == QLatin1String("picture")) {
        pic = TReportPictureSlot{};
        pic.Name = name;
        sec = Sec::Picture;
      } else {
        Fail(origin, ln, QStringLiteral("неизвестный раздел \"%1\"").arg(kind));
      }
      // Cleared so one memo's band key never carries over into the next memo or picture.
      owner.clear();
      ownerLine = ln;
      continue;
    }
    // Split at the first '=', so a text value may itself contain '='.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Key lines before any section header fail here, which leaves the Sec::None case below
    // unreachable.
    if (eq < 0 || sec == Sec::None) Fail(origin, ln, QStringLiteral("ожидается \"ключ = значение\""));
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    bool known = true;
    switch (sec) {
      case Sec::Page:
        if (key == QLatin1String("size")) {
          const auto n = Numbers(value, 2, origin, ln);
          // Each side must be at least 10 mm; the margins are not checked against the size.
          if (n[0] < 10 || n[1] < 10) Fail(origin, ln, QStringLiteral("слишком маленькая страница"));
          t.PageSizeMm = QSizeF(n[0], n[1]);
        } else if (key == QLatin1String("margins")) {
          const auto n = Numbers(value, 4, origin, ln);
          t.MarginLeft = n[0], t.MarginTop = n[1], t.MarginRight = n[2], t.MarginBottom = n[3];
        } else known = false;
        break;
      case Sec::Band: {
        TReportBand& b = t.Bands.back();
        if (key == QLatin1String("type")) b.Kind = Kind(value, origin, ln);
        else if (key == QLatin1String("height")) b.HeightMm = Numbers(value, 1, origin, ln)[0];
        else if (key == QLatin1String("source")) b.Source = value;
        else if (key == QLatin1String("parent")) b.Parent = value;
        else if (key == QLatin1String("visible")) b.Visible = Flag(value, origin, ln);
        else if (key == QLatin1String("keepwithnext")) b.KeepWithNext = Flag(value, origin, ln);
        else known = false;
        break;
      }
      case Sec::Memo:
        if (key == QLatin1String("band")) owner = value;
        else if (key == QLatin1String("rect")) memo.RectMm = Rect(value, origin, ln);
        else if (key == QLatin1String("text")) memo.Text = QString(value).replace(QLatin1String("\\n"), QLatin1String("\n"));
        else if (key == QLatin1String("font")) memo.FontFamily = value;
        else if (key == QLatin1String("size")) memo.FontSizePt = Numbers(value, 1, origin, ln)[0];
        else if (key == QLatin1String("bold")) memo.Bold = Flag(value, origin, ln);
        else if (key == QLatin1String("align")) memo.Alignment = Alignment(value, origin, ln);
        else if (key == QLatin1String("fit")) memo.Fit = Flag(value, origin, ln);
        else known = false;
        break;
      case Sec::Picture:
        if (key == QLatin1String("band")) owner = value;
        else if (key == QLatin1String("rect")) pic.RectMm = Rect(value, origin, ln);
        else known = false;
        break;
      case Sec::None:
        break;
    }
    // Set by every branch that matched no key, so a misspelt key fails instead of being ignored.
    if (!known) Fail(origin, ln, QStringLiteral("неизвестный ключ \"%1\"").arg(key));
  }
  flush();
  // Runs after the whole text is read, so a child band's parent may be declared after it.
  for (const auto& b : t.Bands) {
    if (b.Kind == TBandKind::MasterData && b.Source.isEmpty())
      Fail(origin, 0, QStringLiteral("у полосы \"%1\" нет источника").arg(b.Name));
    if (b.Kind == TBandKind::Child && !t.FindBand(b.Parent))
      Fail(origin, 0, QStringLiteral("у полосы \"%1\" нет родителя \"%2\"").arg(b.Name, b.Parent));
  }
  return t;
}

}  // namespace kv
