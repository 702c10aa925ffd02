// kalvo-render: draws an ECG without windows, at true paper size for a given resolution, and prints
// the geometry it used so that a script can check it.
//
//   kalvo-render grid [--dpi N] [--size WxH] [--grid 1mm|5mm|off] [--heavy] -o OUT.png
//   kalvo-render strip FILE.csv | --db LOCATION --exam ID  [--at SECONDS] [--speed 5|25|50]
//                [--ampl 5|10|20|60] [--dpi N] [--size WxH] [--leads GROUP] -o OUT.png
//   kalvo-render complexes FILE.csv [--at SECONDS] [--ref-at SECONDS] [--lead N] [--dpi N]
//                [--size WxH] -o OUT.png
//   kalvo-render trends --db LOCATION --exam ID [--size WxH] -o OUT.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fbClient.h"
#include "kvDb.h"
#include "render_options.h"
#include "uChSSGraphData.h"
#include "uChSSGraphExam.h"
#include "uEcgStaticImage.h"

namespace {

using kv::render_tool::TOptions;

class TUsageError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The CSV recording: one line per sample, 12 integer columns separated by ";".
kv::TSmintM ReadCsv(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in) throw std::runtime_error(fileName + ": no such file");
  kv::TSmintM m(kv::kLeadCount12);
  std::string line;
  int row = 0;
  while (std::getline(in, line)) {
    ++row;
    if (line.empty() || line == "\r") continue;
    std::istringstream fields(line);
    std::string f;
    int lead = 0;
    for (; lead < kv::kLeadCount12 && std::getline(fields, f, ';'); ++lead) {
      size_t used = 0;
      int v = 0;
      try {
        v = std::stoi(f, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used == 0 || v < -32768 || v > 32767)
        throw std::runtime_error(fileName + ": line " + std::to_string(row) + ", column " + std::to_string(lead + 1) +
                                 ": not a sample value");
      m[static_cast<size_t>(lead)].push_back(static_cast<int16_t>(v));
    }
    if (lead != kv::kLeadCount12)
      throw std::runtime_error(fileName + ": line " + std::to_string(row) + " has " + std::to_string(lead) +
                               " columns, expected 12");
  }
  if (m[0].empty()) throw std::runtime_error(fileName + ": no samples");
  return m;
}

// A recording in memory as the stored image's data, with snapshots made from it on demand.
class TCsvData : public kv::IEcgImageData {
 public:
  explicit TCsvData(kv::TSmintM m) : FData(std::move(m)) {}
  int32_t Length() const override { return static_cast<int32_t>(FData[0].size()); }
  int16_t Sample(int lead, int32_t pos) const override { return FData.at(static_cast<size_t>(lead)).at(static_cast<size_t>(pos)); }
  void SureLoaded(int32_t, int32_t) override {}
  kv::IPhoto InitPhoto() override { return FInit; }
  kv::IPhoto CurrPhoto() override { return FCurr; }
  kv::TRhythmPointV RhythmsInRange(int32_t, int32_t) const override { return {}; }
  // A calculated snapshot of len samples from pos.
  kv::IPhoto MakePhoto(int32_t pos, int32_t len) const {
    kv::TSmintM part(FData.size());
    const int32_t end = std::min(Length(), pos + len);
    for (size_t l = 0; l < FData.size(); ++l)
      part[l].assign(FData[l].begin() + pos, FData[l].begin() + end);
    kv::IPhoto p = kv::TPhoto::Create();
    p->InitNature(kv::TEcgNature::Twelve());
    p->InitByReadEcg(part);
    p->Calculate();
    return p;
  }
  kv::IPhoto FInit, FCurr;

