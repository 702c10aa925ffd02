/*
 * Builds the stress-test report of a loaded examination on top of the base report module. Execute
 * makes a fresh module, Build fills the variables, loads the template, draws the pictures and lays
 * out the pages, and ShowReport previews or prints. PrepareReport hides the bands the options turn
 * off and sizes the conclusion's band. It draws the trends chart, splits the ST table into blocks
 * of stage columns and fits the averaged complexes to the page. It then registers the ITable and
 * MEcg sources, whose callbacks redraw the table and complex pictures row by row as the engine
 * fills the pages. When the scratch folder is usable, each picture and the examination text are
 * also written there.
 */
#include "uBicEcgReportDM.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "kv_config.h"
#include "kv_format.h"
#include "kv_graphics.h"
#include "kv_gtypes.h"
#include "kv_log.h"
#include "kv_utils.h"
#include "uChSSGraphData.h"
#include "uComplexLayout.h"
#include "uChSSGraphExam.h"
#include "uExamModel.h"
#include "uRecognition.h"
#include "uReportScratch.h"

namespace kv {

namespace {

// Names of the template pictures this module fills: the trends chart, the ST table and the
// averaged complexes.
const QString kTrends = QStringLiteral("ExamInfoTrends");
const QString kTable = QStringLiteral("IschemiaTable");
const QString kMEcg = QStringLiteral("MEcgPicture");

// Rounds to whole seconds before formatting: adding 500 ms first makes 1499 ms give 1 s and 1500
// ms give 2 s.
std::string Mmss(TDateTime span) { return BuildTimeString(static_cast<int>((TimeToMSec(span) + 500) / 1000)); }

// Whether the recognition found a QRS complex (and so an ST level) in the lead.
bool HasQrs(const TFRD& frd, int lead) {
  // A lead outside the recognition's range gives false instead of indexing past Points.
  return lead >= 0 && lead < kRecognLeadCount && kv::HasQrs(frd.Points[static_cast<size_t>(lead)]);
}

// 1 mm dots over the rectangle (pixels, ppm a millimetre).
void DrawDotGrid(QPainter& p, double widthPx, double heightPx, double ppm, bool solid) {
  // save and restore keep this pen from leaking into the caller's drawing. A dot goes every ppm
  // pixels along both edges inclusive, so a width of 190 mm gives 191 columns of dots. The solid
  // grid uses a pen 0.15 mm wide, the other 0.1 mm.
  p.save();
  QPen pen(QColor(150, 150, 150), solid ? ppm * 0.15 : ppm * 0.1);
  p.setPen(pen);
  std::vector<QPointF> dots;
  for (double x = 0; x <= widthPx; x += ppm)
    for (double y = 0; y <= heightPx; y += ppm) dots.emplace_back(x, y);
  p.drawPoints(dots.data(), static_cast<int>(dots.size()));
  p.restore();
}

}  // namespace

TBicEcgReportDM::TBicEcgReportDM() = default;
TBicEcgReportDM::~TBicEcgReportDM() = default;

// Each call builds a new module, so no report number, variables or rows carry over from an earlier
// report. The print dialog is only asked for when previewing and when a loaded config enables it.
bool TBicEcgReportDM::Execute(TExamModel& model, bool printNow) {
  TBicEcgReportDM dm;
  dm.PrintDialog = !printNow && gKVConfig != nullptr && gKVConfig->EnableSysPrintDlg;
  dm.Build(model);
  return dm.ShowReport(printNow);
}

// The order matters: the stages are computed before anything is loaded, the variables are set
// before PrepareReport measures the conclusion, and Prepare runs last because it pulls the sources
// PrepareReport registers.
void TBicEcgReportDM::Build(TExamModel& model, const QString& scratchFolder) {
  const TEntityExam* exam = model.GetExam();
  if (exam == nullptr) throw EEcgReport("Обследование не загружено");
  FModel = &model;
  CalculateReportPhotos(model);
  // Raised before the template is loaded, so an examination without stages leaves the module
  // empty.
  if (model.GetReportPhotos().IsEmpty()) throw EEcgReport("В обследовании нет ступеней для отчета");
  ExamId = exam->Id;
  PacientId = exam->PacientId;
  EType = exam->EType;
  // A set ResolutionOverride replaces the examination's own conclusion text.
  Resolution = ResolutionOverride ? *ResolutionOverride : exam->GetHumanLikeConclusion();
  FScratch = std::make_unique<TReportScratch>(scratchFolder);
  LoadReport("CBEReport.frf");
  // Must precede PrepareReport: FitResolutionBand reads RESOLUTION from Variables. SCALE_INFO is
  // added later, by PrepareComplexLayout.
  PrepareRepDataList();
  PrepareReport();
  SaveExamInfo();
  Prepare();
}

// The options are read from the config on each preparation. The visible helper only touches bands
// the template has, so a template without one of them is not an error.
void TBicEcgReportDM::PrepareReport() {
  FOptions = TBicReportOptions::FromConfig();
  TReportEngine& e = Engine();
  TReportTemplate& t = e.Template();
  // The headings of the complexes and the ST table sit in their data bands.
  const auto visible = [&](const char* band, bool on) {
    if (t.FindBand(QString::fromUtf8(band)) != nullptr) e.SetBandVisible(QString::fromUtf8(band), on);
  };
  // The heading band and the trends band both follow the Trends option.
  visible("bandExamInfoHeader", FOptions.Trends);
  visible("bandExamInfoTrends", FOptions.Trends);
  visible("bandMEcg", FOptions.Complexes);
  visible("bandIschemiaTablePicture", FOptions.Table);
  FitResolutionBand();
  if (FOptions.Trends) DrawExamInfoTrends();
  if (FOptions.Table) PrepareIschemiaTable();
  // The complex layout is computed even when complexes are off. The MEcg source's end test then
  // stops that band.
  PrepareComplexLayout();

  // The ST table: one row a block of stage columns.
  e.SetSource(QStringLiteral("ITable"), {[this] {
                                            FTableBlock = 0;
                                            if (!FTableBlocks.empty()) DrawIschemiaBlock(0);
                                          },
                                          [this] {
                                            if (static_cast<size_t>(++FTableBlock) < FTableBlocks.size())
                                              DrawIschemiaBlock(static_cast<size_t>(FTableBlock));
                                          },
                                          [this] { return !FOptions.Table || static_cast<size_t>(FTableBlock) >= FTableBlocks.size(); }});
  // The complexes: one row a page width of stages, until every stage is consumed.
  auto rowDrawn = std::make_shared<bool>(false);
  e.SetSource(QStringLiteral("MEcg"), {[this, rowDrawn] {
                                          // Resetting the counters lets a second run of the band
                                          // start again from the first stage.
                                          FPhotosDone = 0;
                                          FComplexRows.clear();
                                          *rowDrawn = DrawMEcg() > 0;
                                        },
                                        [this, rowDrawn] { *rowDrawn = DrawMEcg() > 0; },
                                        [this, rowDrawn] { return !FOptions.Complexes || !*rowDrawn; }});
}

// Does nothing without a usable scratch folder. The image is the size in millimetres times
// kPxPerMm, at least 1 pixel each way. The painter is scaled so that paint works in millimetres.
// Only pictures that were saved are listed in FSaved.
void TBicEcgReportDM::SavePicture(const QString& name, const QSizeF& sizeMm,
                                  const std::function<void(QPainter&, const QRectF&)>& paint) {
  if (!FScratch || !FScratch->Usable()) return;
  QImage img(std::max(1, static_cast<int>(std::lround(sizeMm.width() * kPxPerMm))),
             std::max(1, static_cast<int>(std::lround(sizeMm.height() * kPxPerMm))), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.scale(kPxPerMm, kPxPerMm);
  paint(p, QRectF(QPointF(0, 0), sizeMm));
  p.end();
  if (FScratch->SavePicture(img, name)) FSaved.push_back(name);
}

// The base sets the report number and the examination's variables first. RESOLUTION is added after
// them.
void TBicEcgReportDM::PrepareRepDataList() {
  TBaseReportDM::PrepareRepDataList();
  // The conclusion's lines as the page breaks them.
  std::string text = Resolution;
  // Drops the CR of each CRLF, and the next line turns any lone CR into LF. For example, "a CRLF b
  // CR c" becomes "a LF b LF c".
  for (size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos;) text.erase(pos, 1);
  std::replace(text.begin(), text.end(), '\r', '\n');
  Variables.Set("RESOLUTION", text);
}

// Only the last memo in the band that holds the placeholder is resized. A missing band or memo
// leaves the template as it is.
void TBicEcgReportDM::FitResolutionBand() {
  TReportBand* band = Engine().Template().FindBand(QStringLiteral("bandResolution"));
  if (band == nullptr) return;
  TReportMemo* memo = nullptr;
  for (auto& m : band->Memos)
    if (m.Text.contains(QStringLiteral("[RESOLUTION]"))) memo = &m;
  if (memo == nullptr) return;
  // As high as the text's lines in the memo's font and width: a short conclusion leaves no gap,
  // a long one makes the band higher and goes on on the next page.
  const QString text = memo->Text;
  QString resolution = text;
  resolution.replace(QStringLiteral("[RESOLUTION]"), QString::fromStdString(Variables.Value("RESOLUTION")));
  // The text is measured with the placeholder replaced, plus 1 mm, and never less than 6 mm.
  const double height = std::max(6.0, TReportEngine::TextHeightMm(*memo, resolution, memo->RectMm.width()) + 1);
  // Keeps the space below the memo. For a 20 mm band with a memo at top 2 and 10 high, a 25 mm
  // text gives a height of 26, so the band becomes max(28, 20 − 10 + 26) = 36. A 3 mm text gives
  // 6, so the band becomes max(8, 16) = 16.
  band->HeightMm = std::max(memo->RectMm.top() + height, band->HeightMm - memo->RectMm.height() + height);
  memo->RectMm.setHeight(height);
}

// ---- trends ----

void TBicEcgReportDM::DrawExamInfoTrends() {
  // Held by a shared pointer so that the chart outlives this call and stays alive for the Paint
  // closure the engine calls later.
  auto data = std::make_shared<TChSSGraphData>();
  FillFromExam(*data, *FModel);
  TChSSGraphSwitches sw = data->Switches();
  sw.HeartRate = sw.Pressure = sw.Power = true;
  sw.Markers = FOptions.TrendMarkers;
  sw.Rhythms = false;
  sw.PanelShown = true;  // a stress test's series and time axis (the window's panel is not drawn here)
  data->ApplySwitches(sw);
  data->Chart().SetBackground(16777215);
  data->Chart().SetFont(MakeFontPx("Arial", 20));
  TReportPicture& pic = Engine().Picture(kTrends);
  pic.Paint = [data](QPainter& p, const QRectF& rectMm) {
    // Drawn at 7 px a millimetre so that the chart's fonts and lines keep their screen sizes.
    p.scale(1 / kPxPerMm, 1 / kPxPerMm);
    // The area is in pixels, truncated from the millimetre rectangle, because the scale above
    // undoes the millimetre scale of the caller's painter.
    const QRect area(0, 0, static_cast<int>(rectMm.width() * kPxPerMm), static_cast<int>(rectMm.height() * kPxPerMm));
    p.fillRect(area, Qt::white);
    data->Chart().Paint(p, area);
  };
  FTrendsDrawn = true;
  const TReportBand* band = Engine().Template().FindBand(QStringLiteral("bandExamInfoTrends"));
  // 190 by 70 mm unless the template has the trends picture in its band. The last match wins.
  QSizeF size(190, 70);
  if (band != nullptr)
    for (const auto& s : band->Pictures)
      if (s.Name == kTrends) size = s.RectMm.size();
  SavePicture(QStringLiteral("1_trends.jpg"), size, pic.Paint);
}

// ---- ST table ----

void TBicEcgReportDM::PrepareIschemiaTable() {
  // Column 0 is always the initial stage. A later stage appears only when it is active. A later
  // stage with the initial power is recovery, and only the first recovery column gets the heading.
  FTableBlocks.clear();
  const TPhotoList& photos = FModel->GetReportPhotos();
  const IPhoto& base = photos.First();
  const int32_t basePower = base->GetPower();
  std::vector<TTableColumn> columns;
  bool recoverySeen = false;
  for (int a = 0; a < photos.Count(); ++a) {
    const IPhoto& p = photos[a];
    if (a > 0 && !p->GetActive()) continue;
    TTableColumn c;
    c.Photo = a;
    if (a == 0) {
      c.Header = QStringLiteral("ЭКГ исх.");
    } else if (p->GetPower() == basePower) {
      c.Header = recoverySeen ? QString() : QStringLiteral("Восстановление");
      // The recovery's times count from the save time of the stage before its first column.
      if (!recoverySeen) FRecoveryStart = photos[a - 1]->GetSaveTime();
      recoverySeen = true;
    } else {
      c.Header = QString::number(p->GetPower());
    }
    columns.push_back(c);
  }
  // Every printed stage gets its column: the table continues in further blocks below.
  for (size_t i = 0; i < columns.size(); i += kTableColumnsPerBlock)
    FTableBlocks.emplace_back(columns.begin() + static_cast<ptrdiff_t>(i),
                              columns.begin() + static_cast<ptrdiff_t>(std::min(columns.size(), i + kTableColumnsPerBlock)));
  // Scale of the shading: the largest ST shift at point I over the printed stages, at most 1.
  const int leads = base->GetNature().LeadCount;
  // Every lead of each active stage after the initial one counts, each taken against the initial
  // stage. The result is capped at 1 before it is used as the shading scale.
  FTableShading = 0;
  for (int a = 1; a < photos.Count(); ++a) {
    if (!photos[a]->GetActive()) continue;
    for (int l = 0; l < leads; ++l)
      FTableShading = std::max(FTableShading, std::fabs(static_cast<double>(photos[a]->GetSTProperty(base.get(), l).StI)));
  }
  FTableShading = std::min(FTableShading, 1.0);
  // The blocks' pictures for the folder; the report draws them again as its rows come.
  for (size_t b = 0; b < FTableBlocks.size(); ++b) {
    DrawIschemiaBlock(b);
    const TReportPicture& pic = Engine().Picture(kTable);
    SavePicture(b == 0 ? QStringLiteral("2_table.jpg") : QStringLiteral("2_table_%1.jpg").arg(b + 1),
                QSizeF(190, pic.HeightMm.value_or(30)), pic.Paint);
  }
}

// x starts where DrawIschemiaBlock places its first column and moves on for every column, skipped
// ones included, so the headings stay over their columns.
std::vector<TBicEcgReportDM::TTableHeaderCell> TBicEcgReportDM::TableHeaderCells(size_t block) const {
  const TPhotoList& photos = FModel->GetReportPhotos();
  const int32_t basePower = photos.First()->GetPower();
  const std::vector<TTableColumn>& columns = FTableBlocks.at(block);
  const QFontMetricsF fm(TableFont(true));
  std::vector<TTableHeaderCell> cells;
  double x = kTableNameW + 1;
  for (size_t j = 0; j < columns.size(); ++j, x += kTableColumnW) {
    const TTableColumn& c = columns[j];
    const bool recovery = c.Photo != 0 && photos[c.Photo]->GetPower() == basePower;
    // The recovery's heading spans the recovery columns of the block (also a block that goes on
    // with the recovery), shortened when they are too narrow for the whole word.
    if (recovery && (!c.Header.isEmpty() || j == 0)) {
      size_t n = 1;
      while (j + n < columns.size() && columns[j + n].Header.isEmpty() && columns[j + n].Photo != 0 &&
             photos[columns[j + n].Photo]->GetPower() == basePower)
        ++n;
      TTableHeaderCell cell;
      cell.Rect = QRectF(x, 0, kTableColumnW * static_cast<double>(n), kTableRowMm);
      cell.Columns = static_cast<int>(n);
      cell.Text = QStringLiteral("Восстановление");
      if (fm.horizontalAdvance(cell.Text) * 1.04 > cell.Rect.width() - 1) cell.Text = QStringLiteral("Восст.");
      cells.push_back(cell);
      continue;
    }
    if (recovery) continue;  // under the heading of the recovery
    cells.push_back({c.Header, QRectF(x, 0, kTableColumnW, kTableRowMm), 1});
  }
  return cells;
}

// A pixel size of 3 is 3 units, which are millimetres here, because the table's painter draws in
// millimetres.
QFont TBicEcgReportDM::TableFont(bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(3);
  f.setBold(bold);
  return f;
}

// Everything the closure paints is copied into it, so a later block does not change it. The
// exception is all, which points at the model's photo list, so the model must still exist when the
// engine paints.
void TBicEcgReportDM::DrawIschemiaBlock(size_t block) {
  const TPhotoList& photos = FModel->GetReportPhotos();
  const IPhoto base = photos.First();
  const int leads = base->GetNature().LeadCount;
  const TEcgNature nature = base->GetNature();
  const std::vector<TTableColumn> columns = FTableBlocks.at(block);
  const double z = FTableShading;
  const double rowMm = kTableRowMm;
  // 4 value rows, a half-row gap, then one row per lead. For example, 12 leads give 16.5 rows.
  const double heightMm = (leads + 4.5) * rowMm;
  const std::vector<TTableHeaderCell> headers = TableHeaderCells(block);
  const bool coloring = FOptions.TableColoring;
  const IPhoto first = photos.First();
  TFRD firstFrd;
  {
    // The recognition data is copied under the photo's lock. The same is done for each column
    // below.
    TPhotoLock lock(*first);
    firstFrd = first->GetFrd();
  }
  std::vector<IPhoto> list(photos.begin(), photos.end());
  const TPhotoList* all = &photos;
  const TDateTime recoveryStart = FRecoveryStart;
  TReportPicture& pic = Engine().Picture(kTable);
  pic.HeightMm = heightMm;
  pic.Paint = [=](QPainter& p, const QRectF& rectMm) {
    const QFont bold = TableFont(true), regular = TableFont(false);
    const double nameW = kTableNameW, colW = kTableColumnW;
    p.setPen(Qt::black);
    p.setFont(bold);
    const char* rows[] = {"Мощность", "Время", "ЧСС", "АД"};
    for (int r = 0; r < 4; ++r)
      p.drawText(QRectF(0, r * rowMm, nameW, rowMm), Qt::AlignCenter, QString::fromUtf8(rows[r]));
    for (int l = 0; l < leads; ++l)
      p.drawText(QRectF(0, (4.5 + l) * rowMm, nameW, rowMm), Qt::AlignCenter,
                 QString::fromStdString(nature.LeadNames[static_cast<size_t>(l)]));
    p.setPen(QPen(QColor(160, 160, 160), 0.2));
    p.drawLine(QPointF(0.7, 4.3 * rowMm), QPointF(rectMm.width() - 0.7, 4.3 * rowMm));
    p.drawLine(QPointF(nameW, 0.7), QPointF(nameW, heightMm - 0.7));
    // The headings, each over the columns it owns, with the lines between them.
    for (const TTableHeaderCell& h : headers) {
      p.setPen(Qt::black);
      p.setFont(bold);
      p.drawText(h.Rect, Qt::AlignCenter, h.Text);
      p.setPen(QPen(QColor(160, 160, 160), 0.2));
      p.drawLine(QPointF(h.Rect.right(), 0.7), QPointF(h.Rect.right(), rowMm));
    }
    // Starts at the same x as TableHeaderCells, so the values sit under their headings.
    double x = nameW + 1;
    for (const TTableColumn& c : columns) {
      const IPhoto& ph = list[static_cast<size_t>(c.Photo)];
      const bool initial = c.Photo == 0;
      const bool recovery = !initial && ph->GetPower() == first->GetPower();
      // Recovery times count from FRecoveryStart. Other stages show their time since the
      // beginning.
      const std::string time = recovery ? Mmss(ph->GetSaveTime() - recoveryStart) : Mmss(all->GetStepTimeSinceBeg(c.Photo));
      TFRD frd;
      {
        TPhotoLock lock(*ph);
        frd = ph->GetFrd();
      }
      const std::string bp = ph->GetPressureA() == 0 && ph->GetPressureB() == 0
                                 ? std::string("-")
                                 : Format("%d/%d", ph->GetPressureA(), ph->GetPressureB());
      p.setPen(Qt::black);
      p.setFont(regular);
      p.drawText(QRectF(x, rowMm, colW, rowMm), Qt::AlignCenter, QString::fromStdString(time));
      // A rate or an ST level the analysis did not find is a dash, not 0.
      const QString dash = QString::fromUtf8(kNoValue);
      p.drawText(QRectF(x, 2 * rowMm, colW, rowMm), Qt::AlignCenter, frd.ChSS > 0 ? QString::number(frd.ChSS) : dash);
      p.drawText(QRectF(x, 3 * rowMm, colW, rowMm), Qt::AlignCenter, QString::fromStdString(bp));
      for (int l = 0; l < leads; ++l) {
        const TPhoto* ref = initial ? nullptr : first.get();
        // A dash is drawn when the stage has no QRS in the lead, or when a later stage's initial
        // stage has none to compare with. The initial column is read with no reference.
        if (!HasQrs(frd, l) || (ref != nullptr && !HasQrs(firstFrd, l))) {
          p.setFont(regular);
          p.setPen(Qt::black);
          p.drawText(QRectF(x, (4.5 + l) * rowMm, colW, rowMm), Qt::AlignCenter, dash);
          continue;
        }
        const double v = ph->GetSTProperty(ref, l).StI;
        QFont f = regular;
        QColor color = Qt::black;
        if (!initial && coloring) {
          // The grey level falls as the shift grows. With z = 0.5, a shift of 0.1 gives round(0.4
          // × 224) = 90, and a shift of 0.5 or more gives 0, which is black.
          const int grey = static_cast<int>(std::lround((z - std::min(z, std::fabs(v))) * 224));
          color = QColor(grey, grey, grey);
          // Bit 2 of the alarm state makes the value bold.
          f.setBold((ph->GetAlarmState(ref, l, true) & 2) != 0);
        }
        p.setFont(f);
        p.setPen(color);
        p.drawText(QRectF(x, (4.5 + l) * rowMm, colW, rowMm), Qt::AlignCenter, QString::fromStdString(Format("%0.2f", v)));
      }
      p.setPen(QPen(QColor(160, 160, 160), 0.2));
      x += colW;
      p.drawLine(QPointF(x, rowMm), QPointF(x, heightMm - 0.7));
    }
  };
}

// ---- averaged complexes ----

std::vector<std::string> TBicEcgReportDM::ComplexHeader(int index) const {
  const TPhotoList& photos = FModel->GetReportPhotos();
  const IPhoto& ph = photos[index];
  TFRD frd;
  {
    TPhotoLock lock(*ph);
    frd = ph->GetFrd();
  }
  // Four lines per stage. A stage at the initial power, initial or recovery, reads "ЭКГ", and the
  // others show their power. Then comes the time since the beginning with the stage's duration,
  // the rate, and the pressure, or "-" when both values are 0.
  return {ph->GetPower() == photos.First()->GetPower() ? std::string("ЭКГ") : Format("%d Вт", ph->GetPower()),
          Format("%s(%s)", Mmss(photos.GetStepTimeSinceBeg(index)).c_str(), Mmss(photos.GetStepDuration(index)).c_str()),
          Format("%d уд/мин", frd.ChSS),
          ph->GetPressureA() == 0 && ph->GetPressureB() == 0 ? std::string("-")
                                                             : Format("%d/%d", ph->GetPressureA(), ph->GetPressureB())};
}

void TBicEcgReportDM::PrepareComplexLayout() {
  const TPhotoList& photos = FModel->GetReportPhotos();
  const IPhoto base = photos.First();
  const TEcgNature nature = base->GetNature();
  TComplexLayoutInput in;
  in.Leads = nature.LeadCount;
  // Amplitude and speed are kept at least 1.
  in.Ampl = std::max(1, FOptions.Ampl);
  in.Speed = std::max(1, FOptions.Speed);
  in.ShowJ = gKVConfig != nullptr && gKVConfig->ShowStPointJ;
  in.PxPerMm = kPxPerMm;
  for (int l = 0; l < nature.LeadCount && static_cast<size_t>(l) < nature.LeadNames.size(); ++l)
    in.LeadNames.push_back(QString::fromStdString(nature.LeadNames[static_cast<size_t>(l)]));
  // Every complex whole: up to the end of the latest T wave found (and 40 ms after it), at least
  // the usual 340 ms after the centre, at most to the end of the averaged complex.
  constexpr int kCentre = 250, kLast = 499;
  int last = 420;
  double up = 0, down = 0;
  for (int a = 0; a < photos.Count(); ++a) {
    const IPhoto& ph = photos[a];
    if (a > 0 && !ph->GetActive()) continue;
    // ComplexHeader takes the photo's lock on its own, and here it runs before this iteration's
    // lock is taken.
    for (const std::string& line : ComplexHeader(a)) in.HeaderLines.push_back(QString::fromStdString(line));
    TPhotoLock lock(*ph);
    const TFRD& frd = ph->GetFrd();
    for (int l = 0; l < nature.LeadCount && l < kRecognLeadCount; ++l) {
      const TWavePoints& w = frd.Points[static_cast<size_t>(l)];
      if (HasQrs(frd, l) && w.TEnd > 0)
        last = std::max(last, kCentre - static_cast<int>(std::lround((w.TCenter - w.TEnd) * kSamplesPerSecond)) + 20);
    }
  }
  in.LastSample = std::min(last, kLast);
  for (int a = 0; a < photos.Count(); ++a) {
    const IPhoto& ph = photos[a];
    if (a > 0 && !ph->GetActive()) continue;
    TPhotoLock lock(*ph);
    const TSmintM& m = ph->GetMData();
    for (int l = 0; l < nature.LeadCount && static_cast<size_t>(l) < m.size(); ++l) {
      const TSmintV& v = m[static_cast<size_t>(l)];
      for (int k = in.FirstSample; k <= in.LastSample && static_cast<size_t>(k) < v.size(); ++k) {
        // up is the largest negated sample and down the largest sample, taken over the drawn range
        // of every printed stage and lead.
        up = std::max(up, -static_cast<double>(v[static_cast<size_t>(k)]));
        down = std::max(down, static_cast<double>(v[static_cast<size_t>(k)]));
      }
    }
  }
  in.UpMv = up * DeviceAmplScale();
  in.DownMv = down * DeviceAmplScale();
  // When the wanted gain does not fit, the layout lowers it and sets GainReduced.
  FComplexLayout = LayoutComplexes(in);
  // The heading over the complexes tells the gain they are drawn with.
  if (FComplexLayout.GainReduced)
    Variables.Set("SCALE_INFO", Format("%d мм/сек  %s мм/мВ", in.Speed, GainText(FComplexLayout.Gain).c_str()));
}

std::string TBicEcgReportDM::GainText(double gain) {
  return std::fabs(gain - std::round(gain)) < 1e-9 ? Format("%d", static_cast<int>(std::lround(gain))) : Format("%.1f", gain);
}

int TBicEcgReportDM::DrawMEcg() {
  const TPhotoList& photos = FModel->GetReportPhotos();
  const int count = photos.Count();
  // Past the last stage that is printed, nothing is left to draw.
  int lastActive = -1;
  for (int i = FPhotosDone; i < count; ++i)
    if (photos[i]->GetActive()) lastActive = i;
  // Returning 0 makes the MEcg source end its rows.
  if (lastActive < 0) return 0;

  const TComplexLayout lay = FComplexLayout;
  const IPhoto base = photos.First();
  const TEcgNature nature = base->GetNature();
  const int leads = nature.LeadCount;
  const int speed = std::max(1, FOptions.Speed), wanted = std::max(1, FOptions.Ampl);
  double pageW = 190;
  if (const TReportBand* band = Engine().Template().FindBand(QStringLiteral("bandMEcg")))
    for (const auto& s : band->Pictures)
      if (s.Name == kMEcg) pageW = s.RectMm.width();
  const double heightMm = lay.HeightMm;

  std::vector<int> drawn;
  std::vector<double> xs;
  double x = 1;
  int consumed = 0;
  for (int i = FPhotosDone; i < count && i <= lastActive; ++i) {
    // At least one column a row, however narrow the page.
    if (consumed > 0 && pageW < lay.ColumnW + x) break;
    ++consumed;
    if (!photos[i]->GetActive()) continue;
    drawn.push_back(i);
    xs.push_back(x);
    x += lay.ColumnW;
  }
  // Each call starts where the last one stopped. FComplexRows records the stage indices of each
  // row.
  FPhotosDone += consumed;
  FComplexRows.push_back(drawn);

  const bool relative = gKVConfig != nullptr && gKVConfig->UseRelativeStAnalysis;
  const bool showJ = gKVConfig != nullptr && gKVConfig->ShowStPointJ;
  // Without a config the grid is solid.
  const bool solid = gKVConfig == nullptr || gKVConfig->GetUseSolidReportGrid();
  std::vector<IPhoto> list(photos.begin(), photos.end());
  std::vector<std::vector<std::string>> headers;
  for (const int idx : drawn) headers.push_back(ComplexHeader(idx));
  TReportPicture& pic = Engine().Picture(kMEcg);
  pic.HeightMm = heightMm;
  std::string scale = Format("%d мм/сек. %s мм/мВ", speed, GainText(lay.Gain).c_str());
  // The scale line names the wanted gain when the layout had to lower it.
  if (lay.GainReduced) scale += Format(" (уменьшено с %d мм/мВ, чтобы комплексы уместились)", wanted);
  pic.Paint = [=](QPainter& p, const QRectF& rectMm) {
    constexpr double ppm = kPxPerMm;
    const auto px = [](const QRectF& mm) { return QRectF(mm.x() * ppm, mm.y() * ppm, mm.width() * ppm, mm.height() * ppm); };
    p.scale(1 / ppm, 1 / ppm);
    const double wPx = rectMm.width() * ppm, hPx = rectMm.height() * ppm;
    DrawDotGrid(p, wPx, hPx, ppm, solid);
    p.setBackgroundMode(Qt::TransparentMode);
    // The calibration pulse and the scale under the rows.
    const QRectF footer = px(lay.Footer(rectMm.width()));
    p.setPen(QPen(Qt::black, 1));
    // The calibration pulse sits at the footer's bottom, one millimetre up and in.
    DrawSample(p, ppm, static_cast<int>(ppm), lay.Gain, static_cast<int>(footer.bottom() - ppm));
    const QFont scaleFont = ComplexFont(lay.ScaleFontPx);
    p.setFont(scaleFont);
    p.drawText(QPointF(5 * ppm, footer.bottom() - QFontMetricsF(scaleFont).descent()), QString::fromStdString(scale));
    const QFont headerFont = ComplexFont(lay.HeaderFontPx), textFont = ComplexFont(lay.TextFontPx);
    const QFontMetricsF hm(headerFont), tm(textFont);
    for (size_t k = 0; k < drawn.size(); ++k) {
      const int idx = drawn[k];
      const IPhoto& ph = list[static_cast<size_t>(idx)];
      const double cx = xs[k];
      // The stage's lines in their own block over the rows.
      p.setFont(headerFont);
      p.setPen(Qt::black);
      const QRectF head = px(lay.Header(cx));
      for (size_t n = 0; n < headers[k].size(); ++n)
        p.drawText(QPointF(head.left(), head.top() + static_cast<double>(n) * lay.HeaderLineH * ppm + hm.ascent()),
                   QString::fromStdString(headers[k][n]));
      const IPhoto none;
      for (int l = 0; l < leads; ++l) {
        // The values on their line over the cell: the name at the left in a row's first column, the
        // value (with the difference sign when relative) at the right; with J: J over I.
        const QRectF text = px(lay.Text(cx, l));
        // In relative analysis, values are taken against the initial stage, otherwise against an
        // empty photo.
        const TShortValues values = ShortDataValues(relative ? list[0] : none, ph, l);
        p.setFont(textFont);
        p.setPen(Qt::black);
        const double lineH = lay.TextLineH * ppm;
        // Lead names appear only in a row's first column.
        if (k == 0 && static_cast<size_t>(l) < nature.LeadNames.size())
          p.drawText(QPointF(text.left(), text.top() + tm.ascent()), QString::fromStdString(nature.LeadNames[static_cast<size_t>(l)]));
        std::vector<QString> lines;
        if (showJ) lines.push_back(values.J);
        lines.push_back(values.I);
        for (size_t n = 0; n < lines.size(); ++n) {
          const double w = tm.horizontalAdvance(lines[n]);
          const double y = text.top() + static_cast<double>(n) * lineH;
          p.drawText(QPointF(text.right() - w, y + tm.ascent()), lines[n]);
          // The difference sign goes left of the value, one "X" width before it.
          if (values.Relative)
            gf_DrawDiffSymbol(p, static_cast<int>(text.right() - w - tm.horizontalAdvance(QStringLiteral("X"))),
                              static_cast<int>(std::lround(y)));
        }
        // The complex inside its cell, nothing of it beyond.
        const QRectF cell = px(lay.Cell(cx, l));
        p.save();
        // The clip keeps the complex inside its cell.
        p.setClipRect(cell, Qt::IntersectClip);
        DrawShortComplex(p, ph, showJ, lay.Baseline(l), cell.left() / ppm, l, lay.Gain, speed, ppm, lay.FirstSample,
                         lay.LastSample);
        p.restore();
        // Bit 2 of the alarm state frames the cell.
        const int32_t state = relative ? ph->GetAlarmState(list[0].get(), l, idx != 0) : ph->GetAlarmState(nullptr, l, false);
        if ((state & 2) != 0) {
          p.setPen(QPen(Qt::black, 1));
          p.setBrush(Qt::NoBrush);
          p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
      }
    }
  };
  // Named after FPhotosDone once this row is counted, so rows of 4 stages give 3_ecg_4.jpg, then
  // 3_ecg_8.jpg.
  SavePicture(QStringLiteral("3_ecg_%1.jpg").arg(FPhotosDone), QSizeF(pageW, heightMm), pic.Paint);
  return consumed;
}

// ---- text ----

void TBicEcgReportDM::SaveExamInfo() {
  // Uses the variables as they are once the report is prepared, SCALE_INFO included when it was
  // set.
  if (FScratch && FScratch->Usable()) FScratch->SaveText(QStringLiteral("4_info.txt"), ExamInfoLines(Variables));
}

}  // namespace kv
