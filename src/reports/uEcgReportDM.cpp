/*
 * Builds the one-page ECG report from a snapshot: Execute makes a report object, and Build checks
 * the arguments, loads the resting or stress template, fills the variables and registers the strip
 * band's source. While the engine prepares the pages, the source's callbacks call DrawEcg once per
 * page. Each call cuts the next page width of samples from FDrawPosition and installs a paint
 * function that draws the grid, every lead's trace, the calibration pulse and the scale text.
 */
#include "uEcgReportDM.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kv_config.h"
#include "kv_format.h"
#include "kv_graphics.h"
#include "kv_gtypes.h"
#include "kv_utils.h"
#include "uRecognition.h"
#include "uReportDrawing.h"

namespace kv {

namespace {
const QString kBand = QStringLiteral("bandEcg");
const QString kPicture = QStringLiteral("ecg_picture");
const QString kSource = QStringLiteral("MEcg");
}  // namespace

std::string FormatEcgTime(double seconds) { return BuildTimeString(static_cast<int>(std::lround(seconds))); }

int TEcgReportDM::GetPageLengthInPoints(int speed) {
  // 185 mm of paper at 500 samples a second takes 185 / speed seconds, which is 92500 / speed
  // samples; at 25 mm/s that is 3700. A zero or negative speed gives 0.
  return speed > 0 ? static_cast<int>(std::lround(92500.0 / speed)) : 0;
}

int32_t TEcgReportDM::FirstSample() const {
  if (FArgs.StartPosition >= 0) return FArgs.StartPosition;
  const int32_t len = FArgs.Photo ? FArgs.Photo->GetDataLength() : 0;
  // With no start given, the strip ends at the snapshot's end: 10000 samples at 25 mm/s start at
  // 10000 - 3700 = 6300. A snapshot shorter than a page starts at 0.
  return std::max(0, len - GetPageLengthInPoints(FArgs.Speed));
}

bool TEcgReportDM::Execute(const TEcgReportArgs& args) {
  TEcgReportDM dm;
  // The system print dialog is offered only for a preview, and only when the configuration enables
  // it.
  dm.PrintDialog = !args.PrintNow && gKVConfig != nullptr && gKVConfig->EnableSysPrintDlg;
  dm.Build(args);
  return dm.ShowReport(args.PrintNow);
}

void TEcgReportDM::Build(const TEcgReportArgs& args) {
  if (!args.Photo) throw EEcgReport("Нет данных ЭКГ для отчета");
  if (args.Speed <= 0 || args.Ampl <= 0) throw EEcgReport(Format("Неверный масштаб отчета: %d мм/сек, %d мм/мВ", args.Speed, args.Ampl));
  FArgs = args;
  // At least one page is drawn, even when zero or a negative count is asked for.
  FArgs.PageCount = std::max(1, args.PageCount);
  ExamId = args.ExamId;
  PacientId = args.PacientId;
  EType = 0;  // also for a page of a stress test
  LoadReport(args.IsResting ? "SEReport.frf" : "BEReport.frf");
  // The snapshot is calculated before the variables are read, since they come from its
  // measurements.
  if (!FArgs.Photo->IsCalculated()) FArgs.Photo->Calculate();
  PrepareRepDataList();
  // One row of the strip band per page.
  Engine().SetSource(kSource, {[this] {
                                 FRow = 0;
                                 FDrawPosition = FirstSample();
                                 FPagesDrawn = 0;
                                 // The first row restarts from FirstSample. Each later row
                                 // continues at the FDrawPosition that the previous DrawEcg left.
                                 DrawEcg();
                               },
                               [this] {
                                 if (++FRow < FArgs.PageCount) DrawEcg();
                               },
                               [this] { return FRow >= FArgs.PageCount; }});
  Prepare();
}

void TEcgReportDM::PrepareRepDataList() {
  TBaseReportDM::PrepareRepDataList();
  const TPhoto& photo = *FArgs.Photo;
  std::vector<std::string> lines;
  {
    TPhotoLock lock(photo);
    FRDToList(photo.GetFrd(), lines, '.');
  }
  Variables.AddLines(lines);
  Variables.Set("EXAM_POWER", Format("%d", photo.GetPower()));
  // The pressure variable is set only when either value is non-zero; otherwise the template's own
  // value stays.
  if (photo.GetPressureA() != 0 || photo.GetPressureB() != 0)
    Variables.Set("PRESSURE", Format("%d/%d", photo.GetPressureA(), photo.GetPressureB()));
  Variables.Set("ECG_TIME", FormatEcgTime(FArgs.EcgTimeSec));
}

void TEcgReportDM::DrawEcg() {
  const TReportBand* band = Engine().Template().FindBand(kBand);
  const TReportPictureSlot* slot = nullptr;
  if (band != nullptr)
    for (const auto& p : band->Pictures)
      if (p.Name == kPicture) slot = &p;
  if (slot == nullptr) throw EEcgReport("В шаблоне отчета нет рисунка [ecg_picture] полосы [bandEcg]");

  const TEcgNature nature = FArgs.Photo->GetNature();
  const int leads = nature.LeadCount;
  const TSharedSmintM data = FArgs.Photo->GetData();
  const int32_t total = data->empty() ? 0 : static_cast<int32_t>(data->front().size());
  const bool nehb = leads == 3;
  const double topMm = nehb ? 10 : 5;
  const double heightMm = nehb ? 120 : 210;
  const float heightScale = gKVConfig != nullptr ? gKVConfig->GetBEcgReportHeightScale() : 1.0f;
  // For a lead count other than 3, the 200 mm drawing area is stretched by the configured scale.
  // With 12 leads at scale 1, each row is 200 / 12 ≈ 16.7 mm.
  const double areaMm = nehb ? 105 : (210 - 2 * 5) * static_cast<double>(heightScale);
  const double rowMm = leads > 0 ? areaMm / leads : areaMm;
  const double widthMm = slot->RectMm.width();
  ++FPagesDrawn;

  // The samples that fit the picture's width at the report speed. Clamping the start and the count
  // keeps the strip inside the data, so the last page may be shorter or empty.
  const int perPage = static_cast<int>(std::lround(widthMm * kSamplesPerSecond / FArgs.Speed));
  const int32_t from = std::clamp(FDrawPosition, 0, total);
  const int32_t count = std::min(from + perPage, total) - from;
  FDrawPosition = from + count;
  FStripCount = count;
  // Leads are limited to the smaller of the nature's count and the data's rows.
  TSmintM strip(static_cast<size_t>(std::min<int>(leads, static_cast<int>(data->size()))));
  for (size_t i = 0; i < strip.size(); ++i)
    strip[i].assign((*data)[i].begin() + from, (*data)[i].begin() + from + count);

  TReportPicture& picture = Engine().Picture(kPicture);
  picture.HeightMm = heightMm;
  const bool solid = gKVConfig == nullptr || gKVConfig->GetUseSolidReportGrid();
  const int speed = FArgs.Speed, ampl = FArgs.Ampl;
  // The closure captures the strip and the geometry by value, so it keeps drawing this page after
  // FDrawPosition moves on.
  picture.Paint = [=](QPainter& p, const QRectF& rectMm) {
    constexpr double ppm = kPxPerMm;
    // Scaling by 1/ppm lets the code below work in units of 7 a millimetre inside the painter's
    // millimetre space.
    p.scale(1 / ppm, 1 / ppm);
    const int widthPx = static_cast<int>(std::lround(rectMm.width() * ppm));
    const int heightPx = static_cast<int>(std::lround(rectMm.height() * ppm));
    DrawReportGrid(p, QRectF(0, 0, widthPx, heightPx), ppm, solid);
    for (size_t i = 0; i < strip.size(); ++i) {
      const int top = static_cast<int>(std::lround((static_cast<double>(i) * rowMm + topMm) * ppm));
      const TPxRect row{0, top, widthPx, top + static_cast<int>(std::lround(rowMm * ppm))};
      DrawSingleECG(p, ppm, nature.LeadNames[i], row, ampl, speed, strip[i], rectMm.width());
    }
    p.setPen(QPen(Qt::black, 1));
    // The calibration pulse is drawn 1 mm from the left edge, with its base 1 mm above the bottom.
    DrawSample(p, ppm, static_cast<int>(ppm), ampl, heightPx - static_cast<int>(ppm));
    p.setFont(MakeFontPx("Arial", 28));
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    TextOut(p, 35, heightPx - TextHeight(p),
            QString::fromStdString(Format("%d мм/сек. %d мм/мВ", speed, ampl)));
  };
}

}  // namespace kv