 private:
  kv::TSmintM FData;
};

void PrintGeometry(const kv::TScaleMan& s, int visible) {
  std::printf("pixels per mm: %.6f\n", s.GetPixelsPerMM());
  std::printf("pixels per sample: %.6f\n", s.GetPixelsPerSample());
  std::printf("pixels per count: %.6f\n", s.GetPixelsPerCount());
  std::printf("visible samples: %d (%.3f s)\n", visible, visible / 500.0);
}

void Save(const QImage& img, const std::string& out) {
  if (!img.save(QString::fromStdString(out), "PNG")) throw std::runtime_error(out + ": cannot write the picture");
  std::printf("written: %s (%dx%d)\n", out.c_str(), img.width(), img.height());
}

int CountColor(const QImage& img, kv::TColor c) {
  const QRgb rgb = kv::BgrToColor(c).rgb();
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == rgb ? 1 : 0;
  return n;
}

int RunGrid(const TOptions& o) {
  kv::TScaleMan scale(kv::DeviceAmplScale(), o.Dpi);
  QImage img(o.Width, o.Height, QImage::Format_RGB32);
  const kv::TEcgColors c;
  img.fill(kv::BgrToColor(c.EcgBack));
  kv::gf_DrawGrid(img, false, o.Grid != "off", c.Grid1mm, c.Grid5mm, {0, 0, o.Width, o.Height}, o.Grid == "1mm",
                  o.Heavy, scale.GetPixelsPerMM());
  PrintGeometry(scale, static_cast<int>(std::floor(o.Width / scale.GetPixelsPerSample() + 1e-9)));
  std::printf("grid: %s%s\n", o.Grid.c_str(), o.Heavy ? ", heavy" : "");
  std::printf("dots in the 1 mm colour: %d\n", CountColor(img, c.Grid1mm));
  std::printf("dots in the 5 mm colour: %d\n", CountColor(img, c.Grid5mm));
  Save(img, o.Out);
  return 0;
}

// The stored image over the whole picture: ECG area only, or with the complex panels.
struct TImageSetup {
  kv::TExamModel Model;
  kv::TEcgStaticImage Image;
  explicit TImageSetup(const TOptions& o, bool panels) : Image(o.Dpi) {
    Apply(o, panels);
    Image.SetSize(o.Width, o.Height);
  }
  // The view settings (again after loading an examination, which sets those of its kind).
  void Apply(const TOptions& o, bool panels) {
    auto& g = Model.GetGUIModel();
    g.SetEcgSpeed(static_cast<uint8_t>(o.Speed));
    g.SetEcgAmpl(static_cast<uint8_t>(o.Ampl));
    g.SetEcgViewIdx(o.Leads);
    g.SetMEnabled(panels);
    g.SetCEnabled(panels);
    if (o.Lead >= 0) g.SeturrCmlxChIdx(o.Lead);
  }
};

// The stored examination through this thread's connection.
void OpenDb(const TOptions& o, kv::TExamModel& model) {
  kv::TKvDb& db = kv::TKvDb::CreateThreadConn();
  db.ConnString().SetSerializedConnString("Location=" + o.Db);
  db.Connect();
  model.SetIsLive(false);
  model.Init(o.Exam);
}

int RunStrip(const TOptions& o) {
  std::unique_ptr<TCsvData> csv;
  TImageSetup s(o, false);
  const int32_t at = static_cast<int32_t>(std::lround(o.At * 500));
  if (!o.Db.empty()) {
    OpenDb(o, s.Model);
    s.Apply(o, false);
  } else {
    csv = std::make_unique<TCsvData>(ReadCsv(o.File));
    s.Image.SetData(csv.get());
  }
  const int32_t len = csv ? csv->Length() : s.Model.GetDataLength();
  if (at >= len) throw std::runtime_error("--at " + o.AtText + " is beyond the " + std::to_string(len) + " samples");
  s.Model.GetGUIModel().SetEcgPosition(at);
  s.Image.AssignModel(&s.Model);
  const kv::TScaleMan& scale = s.Image.Scale();
  const int visible = s.Image.VisibleSamples();
  const int drawn = std::min(visible, len - at);
  PrintGeometry(scale, visible);
  std::printf("drawn samples: %d from %d\n", drawn, at);
  std::printf("strip length: %d px\n", drawn > 0 ? kv::TruncPx((drawn - 1) * scale.GetPixelsPerSample()) + 1 : 0);
  Save(s.Image.Picture(), o.Out);
  return 0;
}

int RunComplexes(const TOptions& o) {
  TCsvData csv(ReadCsv(o.File));
  TImageSetup s(o, true);
  const auto piece = [&](double seconds) {
    const int32_t pos = static_cast<int32_t>(std::lround(seconds * 500));
    if (pos >= csv.Length()) throw std::runtime_error("a fragment at " + std::to_string(seconds) + " s is beyond the recording");
    return csv.MakePhoto(pos, std::min<int32_t>(7500, csv.Length() - pos));
  };
  csv.FCurr = piece(o.At);
  if (o.RefAt >= 0) csv.FInit = piece(o.RefAt);
  if (!csv.FCurr->IsCalculated()) throw std::runtime_error("no averaged complex: no beats in the fragment");
  s.Image.SetData(&csv);
  s.Image.AssignModel(&s.Model);
  PrintGeometry(s.Image.Scale(), s.Image.VisibleSamples());
  const QImage all = s.Image.Picture();
  const kv::TPxRect m = s.Image.MRect(), c = s.Image.CRect();
  QImage out(m.Width() + c.Width(), o.Height, QImage::Format_RGB32);
  QPainter p(&out);
  p.drawImage(0, 0, all.copy(m.ToQRect()));
  p.drawImage(m.Width(), 0, all.copy(c.ToQRect()));
  p.end();
  std::printf("panels: averaged complexes %dx%d, complex %dx%d\n", m.Width(), m.Height(), c.Width(), c.Height());
  Save(out, o.Out);
  return 0;
}

// The trends graph of a stored examination as its window builds it: the stored heart-rate trend, the
// pressures and powers of the ECG records and the operator's markers, times from the load start.
int RunTrends(const TOptions& o) {
  using G = kv::TChSSGraphData;
  kv::TExamModel model;
  OpenDb(o, model);
  G g;
  kv::FillFromExam(g, model);
  kv::TChSSGraphSwitches sw = g.Switches();
  sw.Markers = true;  // drawn and counted whatever the window's switch
  g.ApplySwitches(sw);
  QImage img(o.Width, o.Height, QImage::Format_RGB32);
  QPainter p(&img);
  g.Chart().Paint(p, img.rect());
  p.end();
  const kv::TChart& c = g.Chart();
  // One step per change of power, and whether its level lies inside the plot.
  const auto& power = g.Series(G::sPower).Points;
  int powerSteps = 0, inside = 0;
  for (size_t i = 0; i < power.size(); ++i) {
    if (i > 0 && power[i].V == power[i - 1].V) continue;
    ++powerSteps;
    const double y = c.YOfValue(G::aPower, power[i].V);
    inside += y >= c.Plot().top() && y <= c.Plot().bottom() ? 1 : 0;
  }
  std::printf("examination %d: %s\n", o.Exam, model.GetExam()->EType == 1 ? "stress test" : "resting ECG");
  std::printf("heart-rate points: %zu of %zu stored\n", g.Series(G::sHeartRate).Points.size(),
              model.GetChSSTrend().size());
  std::printf("pressure marks: %zu\n", g.Series(G::sPressure).Points.size() / 2);
  std::printf("power steps: %d, inside the plot: %d\n", powerSteps, inside);
  std::printf("markers: %zu\n", g.Series(G::sMarkers).Points.size());
  std::printf("time axis: %.0f..%.0f s\n", c.TimeMin(), c.TimeMax());
  std::printf("value axes: rate %.0f..%.0f, power %.0f..%.0f W%s\n", c.Axis(G::aRate).Min, c.Axis(G::aRate).Max,
              c.Axis(G::aPower).Min, c.Axis(G::aPower).Max, c.Axis(G::aPower).Visible ? "" : " (hidden)");
  Save(img, o.Out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  TOptions o;
  try {
    o = kv::render_tool::ParseOptions(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalvo-render: %s\n", e.what());
    return 2;
  }
  if (o.Help) {
    std::printf("%s", kv::render_tool::kUsage);
    return 0;
  }
  QGuiApplication app(argc, argv);
  int rc = 0;
  try {
    if (o.Command == "grid")
      rc = RunGrid(o);
    else if (o.Command == "strip")
      rc = RunStrip(o);
    else if (o.Command == "trends")
      rc = RunTrends(o);
    else
      rc = RunComplexes(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalvo-render: %s\n", e.what());
    rc = 1;
  }
  if (kv::TKvDb::SearchThreadConn(false) != nullptr) kv::TKvDb::DestroyThreadConn();
  if (!o.Db.empty()) kv::fb::Shutdown();
  return rc;
}
