// The ECG image at 1920 x 1080 and 96 dpi: one live block, a full redraw of the stored image, and
// the block transfer of the whole picture that each repaint costs.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <cmath>

#include "uEcgLiveImage.h"
#include "uEcgStaticImage.h"

namespace {

int16_t Wave(int64_t i) {
  const int64_t k = i % 400;
  return static_cast<int16_t>(k < 20 ? -300 + 30 * std::abs(k - 10) : 30 * std::sin(static_cast<double>(i) / 50.0));
}

void SetUpView(kv::TExamGUIModel& g, bool live) {
  g.SetIsRealTime(live);
  g.SetExamType(0);
  g.SetEcgSpeed(25);
  g.SetEcgAmpl(10);
  g.SetMEnabled(true);
  g.SetCEnabled(true);
  g.SetEcgViewIdx(5);
}

// One block of 20 samples x 12 leads: erase band, grid in the band, 12 curves, labels when due.
void BM_LiveBlock(benchmark::State& state) {
  kv::TExamModel model;
  SetUpView(model.GetGUIModel(), true);
  kv::TEcgLiveImage image(96);
  image.SetSize(1920, 1080);
  image.AssignModel(&model);
  kv::TSmintM block(12, kv::TSmintV(20));
  int64_t n = 0;
  for (auto _ : state) {
    for (auto& lead : block)
      for (int k = 0; k < 20; ++k) lead[static_cast<size_t>(k)] = Wave(n + k);
    n += 20;
    image.DrawRealDataThreaded(block, 0);
  }
  state.counters["blocks/s needed"] = 25;
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_LiveBlock)->Unit(benchmark::kMicrosecond);

// A minute of samples in memory, read like the model's filtered samples.
class TData : public kv::IEcgImageData {
 public:
  TData() : FSamples(12, kv::TSmintV(60 * 500)) {
    for (size_t l = 0; l < FSamples.size(); ++l)
      for (size_t i = 0; i < FSamples[l].size(); ++i) FSamples[l][i] = static_cast<int16_t>(Wave(static_cast<int64_t>(i)) + l);
  }
  int32_t Length() const override { return 60 * 500; }
  int16_t Sample(int lead, int32_t pos) const override { return FSamples[static_cast<size_t>(lead)][static_cast<size_t>(pos)]; }
  void SureLoaded(int32_t, int32_t) override {}
  kv::IPhoto InitPhoto() override { return nullptr; }
  kv::IPhoto CurrPhoto() override { return nullptr; }
  kv::TRhythmPointV RhythmsInRange(int32_t, int32_t) const override { return {}; }

 private:
  kv::TSmintM FSamples;
};

// The whole stored picture for a new position: ECG bitmap (background, grid, 12 leads) and its copy
// into the main bitmap.
void BM_StaticRedraw(benchmark::State& state) {
  kv::TExamModel model;
  SetUpView(model.GetGUIModel(), false);
  TData data;
  kv::TEcgStaticImage image(96);
  image.SetData(&data);
  image.SetSize(1920, 1080);
  image.AssignModel(&model);
  for (auto _ : state) {
    image.DrawEcgBmp(true);
    image.EcgbmpToMainbmp(0);
  }
}
BENCHMARK(BM_StaticRedraw)->Unit(benchmark::kMillisecond);

// What a repaint of the frame costs: the whole main bitmap drawn onto the paint device.
void BM_PaintWholePicture(benchmark::State& state) {
  QImage src(1920, 1080, QImage::Format_RGB32), dst(1920, 1080, QImage::Format_RGB32);
  src.fill(Qt::white);
  for (auto _ : state) {
    QPainter p(&dst);
    p.drawImage(0, 0, src);
  }
}
BENCHMARK(BM_PaintWholePicture)->Unit(benchmark::kMicrosecond);

// What the live frame's repaint after one block copies: the band that changed.
void BM_PaintLiveBlockBand(benchmark::State& state) {
  kv::TExamModel model;
  SetUpView(model.GetGUIModel(), true);
  kv::TEcgLiveImage image(96);
  image.SetSize(1920, 1080);
  image.AssignModel(&model);
  kv::TSmintM block(12, kv::TSmintV(20));
  QImage dst(1920, 1080, QImage::Format_RGB32);
  int64_t n = 0, pixels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& lead : block)
      for (int k = 0; k < 20; ++k) lead[static_cast<size_t>(k)] = Wave(n + k);
    n += 20;
    image.DrawRealDataThreaded(block, 0);
    state.ResumeTiming();
    const QRect r = image.TakeDirtyRect();
    pixels += static_cast<int64_t>(r.width()) * r.height();
    QPainter p(&dst);
    image.Paint([&](const QImage& img) { p.drawImage(r, img, r); });
  }
  state.counters["pixels/repaint"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PaintLiveBlockBand)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
